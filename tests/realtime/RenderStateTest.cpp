#include "Q27AU/engine/realtime/RenderState.h"
#include "Q27AU/engine/realtime/MidiMapping.h"
#include "platform/rt/SpscRing.h"
#include "tests/realtime/RealtimeFixtures.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>

namespace q27 {
namespace {

using test::FakeHost;
using test::Onset;
using test::onsets;
using Event = PadSamplerKernel::Event;
using Hits = std::vector<HostPattern::Hit>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Pattern step s plays pad s: with the impulse table a fired step shows as an impulse of height s + 1.
Hits stepPerPad(int steps) {
    Hits hits;
    for (int s = 0; s < steps; ++s)
        hits.push_back({s, s, 1});
    return hits;
}

// ---- MIDI

// A host whose transport already rolls, following a pattern of one pad per step (16 steps unless
// told), with every announced step recorded.
class RollingHost : public FakeHost {
public:
    explicit RollingHost(int steps = 16) {
        state.setOnStep([this](RenderState::StepAnnouncement at) { announced.push_back(at.step); });
        state.stageHostPattern(steps, stepPerPad(steps));
        start();
        moving = true;
    }
    std::vector<std::int64_t> announced;
};

TEST(MidiMapping, NotesPlayPadsFromTheBottomLeftRepeatingEvery16Notes) {
    // The printed number of pad p (bottom row 01-04) is 13 + p mod 4 - 4 (p div 4); note 36 + k plays
    // printed pad k + 1, for every note in both directions.
    for (int note = 0; note < 128; ++note) {
        const int pad = padForNote(note);
        ASSERT_EQ(13 + pad % 4 - 4 * (pad / 4), ((note - 36) % 16 + 16) % 16 + 1) << note;
        ASSERT_EQ(pad, (((note + 12) & 12) | (note & 3)) ^ 12) << note;
    }
    EXPECT_EQ(padForNote(36), 12);
    EXPECT_EQ(padForNote(39), 15);
    EXPECT_EQ(padForNote(40), 8);
    EXPECT_EQ(padForNote(51), 3);
    EXPECT_EQ(padForNote(52), 12);
    EXPECT_EQ(padForNote(20), 12);
}

TEST(MidiMapping, MessagesBecomeKernelEvents) {
    struct Case {
        std::uint8_t status, data1, data2;
        std::optional<Event> expected;
    };
    const Case cases[] = {
        {0x90, 36, 127, Event{Event::kTrigger, 12, 1}},
        {0x9F, 52, 127, Event{Event::kTrigger, 12, 1}}, // channel 16, the next octave
        {0x95, 37, 64, Event{Event::kTrigger, 13, 64.0f / 127}},
        {0x90, 36, 0, Event{Event::kRelease, 12, 0}},
        {0x80, 36, 64, Event{Event::kRelease, 12, 0}},
        {0xB0, 120, 0, Event{Event::kStopAll, 0, 0}},
        {0xB7, 123, 0, Event{Event::kStopAll, 0, 0}},
        {0xB0, 121, 0, std::nullopt},
        {0xC0, 36, 0, std::nullopt},
        {0xE0, 0, 64, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.status) << " " << std::dec << int(c.data1));
        const auto event = kernelEvent(makeMIDIEvent(0, c.status, c.data1, c.data2).MIDI);
        ASSERT_EQ(event.has_value(), c.expected.has_value());
        if (!event) continue;
        EXPECT_EQ(event->kind, c.expected->kind);
        EXPECT_EQ(event->pad, c.expected->pad);
        EXPECT_FLOAT_EQ(event->vel, c.expected->vel);
    }
}

TEST(RenderState, MidiEventsActFromFrameZeroWhateverTheirSampleOffset) {
    FakeHost host;
    auto note = makeMIDIEvent(200, 0x94, 36, 127);
    auto parameter = makeMIDIEvent(0, 0x90, 40, 127);
    parameter.head.eventType = AURenderEventType::Parameter; // not MIDI: ignored
    note.head.next = &parameter;
    EXPECT_EQ(onsets(host.render(512, &note)), (std::vector<Onset>{{0, 13}}));
}

// ---- Outputs

TEST(RenderState, UnusableOutputsGetSilenceAndNoStep) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> scratchFrames;
        std::uint32_t buffers;
    };
    const Case cases[] = {
        {"scratch smaller than the call", 511, 2}, {"no scratch", std::nullopt, 2}, {"one buffer", 4096, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host(c.scratchFrames.value_or(4096));
        if (!c.scratchFrames) host.state.scratch.reset();
        int announced = 0;
        host.state.setOnStep([&](RenderState::StepAnnouncement) { ++announced; });
        host.start();
        auto note = makeMIDIEvent(0, 0x90, 36, 127);

        std::vector<float> left(512, 777), right(512, 777);
        AudioBufferList list;
        list.mNumberBuffers = c.buffers;
        list.mBuffers[0] = {1, 99, left.data()};
        list.mBuffers[1] = {1, 99, right.data()};
        EXPECT_EQ(host.state.render(512, &list, &note, nullptr), noErr);
        EXPECT_EQ(left, std::vector<float>(512, 0.0f));
        EXPECT_EQ(right, std::vector<float>(512, c.buffers == 1 ? 777.0f : 0.0f));
        EXPECT_EQ(list.mBuffers[0].mDataByteSize, 99u);
        EXPECT_EQ(announced, 0);
    }
}

