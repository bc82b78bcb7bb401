// The host's parts in this process: the driver on the render path, the JACK transport as the host's
// clock, and MIDI files turned into frames.
#include "host/HostedUnit.h"
#include "host/LiveHost.h"
#include "host/MidiFileTimeline.h"
#include "platform/au/UnitDriver.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

namespace q27::host {
namespace {

using test::MidiFileBuilder;

std::optional<MidiFileTimeline> timelineOf(const std::vector<std::uint8_t>& bytes, int sampleRate) {
    return MidiFileTimeline::read(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
        sampleRate);
}

std::vector<MidiFileTimeline::Event> eventsOf(const MidiFileTimeline& timeline) {
    std::vector<MidiFileTimeline::Event> events;
    auto pass = timeline.events();
    while (const auto event = pass.next())
        events.push_back(*event);
    return events;
}

// A unit whose bottom-left pad (note 36) plays a constant 0.5 for a second.
class UnitDriverTest : public ::testing::Test {
protected:
    static constexpr AUAudioFrameCount kMaximum = 64;

    void SetUp() override {
        const Q27AudioUnit::KitMark before = hosted.unit().kitMark();
        hosted.allocate();
        ASSERT_NE(hosted.unit().waitForKit(before, std::chrono::seconds(30)).table,
                  nullptr); // the stock kit first
        auto buffer = std::make_shared<PadBuffer>();
        buffer->l.assign(48000, 0.5f);
        buffer->r.assign(48000, 0.5f);
        auto table = std::make_shared<PadTable>();
        table->pads[12] = std::move(buffer);
        hosted.unit().install(std::move(table));
    }

