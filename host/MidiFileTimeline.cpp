#include "host/MidiFileTimeline.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <span>
#include <utility>

namespace q27::host {

namespace {

// Products of ticks and microseconds (up to 2^87) and of those and a rate (up to 2^105) need more
// than 64 bits to stay exact.
using Wide = unsigned __int128;

constexpr std::uint32_t kDefaultMicrosPerQuarter = 500'000; // 120 BPM, as the format defines

struct TempoChange {
    std::int64_t tick;
    std::uint32_t microsPerQuarter;
};

std::optional<TempoChange> tempoChange(const StandardMidiFile::MetaEvent& meta) {
    if (meta.type != 0x51 || meta.bytes.size() != 3) return std::nullopt;
    return TempoChange{meta.tick,
                       static_cast<std::uint32_t>(meta.bytes[0] << 16 | meta.bytes[1] << 8 | meta.bytes[2])};
}

bool forThePads(const StandardMidiFile::ChannelMessage& message) {
    const int kind = message.status & 0xF0;
    return kind == 0x80 || kind == 0x90 || kind == 0xB0;
}

// What the timeline needs before its first pass: the tempo changes and where the tracks end.
struct Outline {
    std::vector<TempoChange> tempos; // in file order
    std::int64_t longestTrack = 0;

    explicit Outline(StandardMidiFile::Bytes data) {
        for (const StandardMidiFile::Bytes chunk : StandardMidiFile::trackChunks(data)) {
            StandardMidiFile::TrackReader reader(chunk);
            reader.readWhile([](const StandardMidiFile::ChannelMessage&) { return true; },
                             [&](const StandardMidiFile::MetaEvent& meta) {
                                 if (const auto change = tempoChange(meta)) tempos.push_back(*change);
                                 return true;
                             });
            longestTrack = std::max(longestTrack, reader.tick());
        }
    }
};

// Division by a divisor fixed in advance through a multiplication and shifts (Granlund and
// Montgomery's method for a run-time invariant divisor): exact for every 64-bit dividend, and it
// keeps a division instruction out of every tick.
class InvariantDivisor {
public:
    explicit InvariantDivisor(std::uint64_t divisor) {
        const int log = static_cast<int>(std::bit_width(divisor - 1)); // the divisor's base-2 logarithm, rounded up
        // Below 2^64: 2^log - divisor < divisor.
        multiplier_ =
            static_cast<std::uint64_t>((Wide(1) << 64) * ((Wide(1) << log) - divisor) / divisor + 1);
        firstShift_ = std::min(log, 1);
        secondShift_ = std::max(log - 1, 0);
    }

    std::uint64_t divide(std::uint64_t dividend) const {
        const auto high = static_cast<std::uint64_t>(Wide(multiplier_) * dividend >> 64);
        return (high + ((dividend - high) >> firstShift_)) >> secondShift_;
    }

private:
    std::uint64_t multiplier_;
    int firstShift_;
    int secondShift_;
};

} // namespace

// Ticks to frames: one segment per tempo in force, each knowing the tick x microsecond units that
// passed before it.
class MidiFileTimeline::TempoMap {
public:
    TempoMap(std::vector<TempoChange> changes, int ticksPerQuarter, int sampleRate)
        : divisor_(static_cast<Wide>(ticksPerQuarter) * 1'000'000),
          fastDivisor_(static_cast<std::uint64_t>(divisor_)), rate_(static_cast<std::uint32_t>(sampleRate)) {
        // Each track's changes are in order already; across tracks they interleave.
        std::stable_sort(changes.begin(), changes.end(),
                         [](const auto& a, const auto& b) { return a.tick < b.tick; });
        segments_.push_back({0, kDefaultMicrosPerQuarter, 0});
        for (const auto& change : changes) {
            Segment& last = segments_.back();
            if (change.tick == last.tick) { // several at one tick: the last one holds
                last.microsPerQuarter = change.microsPerQuarter;
                continue;
            }
            std::size_t segment = segments_.size() - 1;
            segments_.push_back({change.tick, change.microsPerQuarter, unitsAt(change.tick, segment)});
        }
    }

