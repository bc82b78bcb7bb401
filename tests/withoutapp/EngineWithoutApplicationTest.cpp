// The engine as a host that makes no Qt application runs it: its queues, its mirror's timer and the
// cross-process notifications work on threads of their own, and nothing waits for an event loop that
// no one runs. This binary never makes an application object.
#include "Q27AU/engine/Q27AudioUnit.h"

#include "tests/engine/KitContainer.h"
#include "tests/engine/Q27AudioUnitFixture.h"
#include "tests/support/Wait.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace q27;
using namespace q27::test;
using namespace std::chrono_literals;

namespace {

// Loads decode whole kits, which under ThreadSanitizer on a busy machine takes many seconds; a test
// that passes never waits this long.
constexpr std::chrono::seconds kLimit{120};

// Runs `release` on a thread of its own and tells whether it returned within the limit, so a release
// that hangs fails the test instead of hanging it. The limit is generous: a release that works
// returns long before.
bool returnsWithin(std::function<void()> release, std::chrono::seconds limit = 30s) {
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool returned = false;
    };
    auto done = std::make_shared<Done>();
    std::thread thread([done, release = std::move(release)]() mutable {
        release();
        release = nullptr;
        std::lock_guard lock(done->mutex);
        done->returned = true;
        done->changed.notify_all();
    });
    std::unique_lock lock(done->mutex);
    const bool returned = done->changed.wait_for(lock, limit, [&] { return done->returned; });
    lock.unlock();
    if (returned)
        thread.join();
    else
        thread.detach(); // stuck for good: let the test report it
    return returned;
}

class EngineWithoutApplication : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QCoreApplication::instance(), nullptr); }
};

} // namespace

TEST_F(EngineWithoutApplication, QueuesTimersAndNotificationsRunAndEnd) {
    auto queue = std::make_unique<SerialQueue>("q27.test.bare");
    int ran = 0; // the queue's thread writes; the queue's end orders it before the check
    for (int i = 0; i < 10; ++i)
        queue->async([&ran] { ++ran; });

    std::atomic<int> ticks{0};
    RepeatingTimer timer(*queue, 0.0, 0.001, [&ticks] { ++ticks; });
    EXPECT_TRUE(waitUntil([&] { return ticks.load() >= 3; }));
    timer.cancel();

    std::atomic<bool> heard{false};
    auto token = crossprocess::observe("org.test.bare", [&heard] { heard = true; });
    crossprocess::post("org.test.bare");
    EXPECT_TRUE(waitUntil([&] { return heard.load(); }));
    EXPECT_TRUE(returnsWithin([&token] { token.reset(); })) << "the watcher thread ends";

    queue->async([] { std::this_thread::sleep_for(20ms); }); // still running when the release starts
    queue->async([&ran] { ++ran; });
    ASSERT_TRUE(returnsWithin([&queue] { queue.reset(); }));
    EXPECT_EQ(ran, 11) << "the queue ran everything it was given before it ended";
}

TEST_F(EngineWithoutApplication, TheUnitLoadsKitsAndFollowsTheCompanionKit) {
    KitContainer container;
    const auto unit = makeUnit();
    Installs installs(*unit);

    unit->loadFactoryKit(0);
    ASSERT_TRUE(installs.waitForLast("DIRIVO", kLimit));
    QTemporaryDir dir;
    writeKitFolder(dir.path(), {{"1 kick.wav"}});
    unit->loadKit(dir.path(), "FOLDER");
    ASSERT_TRUE(installs.waitForLast("FOLDER", kLimit));

    // The mirror reads kit.json on its timer: first the published kit, then a new revision of it.
    container.writeSample("hit.wav", 64);
    container.writeKit(oneHitKitJson("PUBLISHED", 1));
    ASSERT_EQ(unit->allocateRenderResources(), noErr);
    ASSERT_TRUE(installs.waitForLast("PUBLISHED", kLimit));
    container.writeKit(oneHitKitJson("REVISED", 2));
    ASSERT_TRUE(installs.waitForLast("REVISED", kLimit));

    // A revision is baked once on the timer; only the kit-changed notification brings it back.
    unit->loadFactoryKit(2);
    ASSERT_TRUE(installs.waitForLast("CALL NOW", kLimit));
    crossprocess::post(paths::productId() + ".kit.changed");
    ASSERT_TRUE(installs.waitForLast("REVISED", kLimit));
    unit->deallocateRenderResources();
}

TEST_F(EngineWithoutApplication, ReleasingTheUnitWithLoadsQueuedReturns) {
    KitContainer container;
    container.writeSample("hit.wav", 64);
    container.writeKit(oneHitKitJson("PUBLISHED", 1));
    LogCapture log;
    auto unit = makeUnit();
    Installs installs(*unit);
    ASSERT_EQ(unit->allocateRenderResources(), noErr); // the mirror's thread, timer and watcher run
    constexpr int kLoads = 8;
    for (std::int64_t kit = 0; kit < kLoads; ++kit)
        unit->loadFactoryKit(kit);
    const std::weak_ptr<Q27AudioUnit> weak = unit;
    EXPECT_TRUE(returnsWithin([unit = std::move(unit)]() mutable { unit.reset(); }));

    // A load under way holds the unit until it ends; the unit then goes on the load thread, which
    // still ends every load that was queued.
    const auto ended = [&] {
        const auto names = installs.names();
        const auto texts = log.texts();
        return std::count_if(names.begin(), names.end(),
                             [](const auto& name) { return name != "PUBLISHED"; }) +
               std::count_if(texts.begin(), texts.end(),
                             [](const auto& text) { return text.ends_with(": the unit is gone"); });
    };
    EXPECT_TRUE(waitUntil([&] { return ended() == kLoads; }, kLimit));
    EXPECT_TRUE(waitUntil([&] { return weak.expired(); }, kLimit));
}