TEST(RenderState, BuffersWithoutStorageBorrowTheScratchChannels) {
    FakeHost host;
    std::vector<float> left(64, 777);
    AudioBufferList list;
    list.mNumberBuffers = 3;
    list.mBuffers[0] = {1, 0, left.data()};
    auto note = makeMIDIEvent(0, 0x90, 36, 127);
    host.state.render(64, &list, &note, nullptr);

    float* const scratchRight = host.state.scratch->channelData(1);
    EXPECT_EQ(list.mBuffers[0].mData, left.data());
    EXPECT_EQ(list.mBuffers[1].mData, scratchRight);
    EXPECT_EQ(list.mBuffers[2].mData, scratchRight); // past the scratch's channels: its last channel
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.mBuffers[i].mDataByteSize, 256u);
    EXPECT_EQ(left[0], 13.0f);
    EXPECT_EQ(scratchRight[0], 13.0f);
}

TEST(RenderState, SilenceClearsOnlyBuffersWithStorage) {
    std::vector<float> data(8, 5);
    AudioBufferList list;
    list.mNumberBuffers = 2;
    list.mBuffers[0] = {1, 32, data.data()};
    RenderState::silence(&list, 6);
    EXPECT_EQ(data, (std::vector<float>{0, 0, 0, 0, 0, 0, 5, 5}));
    EXPECT_EQ(list.mBuffers[1].mData, nullptr);
    EXPECT_EQ(list.mBuffers[0].mDataByteSize, 32u);
}

// ---- Host pattern

TEST(HostPattern, KeepsHitsInsideThePatternInOrderWithLevelsClamped) {
    const Hits hits = {{3, 1, 0.5f}, {4, 1, 1},    {-1, 2, 1},     {0, 16, 1},
                       {0, -1, 1},   {3, 0, 2.0f}, {1, 15, -0.5f}, {0, 7, static_cast<float>(kNaN)}};
    const HostPattern pattern(4, hits);
    EXPECT_EQ(pattern.count(), 4);
    EXPECT_EQ(pattern.at, (std::vector<int>{3, 3, 1, 0}));
    EXPECT_EQ(pattern.pad, (std::vector<int>{1, 0, 15, 7}));
    EXPECT_EQ(pattern.level, (std::vector<float>{0.5f, 1, 0, 0}));
    const auto third = pattern.hitsAt(3);
    EXPECT_EQ(std::vector<int>(third.begin(), third.end()), (std::vector<int>{0, 1}));
    EXPECT_TRUE(pattern.hitsAt(2).empty());
    for (int steps : {0, -5, 1})
        EXPECT_EQ(HostPattern(steps, hits).steps, 1);
}