    std::uint32_t firstMicrosPerQuarter() const { return segments_.front().microsPerQuarter; }

    // `segment` is where the search starts and is left at the tempo in force at `tick`, so ticks in
    // order cost one step each.
    std::int64_t frameAt(std::int64_t tick, std::size_t& segment) const {
        const Wide scaled = unitsAt(tick, segment) * rate_;
        constexpr auto maxFrame = static_cast<Wide>(std::numeric_limits<std::int64_t>::max());
        return static_cast<std::int64_t>(std::min(scaled / divisor_, maxFrame));
    }

    // The stretch from the tempo in force at `tick` (found as frameAt finds it) on, as far as 64-bit
    // numbers carry it.
    TempoStretch stretchAt(std::int64_t tick, std::size_t& segment) const {
        find(tick, segment);
        const Segment& s = segments_[segment];
        const Wide start = s.unitsBefore * rate_;
        const auto from = static_cast<std::uint64_t>(s.tick);
        if (start >> 64) return {from, from, 0, 0};
        TempoStretch stretch{from, kTickAfterAll, static_cast<std::uint64_t>(start),
                             std::uint64_t{s.microsPerQuarter} * rate_};
        if (segment + 1 < segments_.size())
            stretch.untilTick = static_cast<std::uint64_t>(segments_[segment + 1].tick);
        if (stretch.perTick > 0) {
            const std::uint64_t ticksThatFit = (~std::uint64_t{0} - stretch.start) / stretch.perTick;
            if (ticksThatFit < stretch.untilTick - from) stretch.untilTick = from + ticksThatFit + 1;
        }
        return stretch;
    }

    const InvariantDivisor& fastDivisor() const { return fastDivisor_; }

    // A division instruction for every tick would cost more than all the rest of an event.
    static std::int64_t frameIn(const InvariantDivisor& divisor, const TempoStretch& stretch,
                                std::uint64_t tick) {
        return static_cast<std::int64_t>(
            divisor.divide(stretch.start + (tick - stretch.fromTick) * stretch.perTick));
    }

private:
    struct Segment {
        std::int64_t tick;
        std::uint32_t microsPerQuarter;
        Wide unitsBefore;
    };

    void find(std::int64_t tick, std::size_t& segment) const {
        if (segment >= segments_.size() || segments_[segment].tick > tick) segment = 0;
        while (segment + 1 < segments_.size() && segments_[segment + 1].tick <= tick)
            ++segment;
    }

    Wide unitsAt(std::int64_t tick, std::size_t& segment) const {
        find(tick, segment);
        const Segment& s = segments_[segment];
        return s.unitsBefore + Wide(static_cast<std::uint64_t>(tick - s.tick)) * s.microsPerQuarter;
    }

