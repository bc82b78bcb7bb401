#pragma once
// The offline render job the renderer is measured and checked on: sixteen mono 16-bit WAVs at
// 48 kHz as a kit folder and a minute of notes at 120 BPM in a MIDI file, 1,385 notes, each on a
// frame of its own (not on a block boundary) and ended by a note-off. Made from a fixed seed, so
// every run writes the same files.
#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace q27::bench {

struct MidiMessage {
    std::int64_t tick;
    std::array<std::uint8_t, 3> bytes;
};

// A Standard MIDI File with one track: a tempo at tick 0, the messages (in tick order), the end of
// the track at `endTick`.
std::vector<std::uint8_t> oneTrackMidiFile(int ticksPerQuarter, std::uint32_t microsPerQuarter,
                                           const std::vector<MidiMessage>& messages, std::int64_t endTick);

struct RenderJob {
    static constexpr int kRate = 48000;
    static constexpr int kPads = 16;
    static constexpr int kNotes = 1385;
    static constexpr double kSeconds = 60;

    struct Note {
        std::int64_t frame;  // where it starts
        int file;            // 0-15: note 36 + file, which plays the kit folder's file in that place
        int velocity;        // 1-127
        std::int64_t length; // frames to its note-off
    };

    std::array<std::vector<std::int16_t>, kPads> samples; // each file's frames
    std::vector<Note> notes;                              // by frame
    std::int64_t endFrame = 0;                            // the MIDI track's end: the last note-off

    static RenderJob make();

    // Writes `folder`/kit/NN name.wav for the files and `folder`/groove.mid. False on failure.
    bool write(const std::filesystem::path& folder) const;
    static std::filesystem::path kitFolder(const std::filesystem::path& folder) { return folder / "kit"; }
    static std::filesystem::path midiFile(const std::filesystem::path& folder) {
        return folder / "groove.mid";
    }
};

} // namespace q27::bench