    HostClock clock;
    HostedUnit hosted{48000, kMaximum, clock};
    std::vector<float> left = std::vector<float>(1024), right = std::vector<float>(1024);
};

// A cycle longer than the unit's largest call, with messages inside stretches, out of order and past
// the cycle's end: each acts on its own frame, one past the end on the cycle's last frame.
TEST_F(UnitDriverTest, EveryMessageActsOnItsOwnFrame) {
    UnitDriver driver(hosted.renderBlock(), kMaximum, 48000, clock, 8);
    const std::uint8_t noteOn[] = {0x90, 36, 127};
    const std::uint8_t allNotesOff[] = {0xB0, 123, 0};
    ASSERT_TRUE(driver.addMidi(700, allNotesOff));
    ASSERT_TRUE(driver.addMidi(130, noteOn)); // before the message added first
    clock.moving = true;
    EXPECT_EQ(driver.render(1024, left.data(), right.data(), std::nullopt), noErr);

    EXPECT_EQ(test::firstSound(left), 130u);
    EXPECT_FLOAT_EQ(left[130], 0.5f);
    EXPECT_FLOAT_EQ(right[699], 0.5f);
    EXPECT_LT(right[700], 0.5f); // the fade starts on the controller's frame
    EXPECT_LE(test::lastSound(left), 700u + 192); // and ends within 4 ms
    EXPECT_DOUBLE_EQ(clock.beat, 1024 * 120 / (60 * 48000.0));

    // The queue is empty afterwards: the next cycle is quiet. A message past its end sounds on its
    // last frame only.
    std::vector<float> nextLeft(256), nextRight(256);
    EXPECT_EQ(driver.render(256, nextLeft.data(), nextRight.data(), std::nullopt), noErr);
    EXPECT_EQ(test::firstSound(nextLeft), std::nullopt);
    ASSERT_TRUE(driver.addMidi(5000, noteOn));
    EXPECT_EQ(driver.render(256, nextLeft.data(), nextRight.data(), std::nullopt), noErr);
    EXPECT_EQ(test::firstSound(nextLeft), 255u);
}

// Each call is stamped with the host time its own first frame is heard at, so a step announced in a
// call that starts at a message's frame is not taken for one at the cycle's start. A cycle without a
// host time gives calls without one.
TEST(UnitDriverStamps, EachCallCarriesTheHostTimeOfItsFirstFrame) {
    std::vector<AudioTimeStamp> stamps;
    const AUInternalRenderBlock recorder =
        [&stamps](AudioUnitRenderActionFlags*, const AudioTimeStamp* timestamp, AUAudioFrameCount,
                  std::int64_t, AudioBufferList*, const AURenderEvent*, const AURenderPullInputBlock*) {
            stamps.push_back(*timestamp);
            return noErr;
        };
    HostClock clock;
    UnitDriver driver(recorder, 64, 48000, clock, 4);
    std::vector<float> left(160), right(160);
    const std::uint8_t noteOn[] = {0x90, 36, 127};
    ASSERT_TRUE(driver.addMidi(48, noteOn));
    driver.render(160, left.data(), right.data(), 5'000'000'000); // calls at frames 0, 48 and 112
    driver.render(16, left.data(), right.data(), std::nullopt);

    constexpr std::uint32_t both = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid;
    const struct {
        double sampleTime;
        std::uint64_t hostTime;
        std::uint32_t flags;
    } expected[] = {{0, 5'000'000'000, both},
                    {48, 5'001'000'000, both},
                    {112, 5'002'333'333, both},
                    {160, 0, kAudioTimeStampSampleTimeValid}};
    ASSERT_EQ(stamps.size(), std::size(expected));
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stamps[i].mSampleTime, expected[i].sampleTime);
        EXPECT_EQ(stamps[i].mHostTime, expected[i].hostTime);
        EXPECT_EQ(stamps[i].mFlags, expected[i].flags);
    }
}

TEST_F(UnitDriverTest, OnlyShortChannelMessagesAreQueuedUpToTheCapacity) {
    UnitDriver driver(hosted.renderBlock(), kMaximum, 48000, clock, 2);
    const std::uint8_t sysEx[] = {0xF0, 0x7E, 0xF7};
    const std::uint8_t clockTick[] = {0xF8};
    const std::uint8_t runningStatus[] = {36, 127};
    const std::uint8_t tooLong[] = {0x90, 36, 127, 0};
    for (std::span<const std::uint8_t> bad :
         {std::span<const std::uint8_t>(sysEx), std::span<const std::uint8_t>(clockTick),
          std::span<const std::uint8_t>(runningStatus), std::span<const std::uint8_t>(tooLong),
          std::span<const std::uint8_t>()})
        EXPECT_FALSE(driver.addMidi(0, bad));
    const std::uint8_t noteOn[] = {0x99, 36, 127};
    EXPECT_TRUE(driver.addMidi(0, noteOn));
    EXPECT_TRUE(driver.addMidi(1, noteOn));
    EXPECT_FALSE(driver.addMidi(2, noteOn));
}

TEST_F(UnitDriverTest, RenderingAllocatesNothing) {
    UnitDriver driver(hosted.renderBlock(), kMaximum, 48000, clock, 16);
    clock.moving = true;
    driver.render(1024, left.data(), right.data(), std::nullopt); // warm-up
    const std::uint8_t noteOn[] = {0x90, 36, 100};
    const std::uint8_t noteOff[] = {0x80, 36, 0};
    const std::uint8_t allSoundOff[] = {0xB0, 120, 0};

    test::AllocationScope scope;
    for (int cycle = 0; cycle < 20; ++cycle) {
        driver.addMidi(10, noteOn);
        driver.addMidi(300, noteOff);
        driver.addMidi(900, allSoundOff);
        driver.render(1024, left.data(), right.data(), hostTimeNow());
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

// What the JACK host does when the server's sample rate or buffer size changes: the kit stays, the
// unit renders at the new rate and takes calls up to the new size.
TEST_F(UnitDriverTest, AReformattedUnitRendersAtTheNewRateAndLargestCall) {
    hosted.reformat(44100, 512);
    Q27AudioUnit& unit = hosted.unit();
    EXPECT_TRUE(unit.renderResourcesAllocated());
    EXPECT_EQ(unit.state().sampleRate(), 44100);
    EXPECT_EQ(unit.state().kernel.renderRate(), 44100);
    EXPECT_EQ(unit.maximumFramesToRender(), 512u);

    UnitDriver driver(hosted.renderBlock(), 512, 44100, clock, 4);
    const std::uint8_t noteOn[] = {0x90, 36, 127};
    ASSERT_TRUE(driver.addMidi(0, noteOn));
    std::vector<float> wide(512), wideRight(512);
    EXPECT_EQ(driver.render(512, wide.data(), wideRight.data(), std::nullopt), noErr);
    EXPECT_FLOAT_EQ(wide[0], 0.5f);
    EXPECT_FLOAT_EQ(wide[511], 0.5f);
}

TEST(JackTransportClock, BarsBeatsAndTicksBecomeQuarterNotes) {
    struct Case {
        const char* what;
        jack_transport_state_t state;
        jack_position_bits_t valid;
        float beatsPerBar, beatType;
        std::int32_t bar, beat, tick;
        double beatsPerMinute;
        std::optional<double> hostTempo; // --tempo
        bool moving, context;
        double tempo, quarter;
    };
    // The transport stands at frame 96000 of 48000 a second: 2 s in.
    const std::vector<Case> cases{
        {"4/4 rolling, bar 3 beat 2 and a half", JackTransportRolling, JackPositionBBT, 4, 4, 3, 2, 960, 100,
         std::nullopt, true, true, 100, 9.5},
        {"6/8 at 120 eighths a minute", JackTransportRolling, JackPositionBBT, 6, 8, 2, 4, 0, 120, std::nullopt,
         true, true, 60, 4.5},
        {"stopped at the start", JackTransportStopped, JackPositionBBT, 4, 4, 1, 1, 0, 90, std::nullopt, false,
         true, 90, 0},
        {"bar and beat win over the host's tempo", JackTransportRolling, JackPositionBBT, 4, 4, 1, 2, 0, 90, 150,
         true, true, 90, 1},
        {"no bar and beat: no musical context", JackTransportRolling, jack_position_bits_t(0), 4, 4, 9, 9, 9,
         90, std::nullopt, true, false, 120, 0},
        {"no bar and beat: the host's tempo at the transport's frame", JackTransportRolling,
         jack_position_bits_t(0), 4, 4, 9, 9, 9, 90, 108, true, true, 108, 3.6},
        {"a time signature of nothing: the host's tempo", JackTransportStopped, JackPositionBBT, 4, 0, 2, 1, 0,
         90, 60, false, true, 60, 2},
        {"a time signature of nothing", JackTransportRolling, JackPositionBBT, 4, 0, 2, 1, 0, 90, std::nullopt,
         true, false, 120, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        jack_position_t position{};
        position.frame = 96000;
        position.frame_rate = 48000;
        position.valid = c.valid;
        position.beats_per_bar = c.beatsPerBar;
        position.beat_type = c.beatType;
        position.ticks_per_beat = 1920;
        position.bar = c.bar;
        position.beat = c.beat;
        position.tick = c.tick;
        position.beats_per_minute = c.beatsPerMinute;
        HostClock clock;
        setClockFromTransport(clock, c.state, position, c.hostTempo);
        EXPECT_EQ(clock.moving, c.moving);
        EXPECT_EQ(clock.hasMusicalContext, c.context);
        if (!c.context) continue;
        EXPECT_DOUBLE_EQ(clock.tempo, c.tempo);
        EXPECT_DOUBLE_EQ(clock.beat, c.quarter);
    }
}

TEST(JackTransportClock, WithoutMusicalContextTheBlockWritesNothing) {
    HostClock clock;
    clock.hasMusicalContext = false;
    double tempo = -1, beat = -1;
    EXPECT_FALSE(clock.musicalContextBlock()(&tempo, nullptr, nullptr, &beat, nullptr, nullptr));
    EXPECT_EQ(tempo, -1);
    EXPECT_EQ(beat, -1);
}

TEST(MidiFileTimeline, TracksMergeInTimeAndFileOrder) {
    const auto bytes = MidiFileBuilder(480)
                           .noteOn(480, 40)
                           .controller(480, 123, 0)
                           .end(960)
                           .track()
                           .noteOff(0, 36)
                           .noteOn(480, 36)
                           .event(480, {0xC0, 5}) // a program change is not for the pads
                           .event(480, {0xF0, 0x01, 0x00})
                           .end(2400)
                           .bytes();
    const auto timeline = timelineOf(bytes, 48000);
    ASSERT_TRUE(timeline.has_value());
    std::vector<std::pair<std::int64_t, int>> frameAndNote;
    for (const auto& event : eventsOf(*timeline))
        frameAndNote.emplace_back(event.frame, event.bytes[1]);
    EXPECT_EQ(frameAndNote,
              (std::vector<std::pair<std::int64_t, int>>{{0, 36}, {24000, 40}, {24000, 123}, {24000, 36}}));
    EXPECT_EQ(timeline->lengthFrames(), 5 * 24000);
    EXPECT_EQ(timeline->tempo(), std::nullopt);
}

// Enough events that each track is read ahead many times over and the merge hands them on in many
// blocks; tracks whose notes fall on shared ticks must still keep file order at those ticks, and
// tracks with nothing for the pads between them must not matter.
TEST(MidiFileTimeline, LongFilesMergeLikeOneSortOfAllTheirNotes) {
    struct Case {
        int tracks;
        int chordsPerTrack;
        int emptyTracksBetween = 0;
    };
    for (const Case c : {Case{1, 5000}, Case{3, 3000}, Case{16, 400}, Case{70, 60}, Case{5, 1000, 500}}) {
        SCOPED_TRACE(c.tracks);
        MidiFileBuilder file(480); // at 120 BPM and 48 kHz, 50 frames a tick
        struct Note {
            std::int64_t tick;
            std::array<std::uint8_t, 3> bytes;
        };
        std::vector<Note> expected;
        file.track().tempo(0, 500'000).trackName(0, "no notes here");
        for (int track = 0; track < c.tracks; ++track) {
            for (int empty = 0; empty < c.emptyTracksBetween; ++empty)
                file.track().trackName(0, "no notes here");
            file.track();
            for (int i = 0; i < c.chordsPerTrack; ++i) {
                // Steps that differ between tracks and grow past one byte of delta time now and then.
                const std::int64_t tick = std::int64_t{i} * (track % 5 + 2) * (i % 7 == 0 ? 40 : 1);
                // Chords too: a track's run may end in the middle of one.
                for (int voice = 0; voice <= i % 3; ++voice) {
                    const auto note = static_cast<std::uint8_t>(36 + (track + voice) % 16);
                    const auto velocity = static_cast<std::uint8_t>(1 + i % 127);
                    file.noteOn(tick, note, velocity);
                    expected.push_back({tick, {0x99, note, velocity}});
                }
            }
        }
        // The builder writes each track in tick order, so that is the order the file holds.
        for (auto first = expected.begin(); first != expected.end();) {
            const auto last = first + static_cast<std::ptrdiff_t>(expected.size()) / c.tracks;
            std::stable_sort(first, last, [](const Note& a, const Note& b) { return a.tick < b.tick; });
            first = last;
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Note& a, const Note& b) { return a.tick < b.tick; });

        const auto timeline = timelineOf(file.bytes(), 48000);
        ASSERT_TRUE(timeline.has_value());
        const auto events = eventsOf(*timeline);
        ASSERT_EQ(events.size(), expected.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            ASSERT_EQ(events[i].frame, expected[i].tick * 50) << i;
            ASSERT_EQ(events[i].bytes, expected[i].bytes) << i;
        }
    }
}

TEST(MidiFileTimeline, TempoChangesMoveLaterEventsOnly) {
    // 96 BPM from the start, 240 BPM from beat 1; a 44.1 kHz frame is never a whole number of ticks.
    const auto bytes =
        MidiFileBuilder(96).tempo(0, 625'000).tempo(96, 250'000).noteOn(48, 36).noteOn(192, 37).bytes();
    const auto timeline = timelineOf(bytes, 44100);
    ASSERT_TRUE(timeline.has_value());
    const auto events = eventsOf(*timeline);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].frame, 13781);         // 0.3125 s = 13781.25 frames
    EXPECT_EQ(events[1].frame, 27562 + 11025); // 0.625 s, then 0.25 s
    EXPECT_DOUBLE_EQ(*timeline->tempo(), 96);
}

// Files keep their tempo map in any track, often apart from the notes.
TEST(MidiFileTimeline, ATempoInAnyTrackMovesTheNotesOfEveryTrack) {
    const auto bytes = MidiFileBuilder(96)
                           .noteOn(48, 36)
                           .noteOn(192, 37)
                           .track()
                           .noteOn(96, 38)
                           .track()
                           .tempo(0, 625'000)
                           .tempo(96, 250'000)
                           .bytes();
    const auto timeline = timelineOf(bytes, 44100);
    ASSERT_TRUE(timeline.has_value());
    std::vector<std::pair<std::int64_t, int>> frameAndNote;
    for (const auto& event : eventsOf(*timeline))
        frameAndNote.emplace_back(event.frame, event.bytes[1]);
    EXPECT_EQ(frameAndNote,
              (std::vector<std::pair<std::int64_t, int>>{{13781, 36}, {27562, 38}, {27562 + 11025, 37}}));
    EXPECT_EQ(timeline->lengthFrames(), 27562 + 11025);
    EXPECT_DOUBLE_EQ(*timeline->tempo(), 96);
}

TEST(MidiFileTimeline, LongTimesStayExactAndOtherTimingIsRefused) {
    // Ticks x microseconds x rate pass 64 bits long before the frames do.
    auto longFile = MidiFileBuilder(1).tempo(0, 0xFFFFFF).noteOn(0x0FFFFFFF, 36);
    for (int i = 2; i <= 41; ++i) // the longest delta time a file can hold, forty times over
        longFile.event(std::int64_t{0x0FFFFFFF} * i, {0xFF, 0x01, 0x00});
    const auto timeline = timelineOf(longFile.bytes(), 192000);
    ASSERT_TRUE(timeline.has_value());
    EXPECT_EQ(eventsOf(*timeline).at(0).frame, 864'691'073'694'302);
    EXPECT_EQ(timeline->lengthFrames(), 35'452'334'021'466'398);

    std::vector<std::uint8_t> timeCode = MidiFileBuilder(480).noteOn(0, 36).bytes();
    timeCode[12] = 0xE7; // 25 frames a second
    timeCode[13] = 40;
    EXPECT_FALSE(timelineOf(timeCode, 48000).has_value());
    EXPECT_FALSE(timelineOf({'M', 'T', 'h', 'd'}, 48000).has_value());
}

} // namespace
} // namespace q27::host
