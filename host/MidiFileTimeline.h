#pragma once
#include "Q27AU/patterns/StandardMidiFile.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace q27::host {

// The note and controller events of a Standard MIDI File at their frames for one sample rate: every
// track merged in time order (file order among events of the same tick), ticks carried through the
// file's tempo map. Frames are exact (integer arithmetic) and saturate far past any real file.
//
// The events are not held: each pass merges the file's tracks as it goes, so a file costs its own
// bytes and a few words a track, and reading it costs time in proportion to its length.
class MidiFileTimeline {
public:
    struct Event {
        std::int64_t frame;
        std::array<std::uint8_t, 3> bytes; // status, note or controller, velocity or value
    };

    class TempoMap;

    // One pass over the events in time order. Must not outlive the timeline it came from.
    class Events {
    public:
        explicit Events(const MidiFileTimeline& timeline);
        // The next event; none after the last.
        std::optional<Event> next();

    private:
        struct Track {
            StandardMidiFile::TrackReader reader;
            std::size_t index;     // in file order: the earlier track goes first at equal ticks
            std::int64_t tick = 0; // of `bytes`, the track's next event
            std::array<std::uint8_t, 3> bytes{};
        };
        bool advance(Track& track);

        const TempoMap& tempoMap_;
        std::vector<Track> heap_; // tracks with an event to come, earliest on top
        std::size_t segment_ = 0; // the tempo in force at the last event, for the map to start from
    };

    // None when the bytes are not a Standard MIDI File or count time in time-code frames.
    static std::optional<MidiFileTimeline> read(QByteArray data, int sampleRate);

    Events events() const { return Events(*this); }
    std::int64_t lengthFrames() const { return lengthFrames_; } // to the end of the longest track
    std::optional<double> tempo() const { return tempo_; }      // beats per minute the file sets at its start

private:
    MidiFileTimeline() = default;

    QByteArray data_;
    std::shared_ptr<const TempoMap> tempoMap_;
    std::int64_t lengthFrames_ = 0;
    std::optional<double> tempo_;
};

} // namespace q27::host