    std::vector<Segment> segments_;
    Wide divisor_;
    InvariantDivisor fastDivisor_;
    std::uint32_t rate_;
};

void MidiFileTimeline::Events::readAhead(std::size_t index) {
    Track& track = tracks_[index];
    Pending* const run = pending_.data() + index * readAheadEvents_;
    std::copy(run + track.taken, run + track.held, run);
    std::size_t held = track.held - track.taken;
    const std::size_t room = readAheadEvents_;
    if (held < room && !track.ended) {
        track.ended = !track.reader.readWhile(
            [&](const StandardMidiFile::ChannelMessage& message) {
                if (forThePads(message))
                    run[held++] = {static_cast<std::uint64_t>(message.tick),
                                   {message.status, message.data1, message.data2}};
                return held < room;
            },
            [](const StandardMidiFile::MetaEvent&) { return true; });
    }
    track.taken = 0;
    track.held = static_cast<std::uint32_t>(held);
}

std::uint64_t MidiFileTimeline::Events::nextTick(std::size_t track) {
    if (tracks_[track].taken == tracks_[track].held) readAhead(track);
    const Track& t = tracks_[track];
    return t.taken < t.held ? pending_[track * readAheadEvents_ + t.taken].tick : kEndedTick;
}

MidiFileTimeline::Events::Events(const MidiFileTimeline& timeline) : tempoMap_(*timeline.tempoMap_) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(timeline.data_.constData());
    const StandardMidiFile::Bytes data(bytes, static_cast<std::size_t>(timeline.data_.size()));
    const std::vector<StandardMidiFile::Bytes> chunks = StandardMidiFile::trackChunks(data);
    // Tracks with no event for the pads are let go at once: a file may hold millions of empty ones.
    // Each track is tried with a run of one event, and the read-ahead shared among those that remain.
    readAheadEvents_ = 1;
    for (const StandardMidiFile::Bytes chunk : chunks) {
        tracks_.push_back(Track{StandardMidiFile::TrackReader(chunk)});
        pending_.resize(tracks_.size());
        if (nextTick(tracks_.size() - 1) == kEndedTick) tracks_.pop_back();
    }
    readAheadEvents_ = std::max<std::size_t>(1, kReadAheadEvents / std::max<std::size_t>(1, tracks_.size()));
    pending_.resize(tracks_.size() * readAheadEvents_);
    for (std::size_t t = tracks_.size(); t-- > 0;) {
        pending_[t * readAheadEvents_] = pending_[t];
        readAhead(t);
    }
    if (tracks_.size() > kWindowTracks) startTournament();
    pending_.shrink_to_fit();
}

namespace {

constexpr int kDigitBits = 8; // of a tick a counting pass sorts by

// The runs' events one after the other, sorted by tick keeping that order among events of one tick,
// each put into `sorted` by `place(to, event)`: a stable counting sort by each digit of the tick over
// `lowest`, from the lowest digit, and only for the digits in which the ticks differ. `place` sees
// each event once, in the last pass.
template <class Pending, class Sorted, class Place>
void sortByTick(std::span<const std::span<const Pending>> runs, std::uint64_t lowest, std::uint64_t highest,
                std::vector<Pending>& scratch, std::vector<Pending>& moreScratch, std::vector<Sorted>& sorted,
                Place place) {
    constexpr std::size_t digits = std::size_t{1} << kDigitBits;
    constexpr std::uint64_t mask = digits - 1;
    const int passes =
        std::max(1, (static_cast<int>(std::bit_width(highest - lowest)) + kDigitBits - 1) / kDigitBits);
    // Where each digit's events start in each pass's output: counted for every pass in one reading,
    // as the counts do not depend on the order.
    std::array<std::array<std::size_t, digits>, (64 + kDigitBits - 1) / kDigitBits> starts;
    for (int pass = 0; pass < passes; ++pass)
        starts[pass].fill(0);
    std::size_t count = 0;
    for (const auto run : runs) {
        count += run.size();
        for (const Pending& event : run)
            for (int pass = 0; pass < passes; ++pass)
                ++starts[pass][(event.tick - lowest) >> (pass * kDigitBits) & mask];
    }
    for (int pass = 0; pass < passes; ++pass) {
        std::size_t start = 0;
        for (std::size_t& digit : starts[pass])
            start += std::exchange(digit, start);
    }
    sorted.resize(count);
    const auto lastPass = [&](const Pending& event) {
        place(sorted[starts[passes - 1][(event.tick - lowest) >> ((passes - 1) * kDigitBits) & mask]++], event);
    };
    if (passes == 1) {
        for (const auto run : runs)
            for (const Pending& event : run)
                lastPass(event);
        return;
    }
    scratch.resize(count);
    for (const auto run : runs)
        for (const Pending& event : run)
            scratch[starts[0][(event.tick - lowest) & mask]++] = event;
    moreScratch.resize(count);
    for (int pass = 1; pass + 1 < passes; ++pass) {
        for (const Pending& event : scratch)
            moreScratch[starts[pass][(event.tick - lowest) >> (pass * kDigitBits) & mask]++] = event;
        scratch.swap(moreScratch);
    }
    for (const Pending& event : scratch)
        lastPass(event);
}

} // namespace

