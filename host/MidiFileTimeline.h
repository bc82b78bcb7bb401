#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace q27::host {

// The note and controller events of a Standard MIDI File at their frames for one sample rate: every
// track merged in time order (file order among events of the same tick), ticks carried through the
// file's tempo map. Frames are exact (integer arithmetic) and saturate far past any real file.
struct MidiFileTimeline {
    struct Event {
        std::int64_t frame;
        std::array<std::uint8_t, 3> bytes; // status, note or controller, velocity or value
    };
    std::vector<Event> events;     // in time order
    std::int64_t lengthFrames = 0; // to the end of the longest track
    std::optional<double> tempo;   // beats per minute the file sets at its start

    // None when the bytes are not a Standard MIDI File or count time in time-code frames.
    static std::optional<MidiFileTimeline> read(std::span<const std::uint8_t> data, int sampleRate);
};

} // namespace q27::host
