#include "host/MidiFileTimeline.h"

#include <algorithm>
#include <bit>
#include <limits>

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
            while (const auto message = reader.next())
                if (const auto* meta = std::get_if<StandardMidiFile::MetaEvent>(&*message))
                    if (const auto change = tempoChange(*meta)) tempos.push_back(*change);
            longestTrack = std::max(longestTrack, reader.tick());
        }
    }
};

} // namespace

// Ticks to frames: one segment per tempo in force, each knowing the tick x microsecond units that
// passed before it.
class MidiFileTimeline::TempoMap {
public:
    TempoMap(std::vector<TempoChange> changes, int ticksPerQuarter, int sampleRate)
        : divisor_(static_cast<std::uint64_t>(ticksPerQuarter) * 1'000'000),
          rate_(static_cast<std::uint32_t>(sampleRate)) {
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
        // The 64-bit division is several times cheaper than the wide one, and enough for any real file.
        const Wide frames =
            (scaled >> 64) == 0 ? Wide(static_cast<std::uint64_t>(scaled) / divisor_) : scaled / divisor_;
        constexpr auto maxFrame = static_cast<Wide>(std::numeric_limits<std::int64_t>::max());
        return static_cast<std::int64_t>(std::min(frames, maxFrame));
    }

private:
    struct Segment {
        std::int64_t tick;
        std::uint32_t microsPerQuarter;
        Wide unitsBefore;
    };

    Wide unitsAt(std::int64_t tick, std::size_t& segment) const {
        if (segment >= segments_.size() || segments_[segment].tick > tick) segment = 0;
        while (segment + 1 < segments_.size() && segments_[segment + 1].tick <= tick)
            ++segment;
        const Segment& s = segments_[segment];
        return s.unitsBefore + Wide(static_cast<std::uint64_t>(tick - s.tick)) * s.microsPerQuarter;
    }

    std::vector<Segment> segments_;
    std::uint64_t divisor_;
    std::uint32_t rate_;
};

MidiFileTimeline::Events::Rank MidiFileTimeline::Events::rank(const Track& track, std::size_t index,
                                                              bool ended) {
    const auto high = static_cast<std::uint64_t>(track.tick) | (std::uint64_t{ended} << 63);
    return Rank(high) << 64 | index;
}

MidiFileTimeline::Events::Events(const MidiFileTimeline& timeline) : tempoMap_(*timeline.tempoMap_) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(timeline.data_.constData());
    const StandardMidiFile::Bytes data(bytes, static_cast<std::size_t>(timeline.data_.size()));
    for (const StandardMidiFile::Bytes chunk : StandardMidiFile::trackChunks(data)) {
        Track track{StandardMidiFile::TrackReader(chunk)};
        if (advance(track)) tracks_.push_back(track);
    }
    if (tracks_.empty()) return;
    const std::size_t live = tracks_.size();
    const std::size_t leaves = std::bit_ceil(live);
    tracks_.resize(leaves, Track{StandardMidiFile::TrackReader({})});
    for (std::size_t i = 0; i < leaves; ++i)
        ranks_.push_back(rank(tracks_[i], i, i >= live));

    // Plays every match once, bottom up: each node keeps its loser and passes its winner on.
    order_.resize(leaves);
    std::vector<std::size_t> winners(2 * leaves);
    for (std::size_t i = 0; i < leaves; ++i)
        winners[leaves + i] = i;
    for (std::size_t node = leaves - 1; node >= 1; --node) {
        const std::size_t a = winners[2 * node], b = winners[2 * node + 1];
        const bool aLater = ranks_[a] > ranks_[b];
        order_[node] = aLater ? a : b;
        winners[node] = aLater ? b : a;
    }
    order_.front() = winners[1];
}

bool MidiFileTimeline::Events::advance(Track& track) {
    while (const auto message = track.reader.next()) {
        const auto* channel = std::get_if<StandardMidiFile::ChannelMessage>(&*message);
        if (!channel || !forThePads(*channel)) continue;
        track.tick = channel->tick;
        track.bytes = {channel->status, channel->data1, channel->data2};
        return true;
    }
    return false;
}

MidiFileTimeline::Event MidiFileTimeline::Events::take() {
    std::size_t winner = order_.front();
    Track& track = tracks_[winner];
    // Events at one tick share their frame, and ticks come in order: the map moves forward only.
    if (track.tick != lastTick_) {
        lastTick_ = track.tick;
        lastFrame_ = tempoMap_.frameAt(track.tick, segment_);
    }
    const Event event{lastFrame_, track.bytes};
    Rank winnerRank = rank(track, winner, !advance(track));
    ranks_[winner] = winnerRank;

    // The track's new rank plays its way up: at each node the later of the two stays as the loser.
    // Which one wins is as good as random, so it is chosen by masks rather than a branch.
    for (std::size_t node = (winner + tracks_.size()) / 2; node > 0; node /= 2) {
        const std::size_t loser = order_[node];
        const Rank loserRank = ranks_[loser];
        const bool swap = winnerRank > loserRank;
        const std::size_t indexes = (winner ^ loser) & (std::size_t{0} - swap);
        const Rank ranks = (winnerRank ^ loserRank) & (Rank{0} - swap);
        order_[node] = loser ^ indexes;
        winner ^= indexes;
        winnerRank ^= ranks;
    }
    order_.front() = winner;
    return event;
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
