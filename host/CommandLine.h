#pragma once
#include "Q27AU/engine/realtime/PadGrid.h"
#include "host/NativePath.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace q27::host {

enum class SampleFormat { float32, pcm16 };

// `q27 render OUT.wav [options]`; absent values take the defaults the renderer documents.
struct RenderOptions {
    NativePath output;
    std::optional<NativePath> midi; // default: the demo groove among the resources
    std::optional<double> seconds;  // default: the MIDI file's length plus the unit's tail
    std::optional<double> tempo;    // default: the MIDI file's first tempo, else 120
    bool rolling = false;
    int rate = 48000;
    int block = 4096; // the largest call: every event starts a call of its own, so any block gives the same bytes
    std::optional<int> preset;
    std::optional<NativePath> kitFolder;
    SampleFormat format = SampleFormat::float32;
};

// `q27 [--headless] [options]`.
struct LiveOptions {
    // The host's tempo while the JACK transport carries no bar and beat (and on the silent clock);
    // without it the unit gets no musical context then.
    std::optional<double> tempo;
};

// What the command line asks for.
struct Command {
    enum class Mode { live, headless, render, help, version };
    Mode mode = Mode::live;
    LiveOptions live;     // for Mode::live and Mode::headless
    RenderOptions render; // for Mode::render
};

// One line naming the bad argument, without the "q27: " prefix.
struct UsageError {
    std::string message;
};

// Limits the renderer accepts; a value outside them is a usage error.
inline constexpr int kMinimumRate = 8000;
inline constexpr int kMaximumRate = 192000;
inline constexpr int kMaximumBlock = static_cast<int>(kMaximumFramesToRender);
inline constexpr double kMaximumSeconds = 3600;
inline constexpr double kMaximumTempo = 1000;

std::variant<Command, UsageError> parseCommandLine(int argc, const char* const* argv);

// What --help prints.
QString usageText();

} // namespace q27::host
