// The engine as a host that makes no Qt application runs it: its queues, its mirror's timer and the
// cross-process notifications work on threads of their own, and nothing waits for an event loop that
// no one runs. This binary never makes an application object.
#include "Q27AU/engine/Q27AudioUnit.h"

#include "tests/engine/KitContainer.h"
#include "tests/engine/Q27AudioUnitFixture.h"
#include "tests/support/Wait.h"

#include "platform/Dispatch.h"
#include "platform/Notifications.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace q27;
using namespace q27::test;
using namespace std::chrono_literals;

namespace {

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

std::string companionKit(const std::string& name, int revision) {
    return R"({"name": ")" + name + R"(", "revision": )" + std::to_string(revision) +
           R"(, "pads": [{"pad": 0, "file": "hit.wav", "name": "HIT", "volume": 1, "pitch": 0,
           "speed": 1, "attack": 0, "release": 0, "loop": false, "gate": false, "reverse": false,
           "start": 0, "end": 1}]})";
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
    ASSERT_TRUE(installs.waitForLast("DIRIVO"));
    QTemporaryDir dir;
    writeKitFolder(dir.path(), {{"1 kick.wav"}});
    ASSERT_TRUE(loadAndWait(*unit, installs, dir.path(), "FOLDER"));

    // The mirror reads kit.json on its timer: first the published kit, then a new revision of it.
    container.writeSample("hit.wav", 64);
    container.writeKit(companionKit("PUBLISHED", 1));
    ASSERT_EQ(unit->allocateRenderResources(), noErr);
    ASSERT_TRUE(installs.waitForLast("PUBLISHED"));
    container.writeKit(companionKit("REVISED", 2));
    ASSERT_TRUE(installs.waitForLast("REVISED"));

    // A revision is baked once on the timer; only the kit-changed notification brings it back.
    unit->loadFactoryKit(2);
    ASSERT_TRUE(installs.waitForLast("CALL NOW"));
    crossprocess::post(paths::productId() + ".kit.changed");
    ASSERT_TRUE(installs.waitForLast("REVISED"));
    unit->deallocateRenderResources();
}

TEST_F(EngineWithoutApplication, ReleasingTheUnitWithLoadsQueuedReturns) {
    KitContainer container;
    container.writeSample("hit.wav", 64);
    container.writeKit(companionKit("PUBLISHED", 1));
    auto unit = makeUnit();
    ASSERT_EQ(unit->allocateRenderResources(), noErr); // the mirror's thread, timer and watcher run
    for (std::int64_t kit = 0; kit < 8; ++kit)
        unit->loadFactoryKit(kit);
    const std::weak_ptr<Q27AudioUnit> weak = unit;
    EXPECT_TRUE(returnsWithin([unit = std::move(unit)]() mutable { unit.reset(); }));
    // A load under way holds the unit until it ends; then the unit goes on the load thread.
    EXPECT_TRUE(waitUntil([&] { return weak.expired(); }));
}
