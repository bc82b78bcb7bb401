#pragma once
#include "Q27AU/patterns/StandardMidiFile.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace q27::host {

// The note and controller events of a Standard MIDI File at their frames for one sample rate: every
// track merged in time order (file order among events of the same tick), ticks carried through the
// file's tempo map. Frames are exact (integer arithmetic) and saturate far past any real file.
//
// The events are not held: each pass merges the file's tracks as it goes, so a file costs its own
// bytes, a few words a track and a read-ahead of a few thousand events, and reading it costs time
// in proportion to its length.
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
            if (blockTaken_ == block_.size() && !fillBlock()) return std::nullopt;
            return block_[blockTaken_++];
        }

    private:
        // Each track's events are read ahead in runs, and the merge hands them on in blocks: a merge
        // that chose one event at a time would wait for each choice before starting the next.
        static constexpr std::size_t kReadAheadEvents = 2048; // over all the tracks, one at the least each
        // Up to this many tracks, a block is every event before the earliest end of a track's run,
        // sorted at once; that costs a look at every track, which more tracks would not repay, so
        // they merge through a tournament, one event after the other.
        static constexpr std::size_t kWindowTracks = 64;
        // The tick of a track with no event left.
        static constexpr std::uint64_t kEndedTick = kTickAfterAll;
        struct Pending {
            std::uint64_t tick;
            std::array<std::uint8_t, 3> bytes;
        };
        struct Track {
            StandardMidiFile::TrackReader reader;
            std::uint32_t taken = 0; // of the events its run holds
            std::uint32_t held = 0;
            bool ended = false; // nothing left to read ahead
        };
        // Tops the track's run up to readAheadEvents_ events, keeping those not taken yet.
        void readAhead(std::size_t track);
        // The tick of the track's next event, or kEndedTick; reads ahead when its run is spent.
        std::uint64_t nextTick(std::size_t track);
        void startTournament();
        // The next events, up to where every event before them has been read ahead: each track's
        // part of them in order, to be merged.
        struct Window {
            std::array<std::span<const Pending>, kWindowTracks> runs;
            std::size_t running = 0;
            std::uint64_t lowest = kEndedTick;
            std::uint64_t highest = 0;
        };
        Window nextWindow();
        // The next events in order, one at a time, up to a block.
        std::span<const Pending> nextFromTournament();
        // The next events at their frames; answers whether there are any.
        bool fillBlock();
        // Gives events in order their frames into the block; answers whether there are any.
        bool placeInOrder(std::span<const Pending> events);

        const TempoMap& tempoMap_;
        std::vector<Track> tracks_;       // in file order; for a tournament, padded to a power of two
        std::size_t readAheadEvents_ = 0; // a track
        std::vector<Pending> pending_;    // track n's run from n x readAheadEvents_
        std::vector<Pending> window_;     // merged, when it is not merged straight into the block
        std::vector<Pending> sorting_;    // and the sort's scratch
        std::vector<Pending> moreSorting_;
        std::vector<std::uint64_t> ticks_; // of each track's next event: what the tournament compares
        // A tournament over the tracks: order_[0] is the track whose event comes next, order_[n] for
        // n >= 1 the loser of the match at node n. Taking an event replays only its track's path.
        std::vector<std::size_t> order_;
        std::vector<Event> block_;
        std::size_t blockTaken_ = 0;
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
