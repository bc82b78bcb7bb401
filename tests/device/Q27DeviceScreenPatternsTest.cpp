// Pattern playback on a fake backend: the chain of slots, what is staged, and following the unit's
// step numbers.
#include "Q27AU/device/PatternChain.h"
#include "tests/device/DeviceScreenFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace q27;
using namespace q27::test;

namespace {

// A hit without a velocity plays at full level: with the pad's volume at 1 it is staged as 1 in
// the lists below.
PatternEvent hit(std::int64_t step, std::int64_t pad, std::optional<float> velocity = std::nullopt) {
    return PatternEvent{step, pad, velocity, std::nullopt};
}

} // namespace

// A step number from the unit is located in the chain, which then decides the lit slot, the step
// inside it, the start date and whether a pin survives.
TEST_F(DeviceScreenTest, ChainFollowsTheUnitsStepCount) {
    // Link on, slots 1 (2 bars) and 3 (1 bar) filled: a chain of 32 + 16 steps.
    PatternStore& store = model->patternStore();
    store.setPattern("0_1", {hit(0, 12)});
    store.setPatternBars("0_1", 2);
    store.setPattern("0_3", {hit(4, 12)});
    store.setPatternBars("0_3", 1);
    loaded(12);
    const auto screen = makeScreen();
    screen->startPattern();
    EXPECT_EQ(backend.stagedSteps, 48);
    // Staged steps count from the chain's start: step 4 of slot 3 comes after the 32 steps of slot
    // 1, so it is staged at 36.
    EXPECT_EQ(backend.staged, (std::vector<HostPattern::Hit>{{0, 12, 1}, {36, 12, 1}}));

    // The unit's number runs on without wrapping, so it is taken modulo 48: 40 is 8 steps into
    // slot 3, 48 is the start again, -1 is the chain's last step (47, step 15 of slot 3), and
    // 96005 leaves 5.
    const struct {
        std::int64_t n;
        std::int64_t slot, step;
    } cases[] = {{40, 3, 8}, {48, 1, 0}, {-1, 3, 15}, {31, 1, 31}, {32, 3, 0}, {96 * 1000 + 5, 1, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        // Pinned anew in each case because a change of slot drops the pin. The table alternates
        // between slots 3 and 1, so the pin goes each time.
        screen->setPinnedBar(1);
        // A full second apart, so the new start date can't be mistaken for the one before.
        clock += 1;
        const double before = screen->stepStartDate();
        const std::int64_t litBefore = store.currentSlot(0);
        // Cleared only now, so that the list holds just what this one step sends.
        backend.calls.clear();
        const double heard = clock - 0.02; // the step sounded before its announcement got here
        screen->followSixteenth(c.n, heard, stepAt120);
        EXPECT_EQ(store.currentSlot(0), c.slot);
        EXPECT_EQ(screen->currentStep(), c.step);
        // The start date moves at step 0 of whichever slot plays, so at 32 (slot 3) as well as at
        // 48 (slot 1), and it takes the time the step was heard, not the time it was announced.
        EXPECT_EQ(screen->stepStartDate(), c.step == 0 ? heard : before);
        EXPECT_EQ(screen->pinnedBar(), litBefore == c.slot ? std::optional<std::int64_t>(1) : std::nullopt);
        EXPECT_EQ(backend.calls, QStringList{"stage 48"}); // restaged at every sixteenth
    }
}

TEST_F(DeviceScreenTest, WhatTheChainStages) {
    PatternStore& store = model->patternStore();
    // Slots are chained by number, not in the order they were filled: step 2 of slot 5 follows the
    // 16 steps of slot 0 and is staged at 18, and the empty lit slot 7 adds nothing. Level is
    // velocity times pad volume: 0.5 × 0.8 = 0.4, and a hit without velocity on a pad at 1.3 stays
    // above 1.
    const struct {
        const char* name;
        bool linked;
        std::vector<std::pair<std::string, std::vector<PatternEvent>>> filled;
        std::int64_t lit;
        int steps;
        std::vector<HostPattern::Hit> hits;
    } cases[] = {
        {"linked, nothing filled: the lit slot", true, {}, 2, 16, {}},
        {"link off: the lit slot alone",
         false,
         {{"0_0", {hit(1, 0)}}, {"0_2", {hit(3, 1)}}},
         2,
         16,
         {{3, 1, 0.8f}}},
        {"linked: filled slots in order",
         true,
         {{"0_5", {hit(2, 1)}}, {"0_0", {hit(1, 0)}}},
         7,
         32,
         {{1, 0, 1}, {18, 1, 0.8f}}},
        {"velocity × volume, unclamped",
         false,
         {{"0_0", {hit(0, 1, 0.5f), hit(1, 2)}}},
         0,
         16,
         {{0, 1, 0.4f}, {1, 2, 1.3f}}},
        {"filters",
         false,
         {{"0_0", {hit(5, 3), hit(16, 0), hit(-1, 0), hit(2, 16), hit(2, -1), hit(15, 0)}}},
         0,
         16,
         {{15, 0, 1}}}, // pad 3 has no sample; 16 lies past the one bar
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The store outlives the cases while the screen is made anew, so all eight slots are
        // emptied and set back to one bar; a slot left filled would lengthen the next linked
        // chain.
        for (std::int64_t slot = 0; slot < 8; ++slot) {
            store.removePattern(PatternStore::slotKey(0, slot));
            store.setPatternBars(PatternStore::slotKey(0, slot), 1);
        }
        for (const auto& [key, events] : c.filled)
            store.setPattern(key, events);
        store.setLinked(c.linked, 0);
        store.setCurrentSlot(c.lit, 0);
        // Pads 0, 1 and 2 get samples and different volumes. Pad 3 must stay without one, since
        // the filter case expects its hit to be dropped.
        loaded(0);
        loaded(1, 0.8f);
        loaded(2, 1.3f);
        const auto screen = makeScreen();
        screen->pushPatternToAudioUnit();
        EXPECT_EQ(backend.stagedSteps, c.steps);
        EXPECT_EQ(backend.staged, c.hits);
    }
}

// REC armed, pad 13 starts the take and pad 14 follows on every beat: every hit lands in the slot that
// plays, which with LINK lit is where the chain starts (lit as playback starts), and with LINK off the
// lit slot. No slot but that one changes.
TEST_F(DeviceScreenTest, ATakeStaysInTheSlotThatPlays) {
    PatternStore& store = model->patternStore();
    const struct {
        const char* name;
        bool linked;
        std::vector<std::int64_t> filled;
        std::int64_t lit;
        std::int64_t take;
    } cases[] = {
        {"linked, an empty slot lit and another filled", true, {0}, 1, 0},
        {"linked, a filled slot lit after the chain's first", true, {2, 5}, 5, 2},
        {"link off: the lit slot alone", false, {0}, 1, 1},
    };
    // It shares step 8 with the take but sits on another pad, so the take must add its own hit
    // there without replacing this one.
    const PatternEvent held = hit(8, 15);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::int64_t slot = 0; slot < 8; ++slot) {
            store.removePattern(PatternStore::slotKey(0, slot));
            store.setPatternBars(PatternStore::slotKey(0, slot), 1);
        }
        for (const std::int64_t slot : c.filled)
            store.setPattern(PatternStore::slotKey(0, slot), {held});
        store.setLinked(c.linked, 0);
        store.setCurrentSlot(c.lit, 0);
        loaded(0);
        loaded(1);
        loaded(15);
        const auto screen = makeScreen();
        screen->recButtonTapped();
        // Index 0 is the pad called 13 above, and index 1 is pad 14. This press starts playback
        // and is itself stored on step 0.
        screen->padPressed(pad(0), 1);
        EXPECT_EQ(store.currentSlot(0), c.take) << "lit as playback starts";
        const double start = clock;
        // Stops at 12, inside the first 16 steps, so the chain of slots 2 and 5 has not yet moved
        // on to slot 5.
        for (std::int64_t n = 0; n <= 12; ++n) {
            // The clock stands exactly on the step, so a press is zero seconds into it and can't
            // be rounded to a neighbour.
            clock = start + double(n) * stepAt120;
            screen->followSixteenth(n, clock, stepAt120);
            // Step 0 is left out because the press that started the take has already put a hit
            // there.
            if (n > 0 && n % 4 == 0) screen->padPressed(pad(1), 1);
        }

        for (std::int64_t slot = 0; slot < 8; ++slot) {
            SCOPED_TRACE(slot);
            std::vector<PatternEvent> expected;
            // The order matters in the comparison: a hit that was there before comes first, then
            // the take's in the order they were played.
            if (std::find(c.filled.begin(), c.filled.end(), slot) != c.filled.end()) expected.push_back(held);
            if (slot == c.take)
                expected.insert(expected.end(), {hit(0, 0), hit(4, 1), hit(8, 1), hit(12, 1)});
            EXPECT_EQ(store.events(0, slot), expected);
        }
        screen->stopPattern();
    }
}

