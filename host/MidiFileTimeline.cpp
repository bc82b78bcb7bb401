#include "host/MidiFileTimeline.h"

#include "Q27AU/patterns/StandardMidiFile.h"

#include <algorithm>
#include <limits>

namespace q27::host {

namespace {

// Products of ticks and microseconds (up to 2^87) and of those and a rate (up to 2^105) need more
// than 64 bits to stay exact.
using Wide = unsigned __int128;

constexpr std::uint32_t kDefaultMicrosPerQuarter = 500'000; // 120 BPM, as the format defines

struct Collector : StandardMidiFile::Visitor {
    struct TempoChange {
        std::int64_t tick;
        std::uint32_t microsPerQuarter;
    };
    struct TickedEvent {
        std::int64_t tick;
        std::array<std::uint8_t, 3> bytes;
    };
    std::vector<TempoChange> tempos; // in file order
    std::vector<TickedEvent> events;
    std::int64_t longestTrack = 0;

    void channelMessage(const StandardMidiFile::ChannelMessage& message) override {
        const int kind = message.status & 0xF0;
        if (kind == 0x80 || kind == 0x90 || kind == 0xB0)
            events.push_back({message.tick, {message.status, message.data1, message.data2}});
    }
    void metaEvent(const StandardMidiFile::MetaEvent& meta) override {
        if (meta.type == 0x51 && meta.bytes.size() == 3)
            tempos.push_back({meta.tick, static_cast<std::uint32_t>(meta.bytes[0] << 16 | meta.bytes[1] << 8 |
                                                                    meta.bytes[2])});
    }
    void trackEnd(std::int64_t tick) override { longestTrack = std::max(longestTrack, tick); }
};

// Ticks to frames through a tempo map: one segment per tempo in force, each knowing the
// tick x microsecond units that passed before it.
class TempoMap {
public:
    TempoMap(std::vector<Collector::TempoChange> changes, int ticksPerQuarter, int sampleRate)
        : divisor_(Wide(ticksPerQuarter) * 1'000'000), rate_(static_cast<std::uint32_t>(sampleRate)) {
        std::stable_sort(changes.begin(), changes.end(),
                         [](const auto& a, const auto& b) { return a.tick < b.tick; });
        segments_.push_back({0, kDefaultMicrosPerQuarter, 0});
        for (const auto& change : changes) {
            Segment& last = segments_.back();
            if (change.tick == last.tick) { // several at one tick: the last one holds
                last.microsPerQuarter = change.microsPerQuarter;
                continue;
            }
            segments_.push_back({change.tick, change.microsPerQuarter, unitsAt(change.tick)});
        }
    }

    std::uint32_t firstMicrosPerQuarter() const { return segments_.front().microsPerQuarter; }

    std::int64_t frameAt(std::int64_t tick) const {
        const Wide frames = unitsAt(tick) * rate_ / divisor_;
        constexpr auto maxFrame = static_cast<Wide>(std::numeric_limits<std::int64_t>::max());
        return static_cast<std::int64_t>(std::min(frames, maxFrame));
    }

private:
    struct Segment {
        std::int64_t tick;
        std::uint32_t microsPerQuarter;
        Wide unitsBefore;
    };

    Wide unitsAt(std::int64_t tick) const {
        const auto after = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                            [](std::int64_t t, const Segment& s) { return t < s.tick; });
        const Segment& segment = *(after - 1);
        return segment.unitsBefore +
               Wide(static_cast<std::uint64_t>(tick - segment.tick)) * segment.microsPerQuarter;
    }

    std::vector<Segment> segments_;
    Wide divisor_;
    std::uint32_t rate_;
};

} // namespace

std::optional<MidiFileTimeline> MidiFileTimeline::read(std::span<const std::uint8_t> data, int sampleRate) {
    const std::optional<int> ticksPerQuarter = StandardMidiFile::ticksPerQuarter(data);
    if (!ticksPerQuarter || sampleRate <= 0) return std::nullopt;
    Collector collector;
    StandardMidiFile::walk(data, collector);

    std::stable_sort(collector.events.begin(), collector.events.end(),
                     [](const auto& a, const auto& b) { return a.tick < b.tick; });
    const bool tempoAtStart =
        std::ranges::any_of(collector.tempos, [](const auto& t) { return t.tick == 0; });
    const TempoMap map(std::move(collector.tempos), *ticksPerQuarter, sampleRate);

    MidiFileTimeline timeline;
    timeline.events.reserve(collector.events.size());
    for (const auto& event : collector.events)
        timeline.events.push_back({map.frameAt(event.tick), event.bytes});
    timeline.lengthFrames = map.frameAt(collector.longestTrack);
    if (const std::uint32_t micros = map.firstMicrosPerQuarter(); tempoAtStart && micros > 0)
        timeline.tempo = 60'000'000.0 / micros;
    return timeline;
}

} // namespace q27::host
