// The screen follows steps that a real unit announces on its render thread, and a screen that goes
// while the unit keeps rendering is never reached.
#include "Q27AU/model/AUPadBackend.h"
#include "Q27AU/tape/TapeCore.h"
#include "tests/device/DeviceScreenFixture.h"
#include "tests/engine/Q27AudioUnitFixture.h"
#include "tests/realtime/RealtimeFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace q27;
using namespace q27::test;

using DeviceScreenThreads = DeviceScreenTest;

TEST_F(DeviceScreenThreads, FollowsStepsFromTheRenderThread) {
    const auto unit = makeUnit();
    unit->install(tableOf({{12, dcBuffer(64)}}));
    unit->setMusicalContextBlock([](double* tempo, double*, std::int64_t*, double*, std::int64_t*, double*) {
        if (tempo) *tempo = 400; // a step every 1800 frames
        return true;
    });
    ASSERT_EQ(unit->allocateRenderResources(), noErr);
    TapeCore idleTape{240, false};
    AUPadBackend audio(unit, idleTape);
    auto screen = std::make_unique<Q27DeviceScreen>(*model, audio, true, defaults);
    screen->onAppearSetup();
    model->patternStore().setPatternBars("0_0", 1);
    screen->startPattern();

    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::thread renderThread([&] {
        while (!stop) {
            renderLeft(*unit, 256);
            ++calls;
            std::this_thread::yield();
        }
    });
    // Steps reach the screen on this thread; it maps them into the one-bar slot.
    // Bounded by time, not by rounds: a loaded machine renders slowly while the rounds fly by.
    std::int64_t highest = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && (calls < 200 || highest < 10)) {
        main.advance(0.005);
        highest = std::max(highest, screen->currentStep());
        std::this_thread::yield();
    }
    EXPECT_GE(highest, 10);
    EXPECT_LT(screen->currentStep(), 16);

    screen.reset(); // the unit keeps rendering and announcing
    const int after = calls;
    while (std::chrono::steady_clock::now() < deadline + std::chrono::seconds(60) && calls < after + 100)
        main.advance(0.005);
    stop = true;
    renderThread.join();
    main.advance(0.005);
    unit->deallocateRenderResources();
}
