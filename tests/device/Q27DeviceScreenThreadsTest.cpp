// The screen follows steps that a real unit announces on its render thread, and a screen that goes
// while the unit keeps rendering is never reached. Live hits are measured from when the unit's step
// 0 is heard, however late its announcement reaches the main thread.
#include "Q27AU/model/AUPadBackend.h"
#include "Q27AU/tape/TapeCore.h"
#include "tests/device/DeviceScreenFixture.h"
#include "tests/engine/Q27AudioUnitFixture.h"
#include "tests/realtime/RealtimeFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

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

// The host stamps its calls on the screen's clock: each 256 frames at 48 kHz, the first heard 4 ms
// after the press that starts the recording. The main thread is held 60 ms before it takes step 0's
// announcement; then the hits of a bar, on the beat and a quarter step early, land on their steps.
TEST_F(DeviceScreenThreads, LiveHitsLandOnTheirStepsThoughStepZeroReachedTheScreenLate) {
    constexpr double kRate = 48000;
    constexpr AUAudioFrameCount kCallFrames = 256;
    constexpr double kStep = 0.125; // at 120 BPM, the unit's tempo and the face's
    for (const double early : {0.0, 0.25}) {
        SCOPED_TRACE(testing::Message() << early << " step early");
        model->patternStore().setPattern("0_0", {});
        const auto unit = makeUnit();
        unit->install(tableOf({{9, dcBuffer(64)}}));
        ASSERT_EQ(unit->allocateRenderResources(), noErr);
        {
            TapeCore idleTape{240, false};
            AUPadBackend audio(unit, idleTape);
            Q27DeviceScreen screen(*model, audio, true, defaults, {.now = [this] { return clock; }});
            screen.onAppearSetup();
            screen.recButtonTapped();
            PadSlot& pad = loaded(9);

            double nextCall = clock + 0.004; // when the next call's first frame is heard
            const double stepZero = nextCall;
            double mainAt = clock;
            std::vector<float> left(kCallFrames), right(kCallFrames);
            AudioBufferList list{.mNumberBuffers = 2};
            // The render thread renders every call heard up to `until`; the main thread stands still.
            const auto liveUntil = [&](double until) {
                for (; nextCall <= until; nextCall += kCallFrames / kRate) {
                    list.mBuffers[0] = {1, kCallFrames * 4, left.data()};
                    list.mBuffers[1] = {1, kCallFrames * 4, right.data()};
                    const AudioTimeStamp stamp{.mHostTime = hostTimeAfter(0, nextCall),
                                               .mFlags = kAudioTimeStampHostTimeValid};
                    unit->renderBlock()(nullptr, &stamp, kCallFrames, 0, &list, nullptr, nullptr);
                }
                clock = until;
            };
            const auto runMain = [&] {
                main.advance(clock - mainAt);
                mainAt = clock;
            };

            screen.padPressed(pad, 1); // armed: starts playing and recording, the hit on step 0
            liveUntil(stepZero + 0.060);
            runMain();
            ASSERT_EQ(screen.currentStep(), 0);
            for (int step = 1; step < 16; ++step) {
                liveUntil(stepZero + (step - early) * kStep);
                runMain();
                screen.padPressed(pad, 1);
            }
            std::vector<std::int64_t> stored;
            for (const PatternEvent& event : model->events(0))
                stored.push_back(event.step);
            std::vector<std::int64_t> expected(16);
            std::iota(expected.begin(), expected.end(), 0);
            EXPECT_EQ(stored, expected);
        }
        unit->deallocateRenderResources();
    }
}
