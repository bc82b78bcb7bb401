#pragma once
#include "Q27AU/engine/realtime/PadGrid.h"

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace q27 {

// A playable sample: every pad setting is already baked in. Immutable once built and shared by
// reference. A mono source leaves `r` empty and plays `l` on both channels, held once.
struct PadBuffer {
    std::vector<float> l;
    std::vector<float> r;
    double sampleRate = 48000;
    bool loop = false;
    bool gate = false;
    float gain = 1;

    std::size_t frames() const { return l.size(); }

    // The right channel's samples: the left's for a mono source.
    const float* right() const noexcept { return r.empty() ? l.data() : r.data(); }

    // Whether the kernel can play it: at least two frames, a right channel of the left's length (or
    // none) and a positive rate. Anything else never sounds (and is never read).
    bool playable() const noexcept {
        return l.size() >= 2 && (r.empty() || r.size() == l.size()) && sampleRate > 0 &&
               std::isfinite(sampleRate);
    }
};

// One kit as the kernel plays it: sixteen optional buffers (index = pad, from the top-left),
// the kit name and sixteen pad names. Immutable once built. It also says where it came from, so a
// face showing the kit reads files, names and origin from one install and never mixes two kits.
struct PadTable {
    std::array<std::shared_ptr<const PadBuffer>, kPadCount> pads{};
    std::string name;
    std::array<std::string, kPadCount> names{};
    std::array<std::string, kPadCount> files{}; // the audio file behind each pad (UTF-8 path), empty for none
    bool fromCompanion = false;                 // baked from the companion app's kit by the mirror

    // The shared table a new kernel starts with: no pads, named "EMPTY".
    static std::shared_ptr<const PadTable> empty();
    bool hasAnyPad() const;
};

} // namespace q27
