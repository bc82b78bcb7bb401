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
        std::optional<Event> next() {
            if (order_.empty() || exhausted(order_.front())) return std::nullopt;
            return take();
        }

    private:
        struct Track {
            StandardMidiFile::TrackReader reader;
            std::int64_t tick = 0; // of `bytes`, the track's next event
            std::array<std::uint8_t, 3> bytes{};
        };
        // A track's place in the merge, compared as one number: an ended track after every event,
        // then the tick, then the track's place in the file (earlier first at equal ticks).
        using Rank = unsigned __int128;
        static Rank rank(const Track& track, std::size_t index, bool ended);
        bool exhausted(std::size_t track) const { return ranks_[track] >> 127; }
        static bool advance(Track& track);
        Event take();

        const TempoMap& tempoMap_;
        std::vector<Track> tracks_; // in file order, padded to a power of two with ended ones
        std::vector<Rank> ranks_;
        // A tournament over the tracks: order_[0] is the track whose event comes next, order_[n] for
        // n >= 1 the loser of the match at node n. Taking an event replays only its track's path.
        std::vector<std::size_t> order_;
        std::size_t segment_ = 0; // the tempo in force at the last event, for the map to start from
        std::int64_t lastTick_ = -1;
        std::int64_t lastFrame_ = 0;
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
