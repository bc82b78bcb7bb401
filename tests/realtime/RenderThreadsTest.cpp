// The render thread at work while the other threads do what the face, the loaders and the host do:
// append events, stage patterns, install tables and step handlers, and drain the step ring.
// Runs under ThreadSanitizer in CI.
#include "Q27AU/engine/realtime/RenderState.h"
#include "platform/rt/SpscRing.h"
#include "tests/realtime/RealtimeFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace q27 {
namespace {

TEST(RenderThreads, RenderRunsWhileProducersEnqueueStageAndInstall) {
    test::FakeHost host(1024);
    host.tempo = 400; // a step every 1800 frames: many announcements
    SpscRing<std::int64_t, 1024> steps;
    const auto installHandler = [&] {
        host.state.setOnStep([&steps](RenderState::StepAnnouncement at) { steps.push(at.step); });
    };
    installHandler();
    std::vector<HostPattern::Hit> hits;
    for (int s = 0; s < 16; ++s)
        hits.push_back({s, (s * 5) % 16, 0.7f});
    host.state.stageHostPattern(16, hits);
    host.start();

    std::atomic<bool> rendering = true;
    bool outputFinite = true;
    std::thread render([&] {
        auto note = makeMIDIEvent(0, 0x90, 44, 90);
        for (int call = 0; call < 20000; ++call) {
            const auto out = host.render(256, call % 5 == 0 ? &note : nullptr);
            for (float sample : out)
                outputFinite = outputFinite && std::isfinite(sample);
        }
        rendering = false;
    });

    std::vector<std::thread> producers;
    for (int t = 0; t < 2; ++t)
        producers.emplace_back([&, t] {
            for (int i = 0; rendering; ++i) {
                host.state.kernel.enqueue(i % 9 == 0 ? test::stopAll() : test::trigger((i + t) % 16, 0.5f));
                std::this_thread::yield();
            }
        });
    producers.emplace_back([&] {
        const auto kit =
            test::tableOf({{0, test::dcBuffer(5000, {.loop = true})}, {8, test::dcBuffer(300)}}, "KIT");
        for (int i = 0; rendering; ++i) {
            host.state.kernel.setTable(i % 2 ? kit : test::impulseTable());
            EXPECT_FALSE(host.state.kernel.table()->name.empty());
            std::this_thread::yield();
        }
    });

    // This thread plays the main thread: it stages patterns, drains the ring and now and then installs
    // a new handler.
    std::int64_t lastStep = -1;
    bool increasing = true;
    int received = 0;
    for (int i = 0; rendering; ++i) {
        while (const auto step = steps.pop()) {
            increasing = increasing && *step > lastStep;
            lastStep = *step;
            ++received;
        }
        host.state.stageHostPattern(1 + i % 32, hits);
        if (i % 100 == 0) installHandler();
        std::this_thread::yield();
    }
    render.join();
    for (auto& producer : producers)
        producer.join();

    EXPECT_TRUE(outputFinite);
    EXPECT_TRUE(increasing);
    EXPECT_GT(received, 100);
}

} // namespace
} // namespace q27