MidiFileTimeline::Events::Window MidiFileTimeline::Events::nextWindow() {
    // The window ends at the last event read ahead of a track that has more, the earliest such by
    // tick and then by track: every event before it in that order has been read ahead, and no event
    // still to read can come before it. (When every track has ended, the window is all that is left.)
    std::uint64_t lastTick = kEndedTick;
    std::size_t lastTrack = 0;
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
        if (tracks_[t].taken > 0) readAhead(t);
        const Track& track = tracks_[t];
        if (track.ended) continue;
        // A track that has not ended has a full run.
        const std::uint64_t tick = pending_[t * readAheadEvents_ + track.held - 1].tick;
        if (tick < lastTick) {
            lastTick = tick;
            lastTrack = t;
        }
    }
    // Taken track after track, each in file order: sorting by tick keeps that order at equal ticks.
    Window window;
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
        Track& track = tracks_[t];
        const Pending* const run = pending_.data() + t * readAheadEvents_;
        const std::uint64_t until = lastTick + (t <= lastTrack ? 1 : 0);
        std::size_t taken = track.taken;
        while (taken < track.held && run[taken].tick < until)
            ++taken;
        if (taken == track.taken) continue;
        window.runs[window.running++] = {run + track.taken, run + taken};
        window.lowest = std::min(window.lowest, run[track.taken].tick);
        window.highest = std::max(window.highest, run[taken - 1].tick);
        track.taken = static_cast<std::uint32_t>(taken);
    }
    return window;
}

void MidiFileTimeline::Events::startTournament() {
    const std::size_t leaves = std::bit_ceil(tracks_.size());
    tracks_.resize(leaves, Track{StandardMidiFile::TrackReader({}), 0, 0, true});
    pending_.resize(leaves * readAheadEvents_);
    ticks_.resize(leaves);
    for (std::size_t t = 0; t < leaves; ++t)
        ticks_[t] = nextTick(t);

    // Plays every match once, bottom up: each node keeps its loser and passes its winner on.
    const auto later = [&](std::size_t a, std::size_t b) {
        return ticks_[a] != ticks_[b] ? ticks_[a] > ticks_[b] : a > b;
    };
    order_.resize(leaves);
    std::vector<std::size_t> winners(2 * leaves);
    for (std::size_t i = 0; i < leaves; ++i)
        winners[leaves + i] = i;
    for (std::size_t node = leaves - 1; node >= 1; --node) {
        const std::size_t a = winners[2 * node], b = winners[2 * node + 1];
        order_[node] = later(a, b) ? a : b;
        winners[node] = later(a, b) ? b : a;
    }
    order_.front() = winners[1];
}

std::span<const MidiFileTimeline::Events::Pending> MidiFileTimeline::Events::nextFromTournament() {
    window_.clear();
    std::size_t winner = order_.front();
    for (std::uint64_t winnerTick = ticks_[winner];
         window_.size() < kReadAheadEvents && winnerTick != kEndedTick;) {
        const std::size_t taken = winner;
        Track& track = tracks_[taken];
        window_.push_back(pending_[taken * readAheadEvents_ + track.taken]);
        ++track.taken;

        // The track's next event plays its way up: at each node the later of the two stays as the
        // loser. The loser kept there came from the other side, so at equal ticks the one from the
        // left (earlier in the file) comes first. Which one wins is as good as random, so it is
        // chosen by masks rather than a branch.
        winnerTick = ticks_[taken] = nextTick(taken);
        for (std::size_t child = taken + order_.size(); child > 1; child /= 2) {
            const std::size_t loser = order_[child / 2];
            const std::uint64_t loserTick = ticks_[loser];
            const std::uint64_t swap = std::uint64_t{0} - (winnerTick + (child & 1) > loserTick);
            const std::size_t tracks = (winner ^ loser) & swap;
            order_[child / 2] = loser ^ tracks;
            winner ^= tracks;
            winnerTick ^= (winnerTick ^ loserTick) & swap;
        }
        order_.front() = winner;
    }
    return window_;
}

