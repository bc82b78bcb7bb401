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

private:
    // After every tick a file can reach (they saturate at 2^63 - 1), and still one below the
    // largest number.
    static constexpr std::uint64_t kTickAfterAll = std::uint64_t{1} << 63;

    // Ticks within one tempo whose frames 64-bit arithmetic gives exactly, as
    // (start + (tick - fromTick) x perTick) / the map's divisor; empty where the numbers outgrow it.
    struct TempoStretch {
        std::uint64_t fromTick = 0;
        std::uint64_t untilTick = 0; // the first tick after it
        std::uint64_t start = 0;
        std::uint64_t perTick = 0;
        bool holds(std::uint64_t tick) const { return tick >= fromTick && tick < untilTick; }
    };

public:
    // One pass over the events in time order. Must not outlive the timeline it came from.
    class Events {
    public:
        explicit Events(const MidiFileTimeline& timeline);
        // The next event; none after the last.
        std::optional<Event> next() {
            if (exhausted()) return std::nullopt;
            return take();
        }

    private:
        // The tick of a track with no event left.
        static constexpr std::uint64_t kEndedTick = kTickAfterAll;
        struct Track {
            StandardMidiFile::TrackReader reader;
            std::array<std::uint8_t, 3> bytes{}; // of the track's next event for the pads
        };
        bool exhausted() const { return order_.empty() || ticks_[order_.front()] == kEndedTick; }
        // Reads on to the track's next event for the pads and answers its tick, or kEndedTick.
        static std::uint64_t advance(Track& track);
        // Built in place: a copy of the three bytes through the stack stalls the store buffer.
        std::optional<Event> take();

        const TempoMap& tempoMap_;
        std::vector<Track> tracks_;        // in file order, padded to a power of two with ended ones
        std::vector<std::uint64_t> ticks_; // of each track's next event: what the merge compares
        // A tournament over the tracks: order_[0] is the track whose event comes next, order_[n] for
        // n >= 1 the loser of the match at node n. Taking an event replays only its track's path.
        std::vector<std::size_t> order_;
        std::size_t segment_ = 0; // the tempo in force at the last event, for the map to start from
        TempoStretch stretch_;    // holding the last event's tick when the numbers allow
        std::uint64_t lastTick_ = kEndedTick;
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