// ---- Step clock

TEST(RenderState, ClockTempoDefaultsAndClamps) {
    struct Case {
        const char* name;
        bool blocks;
        double tempo;
        double sampleRate;
        std::uint32_t framesPerStep; // where step 1 starts
    };
    const Case cases[] = {
        {"no host blocks", false, 0, 48000, 6000},
        {"120", true, 120, 48000, 6000},
        {"500 clamps to 400", true, 500, 48000, 1800},
        {"10 clamps to 20", true, 10, 48000, 36000},
        {"0 clamps to 20", true, 0, 48000, 36000},
        {"NaN counts as absent", true, kNaN, 48000, 6000},
        {"infinity counts as absent", true, kInf, 48000, 6000},
        {"44.1 kHz", true, 120, 44100, 5512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host(40000, c.sampleRate);
        host.tempo = c.tempo;
        if (!c.blocks) {
            host.state.musicalContext = nullptr;
            host.state.transportState = nullptr;
        }
        std::vector<std::int64_t> announced;
        host.state.setOnStep([&](RenderState::StepAnnouncement at) { announced.push_back(at.step); });
        host.state.stageHostPattern(16, stepPerPad(16));
        host.start();
        // A standing first call plays step 0 at frame 0 and announces it.
        EXPECT_EQ(onsets(host.render(c.framesPerStep + 1)),
                  (std::vector<Onset>{{0, 1}, {c.framesPerStep, 2}}));
        EXPECT_EQ(announced, (std::vector<std::int64_t>{0, 1}));
    }
}

TEST(RenderState, MovingHostJumpsAfterATransitionCallAndFiresTheStepItLandsJustPast) {
    RollingHost host;
    EXPECT_TRUE(onsets(host.render(4096)).empty()); // the transport starts: no step
    EXPECT_TRUE(host.announced.empty());
    host.beat = 2.05;
    // Jump to 8.2: step 8 sounds from frame 0 unannounced; step 9 sounds 4800 frames on, announced.
    EXPECT_EQ(onsets(host.render(4096)), (std::vector<Onset>{{0, 9}}));
    EXPECT_EQ(onsets(host.render(4096)), (std::vector<Onset>{{704, 10}}));
    EXPECT_EQ(host.announced, (std::vector<std::int64_t>{9}));
}

TEST(RenderState, MovingHostLandingLaterInAStepSkipsThatStep) {
    RollingHost host;
    host.beat = 2.1;
    host.render(64);
    host.beat = 2.1;
    // Jump to 8.4: step 8 stays silent; step 9 is the first to sound, 3600 frames on (8.4 is a hair
    // above in binary, so the frame may come out one earlier).
    const auto heard = onsets(host.render(4096));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].value, 10);
    EXPECT_NEAR(heard[0].frame, 3600, 1);
}

// 375 frames are 1/16 step at 120 BPM: every position below is exact in binary.
TEST(RenderState, SteadyHostPlaysEveryStepOnceOnItsFrame) {
    RollingHost host;
    std::vector<Onset> heard;
    for (std::uint32_t call = 0; call < 400; ++call) {
        const auto found = onsets(host.render(375), call * 375);
        heard.insert(heard.end(), found.begin(), found.end());
    }
    // Call 0 is the transition; call 1 jumps to 1/16 and plays step 0 at once; step k sounds at 6000 k.
    std::vector<Onset> expected{{375, 1}};
    std::vector<std::int64_t> expectedSteps;
    for (std::uint32_t k = 1; k * 6000 < 400 * 375; ++k) {
        expected.push_back({k * 6000, static_cast<float>(k % 16 + 1)});
        expectedSteps.push_back(k);
    }
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(host.announced, expectedSteps);
}

