// The render contract as debug builds check it: the thread roles the realtime headers state, and
// every rendered block holding numbers only.
#include "Q27AU/engine/realtime/RenderState.h"
#include "tests/realtime/RealtimeFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace q27 {
namespace {

using test::FakeHost;
using test::renderKernel;
using test::trigger;

// Joins before returning, so the action may capture locals by reference and has finished when the
// caller goes on.
void onAnotherThread(const std::function<void()>& act) {
    std::thread(act).join();
}

class RenderContract : public testing::Test {
protected:
    // Skipping here also skips the test body, which would otherwise wait for deaths that cannot
    // happen without the checks.
    void SetUp() override {
#ifdef NDEBUG
        GTEST_SKIP() << "the checks are compiled into debug builds only";
#endif
        // In this style the death test's child process runs the test binary afresh instead of
        // carrying on from a fork, which is unreliable once threads exist.
        GTEST_FLAG_SET(death_test_style, "threadsafe"); // the breaches below start threads
    }
};

TEST_F(RenderContract, BreachesOfTheThreadRolesStopADebugBuild) {
    struct Breach {
        const char* name;
        std::function<void()> act;
        // Matched as a pattern against the error output of the dying process, so a death for some
        // other reason does not pass.
        const char* says;
    };
    const Breach breaches[] = {
        {"a render-thread event from a second thread",
         [] {
             PadSamplerKernel kernel;
             // This call makes the current thread the render thread; the enqueue from the second
             // thread then breaks the rule.
             renderKernel(kernel, 8);
             onAnotherThread([&] { kernel.enqueueOnRenderThread(trigger(0)); });
         },
         "render thread only"},
        {"a render call inside another",
         [] {
             FakeHost host;
             // The handler runs inside the render call: after start, the first call of a standing
             // host announces step 0, and the handler then renders again on the same host.
             host.state.setOnStep([&](RenderState::StepAnnouncement) { host.render(8); });
             host.start();
             host.render(64);
         },
         "render calls never overlap"},
        {"a pattern staged off the main thread",
         [] {
             RenderState state;
             onAnotherThread([&] { state.stageHostPattern(1, {}); });
         },
         "main thread only"},
        {"a step handler installed off the main thread",
         [] {
             RenderState state;
             onAnotherThread([&] { state.setOnStep(nullptr); });
         },
         "main thread only"},
        {"a blocking append from inside a render call",
         [] {
             FakeHost host;
             host.state.setOnStep(
                 [&](RenderState::StepAnnouncement) { host.state.kernel.enqueue(trigger(0)); });
             host.start();
             host.render(64);
         },
         "never from inside a render call"},
        {"a table installed from inside a render call",
         [] {
             FakeHost host;
             host.state.setOnStep(
                 [&](RenderState::StepAnnouncement) { host.state.kernel.setTable(nullptr); });
             host.start();
             host.render(64);
         },
         "never from inside a render call"},
    };
    for (const Breach& breach : breaches) {
        SCOPED_TRACE(breach.name);
        // The action runs in a child process, so one breach does not end the loop. An action that
        // returns normally fails the expectation.
        EXPECT_DEATH(breach.act(), breach.says);
    }
}

TEST_F(RenderContract, ABlockWithASampleThatIsNotANumberStopsADebugBuild) {
    // Infinity is included because a check for NaN alone would let it through.
    for (const float sample :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(sample);
        PadSamplerKernel kernel;
        kernel.setTable(test::tableOf({{0, test::monoBuffer({0, sample, 0})}}));
        // Installing the table and queuing the hit must both survive the bad sample; only the
        // render that reads it may die.
        kernel.enqueue(trigger(0));
        EXPECT_DEATH(renderKernel(kernel, 4), "rendered samples are numbers");
    }
}

// A host with several process threads renders a plug-in on whichever is free, one call at a time; the
// render-thread events of a call (its MIDI, its steps' hits) come from the thread that makes it.
TEST_F(RenderContract, EachRenderCallMayComeFromAnotherThread) {
    FakeHost host;
    const AURenderEvent bottomLeftPad = makeMIDIEvent(0, 0x90, 36, 127); // pad 12: an impulse of 13
    host.start();
    host.moving = true;
    // With a pattern one step long, every step number maps to step 0, so the hit repeats at each
    // step.
    host.state.stageHostPattern(1, std::vector<HostPattern::Hit>{{0, 3, 1}}); // pad 3 (4) on every step
    // Both impulses land on frame 0 and add up to one sample of 17, so a lost note or step changes
    // the value.
    const std::vector<test::Onset> noteAndStep{{0, 13 + 4}};
    for (int call = 0; call < 6; ++call) {
        SCOPED_TRACE(call);
        std::vector<float> heard;
        const auto render = [&] { heard = host.render(6000, &bottomLeftPad); }; // a step is 6000 frames
        // Alternating threads makes each call come from a different thread than the one before.
        if (call % 2 == 0)
            onAnotherThread(render);
        else
            render();
        // Call 0 is where the transport starts, and no step plays in it. Each later call begins
        // exactly on a step, since 6000 frames at 120 BPM advance the beat by 0.25.
        if (call > 0) {
            EXPECT_EQ(test::onsets(heard), noteAndStep);
        }
    }
    host.state.kernel.enqueue(trigger(3));
    // The step at the start of this call also plays pad 3, yet the expected height is 4 rather
    // than 8: two hits of the same pad on one frame do not add up.
    EXPECT_EQ(test::onsets(host.render(64)), (std::vector<test::Onset>{{0, 4}}));
    // Moves the render role to a thread that has already ended. The test thread rendered the call
    // before this one, but that no longer entitles it to enqueue as the render thread.
    onAnotherThread([&] { host.render(64); });
    EXPECT_DEATH(host.state.kernel.enqueueOnRenderThread(trigger(2)), "render thread only")
        << "the render thread is the latest call's";
}

} // namespace
} // namespace q27
