#include "platform/Dispatch.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

TEST(DispatchThreads, SerialQueueRunsInOrderOnItsOwnThreadAndDrainsOnDestruction) {
    std::vector<int> seen;
    std::thread::id worker;
    {
        q27::SerialQueue queue("q27.test.serial");
        for (int i = 0; i < 100; ++i)
            queue.async([&, i] {
                seen.push_back(i);
                worker = std::this_thread::get_id();
            });
        bool current = true;
        queue.sync([&] { current = queue.isCurrent(); });
        EXPECT_TRUE(current);
        EXPECT_FALSE(queue.isCurrent());
        queue.async([] { std::this_thread::sleep_for(20ms); });
        queue.async([&] { seen.push_back(100); });
    }
    ASSERT_EQ(seen.size(), 101u);
    for (int i = 0; i <= 100; ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(DispatchThreads, QueueReleasedFromItsOwnTaskFinishesWhatWasQueued) {
    auto queue = std::make_shared<q27::SerialQueue>("q27.test.self");
    std::promise<void> later;
    auto queueHolder = queue;
    queue->async([&queueHolder] { queueHolder.reset(); }); // the last owner lets go inside a task
    queue->async([&later] { later.set_value(); });
    queue.reset();
    EXPECT_EQ(later.get_future().wait_for(2s), std::future_status::ready);
}

TEST(DispatchThreads, RepeatingTimerFoldsMissedTicksIntoOne) {
    q27::SerialQueue queue("q27.test.timer");
    std::atomic<int> ticks{0};
    std::promise<void> blocked;
    auto release = blocked.get_future().share();
    q27::RepeatingTimer timer(queue, 0.0, 0.01, [&] {
        if (ticks.fetch_add(1) == 0) release.wait(); // the first pass lasts many periods
    });
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(ticks.load(), 1);
    blocked.set_value();
    std::this_thread::sleep_for(5ms);
    const int afterLongPass = ticks.load();
    EXPECT_LE(afterLongPass, 2) << "a long pass is followed by one tick, not a burst";
    std::this_thread::sleep_for(100ms);
    timer.cancel();
    EXPECT_GE(ticks.load(), 4) << "ticking resumes at the period";
}

TEST(DispatchThreads, CancelWaitsForARunningTickAndNoTickStartsAfterIt) {
    q27::SerialQueue queue("q27.test.cancel");
    std::atomic<bool> inTick{false}, finished{false};
    std::atomic<int> ticksAfterCancel{0};
    std::atomic<bool> cancelled{false};
    auto timer = std::make_unique<q27::RepeatingTimer>(queue, 0.0, 0.001, [&] {
        if (cancelled) ++ticksAfterCancel;
        inTick = true;
        std::this_thread::sleep_for(30ms);
        finished = true;
    });
    while (!inTick)
        std::this_thread::sleep_for(1ms);
    timer->cancel();
    cancelled = true;
    EXPECT_TRUE(finished.load()) << "cancel returns once the running tick is done";
    timer.reset();
    queue.sync([] {});
    EXPECT_EQ(ticksAfterCancel.load(), 0);

    // Cancelling from inside a tick does not deadlock.
    std::mutex selfMutex;
    std::unique_ptr<q27::RepeatingTimer> self;
    std::promise<void> done;
    {
        std::lock_guard lock(selfMutex);
        self = std::make_unique<q27::RepeatingTimer>(queue, 0.0, 0.001, [&] {
            std::lock_guard lock(selfMutex);
            self->cancel();
            done.set_value();
        });
    }
    EXPECT_EQ(done.get_future().wait_for(2s), std::future_status::ready);
}

TEST(DispatchThreads, MainSchedulerRunsTasksOnTheMainThread) {
    std::thread::id ranOn;
    std::atomic<int> order{0};
    int posted = 0, delayed = 0;
    std::thread([&] {
        q27::afterOnMain(0.02, [&] { delayed = ++order; });
        q27::postToMain([&] {
            ranOn = std::this_thread::get_id();
            posted = ++order;
        });
    }).join();
    ASSERT_TRUE(q27::test::waitUntil([&] { return delayed != 0; }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(delayed, 2);

    std::atomic<bool> background{false};
    q27::runInBackground([&] { background = true; });
    q27::waitForBackgroundWork();
    EXPECT_TRUE(background);
}

TEST(ManualScheduler, RunsTasksInTimeOrderOnlyWhenTimeMoves) {
    q27::ManualScheduler manual;
    q27::ScopedMainScheduler installed(manual);
    std::vector<std::string> log;
    q27::afterOnMain(0.12, [&] { log.push_back("flash off"); });
    q27::afterOnMain(0.05, [&] {
        log.push_back("b");
        q27::postToMain([&] { log.push_back("posted by b"); });
    });
    q27::postToMain([&] { log.push_back("now"); });
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(manual.runPending(), 1);
    manual.advance(0.1);
    EXPECT_EQ(log, (std::vector<std::string>{"now", "b", "posted by b"}));
    EXPECT_DOUBLE_EQ(manual.now(), 0.1);
    manual.advance(0.02);
    EXPECT_EQ(log.back(), "flash off");
    EXPECT_EQ(manual.waiting(), 0u);
}
