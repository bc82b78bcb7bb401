// Feeds bytes to the MIDI timeline `q27 render` plays: its merge of the tracks must give exactly the
// file's note and controller messages in time order (file order at equal ticks), each at the frame
// the plain way computes from the file's tempo map, all within the file's length. Input: one byte
// choosing the sample rate, then the file.
#include "host/MidiFileTimeline.h"
#include "tests/fuzz/PatternFuzzChecks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

using namespace q27;

namespace {

struct Message {
    std::int64_t tick;
    std::array<std::uint8_t, 3> bytes;
};

// The plain way: every track's messages in file order, sorted by tick keeping that order; frames
// by summing the tempo map's spans up to the tick.
struct Reference : StandardMidiFile::Visitor {
    std::vector<Message> messages;
    std::vector<std::pair<std::int64_t, std::uint32_t>> tempos{{0, 500'000}};

    void channelMessage(const StandardMidiFile::ChannelMessage& m) override {
        const int kind = m.status & 0xF0;
        if (kind == 0x80 || kind == 0x90 || kind == 0xB0)
            messages.push_back({m.tick, {m.status, m.data1, m.data2}});
    }
    void metaEvent(const StandardMidiFile::MetaEvent& meta) override {
        if (meta.type == 0x51 && meta.bytes.size() == 3)
            tempos.push_back({meta.tick, static_cast<std::uint32_t>(meta.bytes[0] << 16 | meta.bytes[1] << 8 |
                                                                    meta.bytes[2])});
    }

    // With the tempos sorted by tick; the last of several changes at one tick holds.
    std::int64_t frameAt(std::int64_t tick, int ticksPerQuarter, int rate) const {
        using Wide = unsigned __int128;
        Wide units = 0;
        for (std::size_t i = 0; i < tempos.size() && tempos[i].first <= tick; ++i) {
            if (i + 1 < tempos.size() && tempos[i + 1].first == tempos[i].first) continue;
            const std::int64_t until = i + 1 < tempos.size() ? std::min(tick, tempos[i + 1].first) : tick;
            units += Wide(static_cast<std::uint64_t>(until - tempos[i].first)) * tempos[i].second;
        }
        const Wide frames = units * static_cast<std::uint32_t>(rate) / (Wide(ticksPerQuarter) * 1'000'000);
        return static_cast<std::int64_t>(std::min<Wide>(frames, std::numeric_limits<std::int64_t>::max()));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static constexpr int kRates[] = {8000, 44100, 48000, 192000};
    const int rate = kRates[data[0] % 4];
    const QByteArray file(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const auto timeline = host::MidiFileTimeline::read(file, rate);
    const StandardMidiFile::Bytes bytes(data + 1, size - 1);
    FUZZ_CHECK(timeline.has_value() == StandardMidiFile::ticksPerQuarter(bytes).has_value());
    if (!timeline) return 0;

    Reference reference;
    StandardMidiFile::walk(bytes, reference);
    std::stable_sort(reference.messages.begin(), reference.messages.end(),
                     [](const Message& a, const Message& b) { return a.tick < b.tick; });
    std::stable_sort(reference.tempos.begin(), reference.tempos.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const int ticksPerQuarter = *StandardMidiFile::ticksPerQuarter(bytes);

    auto events = timeline->events();
    std::size_t count = 0;
    std::int64_t lastFrame = 0;
    while (const auto event = events.next()) {
        FUZZ_CHECK(count < reference.messages.size());
        const Message& expected = reference.messages[count++];
        FUZZ_CHECK(event->bytes == expected.bytes);
        FUZZ_CHECK(event->frame == reference.frameAt(expected.tick, ticksPerQuarter, rate));
        FUZZ_CHECK(event->frame >= lastFrame);
        FUZZ_CHECK(event->frame <= timeline->lengthFrames());
        lastFrame = event->frame;
    }
    FUZZ_CHECK(count == reference.messages.size());
    return 0;
}
