/*
 * Puts two ways of passing data between threads under test: a hand-off of shared immutable values,
 * and a fixed-size queue with one producer and one consumer. Tracked objects supply the evidence
 * about lifetime, since their destructor reports to a counter owned by the test and to a flag for
 * frees on the reading thread. The single-threaded tests pin down exact counts and order. The
 * threaded ones repeat the same promises under contention, and join their threads before the
 * shared objects leave scope.
 */
#include "platform/rt/RealtimeHandoff.h"
#include "platform/rt/SpscRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace q27 {
namespace {

// Thread-local, so the destructor can tell which thread it runs on: only a reader that sets it
// counts as the render thread.
thread_local bool onRenderThread = false;
std::atomic<bool> freedOnRenderThread = false;

// Counts its destruction and notices one on the render thread.
struct Tracked {
    static constexpr std::uint64_t kAlive = 0x5EED5EED5EED5EEDu;
    explicit Tracked(int id, std::atomic<int>* destroyed = nullptr) : id(id), destroyed(destroyed) {}
    ~Tracked() {
        magic = 0;
        if (destroyed) ++*destroyed;
        if (onRenderThread) freedOnRenderThread = true;
    }
    int id;
    std::uint64_t magic = kAlive;
    std::atomic<int>* destroyed;
};

TEST(RealtimeHandoff, ValueHeldByTheReaderOutlivesItsReplacementUntilCollected) {
    std::atomic<int> destroyed = 0;
    RealtimeHandoff<Tracked> handoff(std::make_shared<const Tracked>(1, &destroyed));
    {
        // Holding this guard keeps value 1 alive. The inner scope exists to end the hold before
        // the second collect, which can then free it.
        const auto reader = handoff.read();
        handoff.install(std::make_shared<const Tracked>(2, &destroyed));
        EXPECT_EQ(reader->id, 1); // still readable
        EXPECT_EQ(destroyed, 0);
        // Two values live at once here: load gives the new one while the guard still points at the
        // old.
        EXPECT_EQ(handoff.load()->id, 2);
        handoff.collect();
        EXPECT_EQ(destroyed, 0);
    }
    handoff.collect();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(handoff.read()->id, 2);
}

TEST(RealtimeHandoff, InstallFreesReplacedValuesNobodyReads) {
    std::atomic<int> destroyed = 0;
    RealtimeHandoff<Tracked> handoff;
    EXPECT_FALSE(handoff.read());
    handoff.install(std::make_shared<const Tracked>(1, &destroyed));
    handoff.install(std::make_shared<const Tracked>(2, &destroyed));
    // Nothing calls collect in this test: the installs themselves must free values 1 and 2.
    // Installing null leaves the hand-off empty again.
    handoff.install(nullptr);
    EXPECT_EQ(destroyed, 2);
    EXPECT_FALSE(handoff.read());
    EXPECT_EQ(handoff.load(), nullptr);
}

TEST(SpscRing, KeepsOrderRefusesWhenFullAndWrapsAround) {
    SpscRing<int, 4> ring;
    // Three rounds push 12 values through 4 slots, so the positions must wrap. A refused 99 that
    // was stored anyway would show up in the pops.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(ring.push(round * 10 + i));
        EXPECT_FALSE(ring.push(99));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(ring.pop(), round * 10 + i);
        EXPECT_EQ(ring.pop(), std::nullopt);
    }
}

// ---- Under ThreadSanitizer in CI.

TEST(RealtimeHandoffThreads, ReaderNeverSeesAFreedValueAndNeverFreesOne) {
    std::atomic<bool> stop = false;
    std::atomic<bool> readerSawFreedValue = false;
    // Starts with a value and never installs null, so the reader may dereference without a check.
    RealtimeHandoff<Tracked> handoff(std::make_shared<const Tracked>(0));

    std::thread reader([&] {
        onRenderThread = true;
        while (!stop) {
            const auto value = handoff.read();
            for (int spin = 0; spin < 50; ++spin)
                if (value->magic != Tracked::kAlive) readerSawFreedValue = true;
        }
    });
    std::vector<std::thread> installers;
    for (int t = 0; t < 2; ++t)
        installers.emplace_back([&, t] {
            for (int i = 1; i <= 20000; ++i) {
                // The ids of the two installers never collide: thread 0 uses even numbers from 2,
                // thread 1 odd ones from 3.
                handoff.install(std::make_shared<const Tracked>(i * 2 + t));
                if (i % 64 == 0) {
                    EXPECT_NE(handoff.load(), nullptr);
                }
            }
        });
    for (auto& installer : installers)
        installer.join();
    // Set only after both installers are done, so the reader keeps competing with them to the last
    // install.
    stop = true;
    reader.join();
    EXPECT_FALSE(readerSawFreedValue);
    EXPECT_FALSE(freedOnRenderThread);
}

TEST(RealtimeHandoffThreads, AwaitRetiredReturnsOnlyAfterTheReaderLetGo) {
    std::atomic<int> destroyed = 0;
    std::atomic<bool> reading = false;
    std::atomic<bool> letGo = false;
    RealtimeHandoff<Tracked> handoff(std::make_shared<const Tracked>(1, &destroyed));
    std::thread reader([&] {
        const auto value = handoff.read();
        // Raised once the guard is held, so the install below is certain to replace a value in
        // use.
        reading = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Set before the guard is destroyed at the end of the lambda. If awaitRetired returned
        // while the guard was still held during the sleep, this would still be false.
        letGo = true;
    });
    while (!reading)
        std::this_thread::yield();
    handoff.install(std::make_shared<const Tracked>(2, &destroyed));
    handoff.awaitRetired();
    EXPECT_TRUE(letGo);
    EXPECT_EQ(destroyed, 1);
    reader.join();
}

TEST(SpscRingThreads, ConsumerReceivesEveryValueInOrder) {
    constexpr std::int64_t kCount = 200000;
    SpscRing<std::int64_t, 64> ring;
    std::thread producer([&] {
        // A refused push leaves i unchanged, so the same value is tried again until the consumer
        // has made room.
        for (std::int64_t i = 0; i < kCount;)
            if (ring.push(i)) ++i;
    });
    std::int64_t expected = 0;
    bool inOrder = true;
    while (expected < kCount) {
        if (const auto value = ring.pop()) {
            inOrder = inOrder && *value == expected;
            ++expected;
        }
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring.pop(), std::nullopt);
}

} // namespace
} // namespace q27
