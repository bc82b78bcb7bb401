/*
 * Checks the pad backend mostly by the sound the audio unit renders after a call, using buffers of
 * ones so that a sample's value is the level of the hits playing. A call takes effect in the next
 * render, so the tests render before they look at the output. The remaining tests watch the unit's
 * hooks and flags, and the backend's behaviour once the unit has been destroyed.
 */
#include "Q27AU/model/AUPadBackend.h"
#include "Q27AU/tape/TapeCore.h"

#include "Q27AU/engine/Q27AudioUnit.h"
#include "Q27AU/model/PadSlot.h"
#include "tests/engine/KitContainer.h"
#include "tests/engine/Q27AudioUnitFixture.h"
#include "tests/realtime/RealtimeFixtures.h"

#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace q27;
using namespace q27::test;

namespace {

// An allocated unit whose pad 0 plays a buffer of ones, so the output shows each hit's level.
class AUPadBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        unit->install(tableOf({{0, dcBuffer(1000)}}));
        ASSERT_EQ(unit->allocateRenderResources(), noErr);
    }
    void TearDown() override {
        // One test destroys the unit itself, so it may already be null here.
        if (unit) unit->deallocateRenderResources();
    }

    KitContainer noCompanionKit{false};
    // The order of these members matters: they are built downwards and destroyed upwards, so the
    // manual scheduler is in place before the unit and the backend are made, and outlives both.
    ManualScheduler main;
    ScopedMainScheduler scoped{main};
    std::shared_ptr<Q27AudioUnit> unit = makeUnit();
    TapeCore idleTape{240, false};
    AUPadBackend backend{unit, idleTape};
};

} // namespace

TEST_F(AUPadBackendTest, ATouchPlaysAtVelocityTimesVolumeLimitedToOne) {
    struct Case {
        float volume;
        float velocity;
        float level;
    };
    // 1.4 x 1 is cut to 1, and 0.6 x 0.5 gives 0.3. A negative factor on either side, or a volume
    // that is not a number, gives silence.
    for (const Case c : {Case{1.4f, 1, 1}, Case{0.6f, 0.5f, 0.3f}, Case{1, -0.5f, 0}, Case{-1, 0.5f, 0},
                         Case{std::nanf(""), 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.velocity << " x " << c.volume);
        PadSlot pad(0, 0);
        pad.setVolume(c.volume);
        backend.trigger(pad, c.velocity);
        // The previous case's 1000 frames are still playing after 64, so an exact level from frame
        // 0 also shows that a new hit replaces the old one on its pad.
        const auto left = renderLeft(*unit, 64);
        EXPECT_NEAR(left[0], c.level, 1e-6);
        EXPECT_NEAR(left[63], c.level, 1e-6);
    }
}

TEST_F(AUPadBackendTest, ReleaseAndStopAllReachTheKernel) {
    unit->install(tableOf({{0, dcBuffer(48000, {.gate = true})}, {1, dcBuffer(48000)}}));
    PadSlot gated(0, 0), plain(0, 1);
    backend.trigger(gated, 1);
    backend.trigger(plain, 1);
    EXPECT_EQ(renderLeft(*unit, 64)[0], 2);
    backend.release(0); // only a gate pad fades on release (4 ms)
    // 480 frames are 10 ms at 48 kHz, longer than the fade, so the last sample holds the plain pad
    // alone.
    EXPECT_EQ(renderLeft(*unit, 480).back(), 1);
    backend.stopAll();
    EXPECT_EQ(renderLeft(*unit, 480).back(), 0);
}

TEST_F(AUPadBackendTest, StartStopStartBeforeAnyRenderStartsTheClockAtStepZero) {
    const std::vector<HostPattern::Hit> hits{{0, 0, 0.8f}};
    unit->install(tableOf({{0, dcBuffer(64)}}));
    backend.stagePattern(16, hits);

    // Run the clock past step 5 (a step is 6000 frames at 120 BPM), then stop.
    backend.startFollow();
    // 8 x 4096 is 32768 frames, a little under five and a half steps.
    for (int call = 0; call < 8; ++call)
        renderLeft(*unit, 4096);
    backend.stopFollow();
    // Lets the unit render once with the clock stopped, before the quick start, stop and start
    // that follow without a render.
    renderLeft(*unit, 256);

    backend.startFollow();
    backend.stopFollow();
    EXPECT_TRUE(unit->state().restart.load()); // stopping keeps a restart nobody has taken yet
    EXPECT_FALSE(unit->state().following.load());
    backend.startFollow();
    const auto left = renderLeft(*unit, 256);
    EXPECT_NEAR(left[0], 0.8f, 1e-6); // step 0 again, from frame 0
}

TEST_F(AUPadBackendTest, FollowAndEffectsReachTheUnitsHooksWhenSet) {
    std::vector<bool> follows;
    std::vector<float> fx;
    unit->onFollow = [&](bool following) { follows.push_back(following); };
    unit->onFX = [&](float filter, float delay, float reverb, float crush, float comp) {
        fx = {filter, delay, reverb, crush, comp};
    };
    backend.startFollow();
    backend.stopFollow();
    backend.setFX(0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
    EXPECT_EQ(follows, (std::vector<bool>{true, false}));
    EXPECT_EQ(fx, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));
}

TEST_F(AUPadBackendTest, OnceTheUnitIsGoneNothingHappensAndTheTapeIsStillThere) {
    TapeCore& tape = backend.tape();
    EXPECT_EQ(tape.cap(), 0); // idle: no audio storage
    // Expires only if the backend holds no owning pointer to the unit.
    const std::weak_ptr<Q27AudioUnit> weak = unit;
    unit->deallocateRenderResources();
    unit.reset();
    ASSERT_TRUE(weak.expired());

    PadSlot pad(0, 0);
    const std::vector<HostPattern::Hit> hits{{0, 0, 1}};
    backend.trigger(pad, 1);
    backend.release(0);
    backend.stopAll();
    backend.startFollow();
    backend.stopFollow();
    backend.stagePattern(16, hits);
    backend.setFX(1, 1, 1, 1, 1);
    backend.setMasterVolume(0.5f);
    backend.setBanks({});
    backend.setOnSixteenth([](std::int64_t, double, double) {});
    EXPECT_TRUE(backend.onSixteenth()); // stored all the same
    EXPECT_EQ(&backend.tape(), &tape);
    EXPECT_EQ(main.waiting(), 0u); // nothing scheduled for a unit that is gone
}