TEST_F(DeviceScreenTest, StopEndsEverythingAndLateStepsChangeNothing) {
    const auto screen = makeScreen();
    // Marked by hand in all banks, so the stop has to clear pads that this screen never triggered.
    for (const auto& bank : model->banks())
        for (PadSlot* p : bank)
            p->setIsPlaying(true);
    // Play and then REC make it a recording run, so one stop has to end both.
    screen->playButtonTapped();
    screen->recButtonTapped();
    screen->followSixteenth(5, clock, stepAt120);
    backend.calls.clear();

    screen->playButtonTapped();
    // Both calls and their order are compared; a staging call during the stop would fail here too.
    EXPECT_EQ(backend.calls, (QStringList{"stopFollow", "stopAll"}));
    EXPECT_EQ(screen->transport(), Q27DeviceScreen::Transport::idle);
    for (const auto& bank : model->banks())
        for (const PadSlot* p : bank)
            EXPECT_FALSE(p->isPlaying());

    // A step can still arrive after the stop. It must neither move the shown step from 5 nor
    // restage, which would add a third call.
    screen->followSixteenth(9, clock, stepAt120);
    EXPECT_EQ(screen->currentStep(), 5);
    EXPECT_EQ(backend.calls.size(), 2);
}

TEST_F(DeviceScreenTest, StepsArriveThroughTheInstalledHandlerUntilTheScreenGoes) {
    auto screen = makeScreen();
    screen->onAppearSetup();
    // Setup sends the stored FX values once, before any knob is touched.
    EXPECT_EQ(backend.callsOf("fx"), QStringList{"fx 0.5 0 0 0 0"});
    ASSERT_TRUE(backend.handler);
    screen->startPattern();
    backend.handler(7, clock, stepAt120);
    EXPECT_EQ(screen->currentStep(), 7);

    // The copy outlives the screen, so clearing the backend's own handler isn't enough: the call
    // through the copy must notice by itself that the screen is gone. No expectation follows it;
    // touching the destroyed screen would be the failure.
    const auto handler = backend.handler; // as a drain already under way would hold it
    screen.reset();
    EXPECT_FALSE(backend.handler);
    handler(8, clock, stepAt120); // finds no screen
}

// The lengths add up to 48. A plain remainder is negative for negative numbers in C++, so it has
// to be brought back into range: -49 becomes 47, step 15 of the second slot. INT64_MIN leaves -32,
// which becomes 16, and INT64_MAX leaves 31, both inside the first slot.
TEST(PatternChainTest, LocateWrapsEveryStepNumber) {
    const std::vector<std::int64_t> lengths{32, 16};
    const struct {
        std::int64_t n;
        std::size_t index;
        std::int64_t step;
    } cases[] = {{0, 0, 0}, {47, 1, 15}, {-48, 0, 0}, {-49, 1, 15}, {INT64_MIN, 0, 16}, {INT64_MAX, 0, 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const ChainPosition at = locate(c.n, lengths);
        EXPECT_EQ(at.index, c.index);
        EXPECT_EQ(at.step, c.step);
    }
    EXPECT_EQ(locate(5, std::vector<std::int64_t>{1}).step, 0); // shorter than two steps: one step long
}
