// A host that calls run() of one instance from two threads at once, which LV2 forbids: a call that
// finds another inside renders silence and returns, and the instance plays on. Calls one after the
// other from changing threads, which LV2 allows, play every note.
#include "Q27AU/engine/realtime/MidiMapping.h"
#include "tests/lv2/Lv2TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace q27::test {
namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

using Impulses = std::vector<std::pair<std::size_t, int>>;

bool silent(const std::vector<float>& samples) {
    return std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; });
}

// The host's musical context, which the unit asks for inside each call while its clock follows: the
// first ask waits until the test lets it go, so that call is inside for as long as the test needs.
class HeldContext {
public:
    AUHostMusicalContextBlock block() {
        return [this](double* tempo, double*, std::int64_t*, double* beat, std::int64_t*, double*) {
            if (first_.exchange(false)) {
                inside_.set_value();
                letGo_.wait();
            }
            if (tempo) *tempo = 120;
            if (beat) *beat = 0;
            return true;
        };
    }
    void awaitInside() { insideSeen_.wait(); }
    void letGo() {
        if (!released_.exchange(true)) release_.set_value();
    }

private:
    std::atomic<bool> first_{true};
    std::promise<void> inside_;
    std::future<void> insideSeen_ = inside_.get_future();
    std::promise<void> release_;
    std::shared_future<void> letGo_ = release_.get_future().share();
    std::atomic<bool> released_{false};
};

// An instance with the impulse kit whose step clock follows, so that every call asks for the
// musical context (the held one when given).
void prepare(Lv2Instance& plugin, HeldContext* held = nullptr) {
    if (held) plugin.unit().setMusicalContextBlock(held->block());
    lilv_instance_activate(plugin.instance);
    ASSERT_NO_FATAL_FAILURE(awaitFirstKit(plugin));
    installImpulses(plugin);
    plugin.unit().state().restart = true;
    plugin.unit().state().following = true;
}

// One call is held inside while this thread calls run() into the same outputs: that call fills them
// with silence and returns at once, without its note; the held call, let go, plays its own, and so
// does the next call.
TEST(Lv2OverlappingRun, ACallThatFindsAnotherInsideRendersSilenceAndReturns) {
    Lv2World world;
    Lv2Instance plugin(world, 48000, false);
    HeldContext held;
    ASSERT_NO_FATAL_FAILURE(prepare(plugin, &held));

    std::thread first([&] { plugin.run(256, {Message::note(0)}); });
    struct Release {
        HeldContext& held;
        std::thread& thread;
        ~Release() {
            held.letGo();
            if (thread.joinable()) thread.join();
        }
    } release{held, first};
    held.awaitInside();
    ASSERT_FALSE(silent(plugin.left)) << "the held call has not filled its outputs yet";

    plugin.runAgain(256); // the same messages and outputs, from this thread
    EXPECT_TRUE(silent(plugin.left));
    EXPECT_TRUE(silent(plugin.right));

    held.letGo();
    first.join();
    EXPECT_EQ(impulses(plugin.left), (Impulses{{0, kPad}})) << "the held call played its note";
    plugin.run(256, {Message::note(10, 40)});
    EXPECT_EQ(impulses(plugin.left), (Impulses{{10, padForNote(40)}}));
}

// A host with several process threads hands each call to whichever is free: calls that follow one
// another from changing threads each play their note.
TEST(Lv2OverlappingRun, CallsOneAfterAnotherFromChangingThreadsPlayEveryNote) {
    Lv2World world;
    Lv2Instance plugin(world, 48000, false);
    ASSERT_NO_FATAL_FAILURE(prepare(plugin));
    for (int call = 0; call < 32; ++call) {
        SCOPED_TRACE(call);
        const int note = 36 + call % 16;
        std::thread([&] { plugin.run(128, {Message::note(call, static_cast<std::uint8_t>(note))}); }).join();
        EXPECT_EQ(impulses(plugin.left), (Impulses{{static_cast<std::size_t>(call), padForNote(note)}}));
    }
}

// The host's fault as it was met: four threads calling run() with no hand-off, a note and a rolling
// position in every call. The count is fixed, so whether calls meet only changes which of them play.
// Under ThreadSanitizer the calls' writes into the shared outputs are the race it reports; the
// held-call test above covers the same ground there.
TEST(Lv2OverlappingRun, FourThreadsCallingAtOnceNeitherCrashNorStopIt) {
    if (kThreadSanitizer)
        GTEST_SKIP() << "the host's own race on the outputs is what ThreadSanitizer reports";
    Lv2World world;
    Lv2Instance plugin(world, 48000, false);
    ASSERT_NO_FATAL_FAILURE(prepare(plugin));
    const HostPattern::Hit everyStep{0, kPad, 1.0f};
    plugin.unit().stageHostPattern(1, std::span(&everyStep, 1));
    Message rolling{0, {}};
    rolling.position = {1.0f, 0.5f, 4.0f, 128.0f, 2, 4};
    plugin.run(64, {rolling, Message::note(0)}); // connects the outputs and writes the messages once

    constexpr int kCallsEach = 10'000;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([&] {
            for (int call = 0; call < kCallsEach; ++call)
                plugin.runAgain(64);
        });
    for (std::thread& thread : threads)
        thread.join();

    plugin.unit().state().following = false;
    plugin.run(64, {Message::note(5)});
    EXPECT_EQ(impulses(plugin.left), (Impulses{{5, kPad}}));
}

} // namespace
} // namespace q27::test