// The host jumps to 8.5 (beat 2.125); the next call's host position differs from the clock's
// prediction by a quarter step, and the pull (weight 1/2) moves the start across step 9.
struct PullCase {
    const char* name;
    std::uint32_t firstCall; // frames of the jump call
    double nextBeat;         // what the host reports next
    std::vector<Onset> next; // what the next 6001 frames play
    std::vector<std::int64_t> announced;
};

void PrintTo(const PullCase& c, std::ostream* os) {
    *os << c.name;
}

class StepClockPull : public testing::TestWithParam<PullCase> {};

TEST_P(StepClockPull, PlaysEveryStepExactlyOnce) {
    const PullCase& c = GetParam();
    RollingHost host;
    host.render(64);
    host.beat = 2.125;
    host.render(c.firstCall);
    host.beat = c.nextBeat;
    EXPECT_EQ(onsets(host.render(6001)), c.next);
    EXPECT_EQ(host.announced, c.announced);
}

INSTANTIATE_TEST_SUITE_P(
    RenderState, StepClockPull,
    testing::Values(
        // Ends at 9.0625 after playing step 9; the host says 8.9375; the pull starts at 9.0: step 9
        // does not play again, step 10 plays 6000 frames on.
        PullCase{"back across a played step", 3375, 2.234375, {{6000, 11}}, {9, 10}},
        // Ends at 8.9375; the host says 9.1875; the pull starts at 9.0625: step 9, passed over, plays
        // at frame 0 (unannounced), step 10 at (10 - 9.0625) x 6000.
        PullCase{"forward past an unplayed step", 2625, 2.296875, {{0, 10}, {5625, 11}}, {10}}),
    [](const auto& info) { return info.index == 0 ? "BackAcrossAPlayedStep" : "ForwardPastAnUnplayedStep"; });

TEST(RenderState, HostLoopJumpsBackAndPlaysTheStartAgain) {
    RollingHost host(4);
    host.beat = 15;
    for (int call = 0; call < 70; ++call)
        host.render(375); // long enough to settle the pull weight
    ASSERT_GT(host.announced.back(), 63);

    // The loop: beat 16 back to 0. Step 0 (played before at 64) plays and is announced again.
    host.beat = 0;
    EXPECT_EQ(onsets(host.render(375)), (std::vector<Onset>{{0, 1}}));
    EXPECT_EQ(host.announced.back(), 0);
    // The jump restarted the pull: a quarter step off now counts half (start 0.1875), not 1/50.
    host.beat = (0.0625 + 0.25) / 4;
    EXPECT_EQ(onsets(host.render(6000)), (std::vector<Onset>{{4875, 2}}));
}

TEST(RenderState, OneStepPatternPlaysAtEveryStep) {
    FakeHost host;
    host.state.stageHostPattern(1, Hits{{0, 5, 1}});
    host.start();
    EXPECT_EQ(onsets(host.render(18001)), (std::vector<Onset>{{0, 6}, {6000, 6}, {12000, 6}, {18000, 6}}));
}

TEST(RenderState, PreRollStepsAreNegativeAndMapIntoThePattern) {
    RollingHost host(4);
    host.beat = -1 - 375.0 / 24000;
    host.render(375);
    EXPECT_EQ(onsets(host.render(12001)), (std::vector<Onset>{{0, 1}, {6000, 2}, {12000, 3}}));
    EXPECT_EQ(host.announced, (std::vector<std::int64_t>{-4, -3, -2}));
}

TEST(RenderState, HostPositionThatIsNoNumberCountsAsBeatZero) {
    for (double beat : {kNaN, kInf, -kInf, 1e300}) {
        SCOPED_TRACE(beat);
        RollingHost host;
        host.render(64);
        host.beat = beat;
        EXPECT_EQ(onsets(host.render(6001)), (std::vector<Onset>{{0, 1}, {6000, 2}}));
    }
}

