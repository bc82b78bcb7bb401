// Feeds bytes to the MIDI timeline `q27 render` plays: its merge of the tracks must give exactly the
// file's note and controller messages in time order (file order at equal ticks), at frames that
// never go back, all within the file's length. Input: one byte choosing the sample rate, the file.
#include "host/MidiFileTimeline.h"
#include "tests/fuzz/PatternFuzzChecks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

using namespace q27;

namespace {

struct Message {
    std::int64_t tick;
    std::array<std::uint8_t, 3> bytes;
};

// The plain way: every track's messages in file order, sorted by tick keeping that order.
struct Reference : StandardMidiFile::Visitor {
    std::vector<Message> messages;
    void channelMessage(const StandardMidiFile::ChannelMessage& m) override {
        const int kind = m.status & 0xF0;
        if (kind == 0x80 || kind == 0x90 || kind == 0xB0)
            messages.push_back({m.tick, {m.status, m.data1, m.data2}});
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

    auto events = timeline->events();
    std::size_t count = 0;
    std::int64_t lastFrame = 0;
    std::int64_t lastTick = 0;
    while (const auto event = events.next()) {
        FUZZ_CHECK(count < reference.messages.size());
        const Message& expected = reference.messages[count++];
        FUZZ_CHECK(event->bytes == expected.bytes);
        FUZZ_CHECK(event->frame >= lastFrame);
        if (expected.tick == lastTick) FUZZ_CHECK(count == 1 || event->frame == lastFrame);
        FUZZ_CHECK(event->frame <= timeline->lengthFrames());
        lastFrame = event->frame;
        lastTick = expected.tick;
    }
    FUZZ_CHECK(count == reference.messages.size());
    return 0;
}
