// Steps announced on a real render thread reach the sixteenth handler on the main thread, in order,
// each with the moment it is heard and the length of a step, and the render thread allocates nothing
// for them.
#include "Q27AU/model/AUPadBackend.h"
#include "Q27AU/tape/TapeCore.h"

#include "Q27AU/engine/Q27AudioUnit.h"
#include "tests/engine/KitContainer.h"
#include "tests/engine/Q27AudioUnitFixture.h"
#include "tests/realtime/RealtimeFixtures.h"
#include "tests/support/AllocationCounter.h"

#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace q27;
using namespace q27::test;

TEST(AUPadBackendThreadsTest, StepsArriveOnTheMainThreadInOrder) {
    KitContainer noCompanionKit(false);
    ManualScheduler main;
    ScopedMainScheduler scoped(main);
    const auto unit = makeUnit();
    unit->install(tableOf({{0, dcBuffer(64)}}));
    unit->setMusicalContextBlock([](double* tempo, double*, std::int64_t*, double*, std::int64_t*, double*) {
        if (tempo) *tempo = 400; // a step every 1800 frames
        return true;
    });
    ASSERT_EQ(unit->allocateRenderResources(), noErr);

    TapeCore idleTape{240, false};
    AUPadBackend backend(unit, idleTape);
    std::vector<std::int64_t> steps;
    std::vector<double> heard;
    std::vector<double> lengths;
    bool allOnMain = true;
    const auto mainThread = std::this_thread::get_id();
    backend.setOnSixteenth([&](std::int64_t step, double heardAt, double stepSeconds) {
        steps.push_back(step);
        heard.push_back(heardAt);
        lengths.push_back(stepSeconds);
        allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
    });
    const std::vector<HostPattern::Hit> hits{{0, 0, 1}, {4, 0, 1}};
    backend.stagePattern(16, hits);
    backend.startFollow();

    const AUInternalRenderBlock& render = unit->renderBlock();
    constexpr std::uint64_t kFirstHeard = 1'000'000'000'000;
    std::atomic<bool> done{false};
    std::size_t allocations = 0;
    std::thread renderThread([&] {
        std::vector<float> left(256), right(256);
        AudioBufferList list{.mNumberBuffers = 2};
        list.mBuffers[0] = {1, 256 * sizeof(float), left.data()};
        list.mBuffers[1] = {1, 256 * sizeof(float), right.data()};
        // Call k is heard 256 k frames after the first, which is heard at host time 1000 s.
        AudioTimeStamp stamp{.mHostTime = kFirstHeard, .mFlags = kAudioTimeStampHostTimeValid};
        render(nullptr, &stamp, 256, 0, &list, nullptr, nullptr); // warm-up: takes the staged pattern
        AllocationScope scope;
        for (int call = 1; call <= 400; ++call) {
            stamp.mHostTime = hostTimeAfter(kFirstHeard, call * 256 / 48000.0);
            render(nullptr, &stamp, 256, 0, &list, nullptr, nullptr);
            if (call % 8 == 0) std::this_thread::yield();
        }
        allocations = scope.allocations();
        done = true;
    });
    while (!done)
        main.advance(0.005);
    renderThread.join();
    main.advance(0.005);

    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(allOnMain);
    ASSERT_GE(steps.size(), 50u); // 401 × 256 frames ≈ 57 steps
    for (std::size_t i = 0; i < steps.size(); ++i) {
        ASSERT_EQ(steps[i], static_cast<std::int64_t>(i));
        // To the frame the step's position rounds to, and host time's rounding.
        ASSERT_NEAR(heard[i], 1000 + double(i) * 1800 / 48000, 1.0 / 48000 + 1e-6) << "step " << i;
        ASSERT_DOUBLE_EQ(lengths[i], 1800.0 / 48000) << "step " << i;
    }

    backend.stopFollow();
    main.advance(0.005);
    EXPECT_EQ(main.waiting(), 0u); // no drain keeps running once the clock is not followed
}