TEST(RenderState, TransportStopPassesOneCallThenRunsFreeFromStepZero) {
    RollingHost host;
    host.beat = 4.5;
    host.render(64);
    host.render(64);
    host.moving = false;
    EXPECT_TRUE(onsets(host.render(3000)).empty());
    EXPECT_EQ(onsets(host.render(6001)), (std::vector<Onset>{{0, 1}, {6000, 2}}));
}

TEST(RenderState, RestartAnnouncesTheFirstStepEvenIfItWasTheLastOneAnnounced) {
    FakeHost host;
    std::vector<std::int64_t> announced;
    host.state.setOnStep([&](RenderState::StepAnnouncement at) { announced.push_back(at.step); });
    host.start();
    host.render(512);
    host.state.following = false;
    host.render(512);
    host.start();
    host.render(512);
    EXPECT_EQ(announced, (std::vector<std::int64_t>{0, 0}));
}

// A step is announced with the moment it is heard: the call's first frame's moment plus the step's
// frame at the rate (to the frame its position rounds to). The host's time stamp gives that moment;
// a call without one is heard as it runs.
TEST(RenderState, StepsAreAnnouncedWithTheMomentTheyAreHeard) {
    const auto now = [] { return hostTimeInSeconds(hostTimeNow()); };
    constexpr double kSlack = 1.0 / 48000 + 1e-6; // a frame, and host time's rounding
    for (const bool stamped : {true, false}) {
        SCOPED_TRACE(stamped ? "stamped calls" : "unstamped calls");
        FakeHost host; // standing at 120 BPM: step k at frame 6000 k
        std::vector<RenderState::StepAnnouncement> heard;
        host.state.setOnStep([&heard](RenderState::StepAnnouncement step) { heard.push_back(step); });
        host.start();
        if (stamped) host.heardAt = 1000;
        for (std::uint32_t call = 0; call < 20; ++call) {
            const std::size_t before = heard.size();
            const double callStart = stamped ? *host.heardAt : now();
            host.render(4096);
            const double callEnd = stamped ? callStart : now();
            for (std::size_t i = before; i < heard.size(); ++i) {
                SCOPED_TRACE(heard[i].step);
                const double offset = (double(heard[i].step) * 6000 - call * 4096.0) / 48000;
                EXPECT_GE(heard[i].heardAt, callStart + offset - kSlack);
                EXPECT_LE(heard[i].heardAt, callEnd + offset + kSlack);
            }
        }
        EXPECT_EQ(heard.size(), 14u); // steps 0 to 13 in 81920 frames
    }
}

// Each step is announced with how long a step lasts at the rate and tempo the clock ran at: the
// sixteenth that plays, with the host's tempo clamped and an unusable one counted as 120 BPM.
TEST(RenderState, StepsAreAnnouncedWithTheLengthOfTheStepThatPlays) {
    const struct {
        double rate, tempo;
        bool moving;
        double seconds;
    } cases[] = {
        {48000, 120, false, 0.125}, {44100, 130, false, 15.0 / 130}, {96000, 108, true, 15.0 / 108},
        {48000, 500, true, 0.0375}, {48000, 10, false, 0.75},        {48000, kNaN, false, 0.125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.tempo << " BPM");
        FakeHost host(40000, c.rate);
        host.tempo = c.tempo;
        std::vector<RenderState::StepAnnouncement> heard;
        host.state.setOnStep([&heard](RenderState::StepAnnouncement step) { heard.push_back(step); });
        host.start();
        host.moving = c.moving;
        for (int call = 0; call < 20; ++call)
            host.render(4000);
        ASSERT_FALSE(heard.empty());
        for (const RenderState::StepAnnouncement& step : heard)
            EXPECT_DOUBLE_EQ(step.stepSeconds, c.seconds) << "step " << step.step;
    }
}

TEST(RenderState, NotFollowingPlaysNoStepAndOnlyTheVoices) {
    FakeHost host;
    host.state.stageHostPattern(1, Hits{{0, 5, 1}});
    auto note = makeMIDIEvent(0, 0x90, 36, 127);
    EXPECT_EQ(onsets(host.render(20000, &note)), (std::vector<Onset>{{0, 13}}));
}

