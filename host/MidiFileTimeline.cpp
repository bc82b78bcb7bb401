#include "host/MidiFileTimeline.h"

#include <algorithm>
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
struct Outline : StandardMidiFile::Visitor {
    std::vector<TempoChange> tempos; // in file order
    std::int64_t longestTrack = 0;

    void metaEvent(const StandardMidiFile::MetaEvent& meta) override {
        if (const auto change = tempoChange(meta)) tempos.push_back(*change);
    }
    void trackEnd(std::int64_t tick) override { longestTrack = std::max(longestTrack, tick); }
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
        // The 64-bit division is several times cheaper, and enough for any real file.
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

namespace {

// Orders the merge's heap: the earliest tick on top, the earlier track first at equal ticks.
template <class Track> bool later(const Track& a, const Track& b) {
    return a.tick != b.tick ? a.tick > b.tick : a.index > b.index;
}

} // namespace

MidiFileTimeline::Events::Events(const MidiFileTimeline& timeline) : tempoMap_(*timeline.tempoMap_) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(timeline.data_.constData());
    const StandardMidiFile::Bytes data(bytes, static_cast<std::size_t>(timeline.data_.size()));
    const std::vector<StandardMidiFile::Bytes> chunks = StandardMidiFile::trackChunks(data);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        Track track{StandardMidiFile::TrackReader(chunks[i]), i};
        if (advance(track)) heap_.push_back(track);
    }
    std::make_heap(heap_.begin(), heap_.end(), later<Track>);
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

std::optional<MidiFileTimeline::Event> MidiFileTimeline::Events::next() {
    if (heap_.empty()) return std::nullopt;
    std::pop_heap(heap_.begin(), heap_.end(), later<Track>);
    Track& track = heap_.back();
    const Event event{tempoMap_.frameAt(track.tick, segment_), track.bytes};
    if (advance(track))
        std::push_heap(heap_.begin(), heap_.end(), later<Track>);
    else
        heap_.pop_back();
    return event;
}

std::optional<MidiFileTimeline> MidiFileTimeline::read(QByteArray data, int sampleRate) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
    const StandardMidiFile::Bytes view(bytes, static_cast<std::size_t>(data.size()));
    const std::optional<int> ticksPerQuarter = StandardMidiFile::ticksPerQuarter(view);
    if (!ticksPerQuarter || sampleRate <= 0) return std::nullopt;
    Outline outline;
    StandardMidiFile::walk(view, outline);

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