bool MidiFileTimeline::Events::fillBlock() {
    blockTaken_ = 0;
    if (!order_.empty()) return placeInOrder(nextFromTournament());
    const Window window = nextWindow();
    if (window.running <= 1) return placeInOrder(window.runs[0]);
    const std::span<const std::span<const Pending>> runs(window.runs.data(), window.running);
    if (!stretch_.holds(window.lowest))
        stretch_ = tempoMap_.stretchAt(static_cast<std::int64_t>(window.lowest), segment_);
    if (!stretch_.holds(window.highest)) {
        sortByTick(runs, window.lowest, window.highest, sorting_, moreSorting_, window_,
                   [](Pending& to, const Pending& event) { to = event; });
        return placeInOrder(window_);
    }
    // The whole window in one tempo: each event gets its frame as the sort's last pass moves it.
    // Stored field by field, with the numbers held by value: an event built whole and then copied
    // is read back before its parts have been stored, which stalls every event; and the bytes stored
    // may alias anything held by reference, which would then be reloaded every time.
    sortByTick(runs, window.lowest, window.highest, sorting_, moreSorting_, block_,
               [divisor = tempoMap_.fastDivisor(), stretch = stretch_](Event& to, const Pending& event) {
                   to.frame = TempoMap::frameIn(divisor, stretch, event.tick);
                   to.bytes = event.bytes;
               });
    lastTick_ = window.highest;
    lastFrame_ = block_.back().frame;
    return true;
}

bool MidiFileTimeline::Events::placeInOrder(std::span<const Pending> events) {
    block_.resize(events.size());
    // On locals: the bytes stored may alias any member, which would be reloaded after every event.
    Event* const block = block_.data();
    const InvariantDivisor divisor = tempoMap_.fastDivisor();
    TempoStretch stretch = stretch_;
    std::uint64_t lastTick = lastTick_;
    std::int64_t lastFrame = lastFrame_;
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Events at one tick share their frame, and ticks come in order: the map moves forward only.
        if (const std::uint64_t tick = events[i].tick; tick != lastTick) {
            lastTick = tick;
            if (!stretch.holds(tick))
                stretch = tempoMap_.stretchAt(static_cast<std::int64_t>(tick), segment_);
            lastFrame = stretch.holds(tick) ? TempoMap::frameIn(divisor, stretch, tick)
                                            : tempoMap_.frameAt(static_cast<std::int64_t>(tick), segment_);
        }
        block[i] = {lastFrame, events[i].bytes};
    }
    stretch_ = stretch;
    lastTick_ = lastTick;
    lastFrame_ = lastFrame;
    return !events.empty();
}

std::optional<MidiFileTimeline> MidiFileTimeline::read(QByteArray data, int sampleRate) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
    const StandardMidiFile::Bytes view(bytes, static_cast<std::size_t>(data.size()));
    const std::optional<int> ticksPerQuarter = StandardMidiFile::ticksPerQuarter(view);
    if (!ticksPerQuarter || sampleRate <= 0) return std::nullopt;
    Outline outline(view);

    const bool tempoAtStart = std::ranges::any_of(outline.tempos, [](const auto& t) { return t.tick == 0; });
    MidiFileTimeline timeline;
    timeline.data_ = std::move(data);
    timeline.tempoMap_ =
        std::make_shared<const TempoMap>(std::move(outline.tempos), *ticksPerQuarter, sampleRate);
    std::size_t segment = 0;
    timeline.lengthFrames_ = timeline.tempoMap_->frameAt(outline.longestTrack, segment);
    if (const std::uint32_t micros = timeline.tempoMap_->firstMicrosPerQuarter(); tempoAtStart && micros > 0)
        timeline.tempo_ = 60'000'000.0 / micros;
    return timeline;
}

} // namespace q27::host