TEST(RenderState, OnlyTheNewestStagedPatternIsTakenOverAndABusyLockDelaysIt) {
    FakeHost host;
    host.state.stageHostPattern(1, Hits{{0, 0, 1}});
    host.state.stageHostPattern(1, Hits{{0, 1, 1}});
    host.start();
    EXPECT_EQ(onsets(host.render(6000)), (std::vector<Onset>{{0, 2}}));

    host.state.stageHostPattern(1, Hits{{0, 2, 1}});
    host.state.stagedLock().lock();
    EXPECT_EQ(onsets(host.render(6000)), (std::vector<Onset>{{0, 2}})); // still the old pattern
    host.state.stagedLock().unlock();
    EXPECT_EQ(onsets(host.render(6000)), (std::vector<Onset>{{0, 3}}));
}

// A producer in the middle of its append holds the kernel's lock; the render thread's own events
// never wait for it, and the producer's trigger waits for a later call.
TEST(RenderState, MidiAndPatternHitsSoundWhileAProducerHoldsTheKernelLock) {
    RollingHost host;
    host.render(375); // the transport starts
    host.state.kernel.enqueue(test::trigger(15));
    host.state.kernel.pendingLock().lock();
    auto note = makeMIDIEvent(0, 0x90, 44, 127); // pad 4, impulse 5
    // The jump to 1/16 plays step 0 (pad 0) at frame 0 with the note; step 1 follows 5625 frames on.
    EXPECT_EQ(onsets(host.render(6000, &note)), (std::vector<Onset>{{0, 1 + 5}, {5625, 2}}));
    host.state.kernel.pendingLock().unlock();
    EXPECT_EQ(onsets(host.render(375)), (std::vector<Onset>{{0, 16}}));
}

TEST(RenderState, RejectsASampleRateThatIsNotPositive) {
    RenderState state;
    EXPECT_FALSE(state.setSampleRate(0));
    EXPECT_FALSE(state.setSampleRate(kNaN));
    EXPECT_EQ(state.sampleRate(), 48000);
    EXPECT_TRUE(state.setSampleRate(44100));
    EXPECT_EQ(state.kernel.renderRate(), 44100);
}

TEST(RenderState, RenderAllocatesNothingAfterWarmUp) {
    FakeHost host(4096);
    SpscRing<RenderState::StepAnnouncement, 256> steps;
    host.state.setOnStep([&steps](RenderState::StepAnnouncement step) { steps.push(step); });
    host.state.stageHostPattern(16, stepPerPad(16));
    const AudioTimeStamp stamp{.mHostTime = 1'000'000'000, .mFlags = kAudioTimeStampHostTimeValid};
    host.start();
    host.moving = true;
    host.tempo = 400;

    auto note = makeMIDIEvent(0, 0x90, 40, 100);
    auto stop = makeMIDIEvent(0, 0xB0, 123, 0);
    note.head.next = &stop;
    AudioBufferList list;
    std::size_t allocations = 0;
    for (int call = 0; call < 600; ++call) {
        if (call % 100 == 50) host.state.stageHostPattern(16, stepPerPad(call % 16 + 1));
        if (call == 300) host.moving = false;
        const std::uint32_t n = 64 + (call * 37) % 4000;
        list.mNumberBuffers = 2;
        list.mBuffers[0] = {1, 0, nullptr};
        list.mBuffers[1] = {1, 0, nullptr};
        test::AllocationScope scope;
        host.state.render(n, &list, call % 3 == 0 ? &note : nullptr, call % 2 == 0 ? &stamp : nullptr);
        allocations += scope.allocations();
        host.beat += n * host.tempo / 60 / 48000;
    }
    EXPECT_EQ(allocations, 0u);
    int popped = 0;
    while (steps.pop())
        ++popped;
    EXPECT_GT(popped, 0);
}

} // namespace
} // namespace q27
