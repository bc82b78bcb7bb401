#include "platform/Dispatch.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using q27::test::waitUntil;

namespace {
std::string threadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}
} // namespace

TEST(DispatchThreads, SerialQueueRunsInOrderOnItsOwnThreadAndDrainsOnDestruction) {
    std::vector<int> seen;
    std::thread::id worker;
    std::string name;
    {
        q27::SerialQueue queue("q27.test.serial");
        for (int i = 0; i < 100; ++i)
            queue.async([&, i] {
                seen.push_back(i);
                worker = std::this_thread::get_id();
                name = threadName();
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
    EXPECT_EQ(name, "q27.test.serial") << "the label names the thread";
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

// The unit hands its last reference to its own load queue; the task may run, and the queue go, while
// async() is still returning on the thread that called it.
TEST(DispatchThreads, ATaskMayReleaseItsQueueWhileAsyncIsStillReturning) {
    for (int round = 0; round < 50; ++round) {
        auto queue = std::make_shared<q27::SerialQueue>("q27.test.last");
        const std::weak_ptr<q27::SerialQueue> weak = queue;
        std::thread([queue = std::move(queue)]() mutable {
            q27::SerialQueue& same = *queue;
            same.async([last = std::move(queue)] {});
        }).join();
        ASSERT_TRUE(waitUntil([&] { return weak.expired(); })) << round;
    }
}

// Whatever a thread did before handing a task over is visible to the task, and whatever background
// tasks did is visible once waitForBackgroundWork() returns. Plain variables, no other ordering:
// under ThreadSanitizer a hand-off it cannot see fails here.
TEST(DispatchThreads, WhatAThreadDidBeforeHandingATaskOverIsVisibleToIt) {
    q27::SerialQueue queue("q27.test.handoff");
    q27::runInBackground([] {}); // the pool's thread exists already: the hand-off alone orders the next
    q27::waitForBackgroundWork();
    struct Case {
        const char* to;
        bool runsOnThisThread;
        std::function<void(q27::Task)> handOver;
        std::function<void(const bool& ran)> waitForTask;
    };
    const Case cases[] = {
        {"main", true, q27::postToMain, [](const bool& ran) { EXPECT_TRUE(waitUntil([&] { return ran; })); }},
        {"serial queue", false, [&](q27::Task task) { queue.async(std::move(task)); },
         [&](const bool&) { queue.sync([] {}); }},
        {"background", false, q27::runInBackground, [](const bool&) { q27::waitForBackgroundWork(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        int written = 0, seen = 0;
        bool ran = false;
        std::thread poster([&] {
            written = 42;
            c.handOver([&] {
                seen = written;
                ran = true;
            });
        });
        // Joining orders the poster before this thread only, so a task running here must come first.
        if (!c.runsOnThisThread) poster.join();
        c.waitForTask(ran);
        EXPECT_TRUE(ran);
        EXPECT_EQ(seen, 42);
        if (c.runsOnThisThread) poster.join();
    }
}

TEST(DispatchThreads, ATimerOnTheWallClockTicksOnItsQueue) {
    q27::SerialQueue queue("q27.test.timer");
    std::atomic<int> ticks{0};
    std::atomic<bool> onQueue{true};
    q27::RepeatingTimer timer(queue, 0.0, 0.001, [&] {
        onQueue = onQueue && queue.isCurrent();
        ++ticks;
    });
    EXPECT_TRUE(waitUntil([&] { return ticks >= 3; }));
    timer.cancel();
    EXPECT_TRUE(onQueue);
}

TEST(ManualTimerClock, TicksFirstAfterTheFirstDelayThenEveryPeriod) {
    q27::ManualTimerClock clock;
    q27::SerialQueue queue("q27.test.manual");
    int ticks = 0; // the queue's thread writes, advance() waits for it
    q27::RepeatingTimer timer(queue, 0.5, 1.0, [&] { ++ticks; });
    const struct {
        double advance;
        int ticks;
    } steps[] = {{0.49, 0}, {0.01, 1}, {0.99, 1}, {0.01, 2}, {3.0, 5}};
    for (const auto& step : steps) {
        clock.advance(step.advance);
        EXPECT_EQ(ticks, step.ticks) << "after " << step.advance;
    }
    timer.cancel();
    clock.advance(10);
    EXPECT_EQ(ticks, 5) << "no tick after cancel";
}

TEST(ManualTimerClock, DeadlinesMissedDuringATickFoldIntoTheNextOne) {
    q27::ManualTimerClock clock;
    q27::SerialQueue queue("q27.test.fold");
    int ticks = 0;
    q27::RepeatingTimer timer(queue, 1.0, 1.0, [&] {
        if (++ticks == 1) clock.advance(10); // the first pass lasts ten periods
    });
    clock.advance(1);
    EXPECT_EQ(ticks, 1) << "no tick starts while one runs";
    clock.advance(1);
    EXPECT_EQ(ticks, 2) << "ten missed deadlines became one tick, not a burst";
    clock.advance(1);
    EXPECT_EQ(ticks, 3) << "then ticking goes on at the period";
}

TEST(ManualTimerClock, AdvanceWaitsForWhatTheTimersQueuesWereGivenBefore) {
    q27::ManualTimerClock clock;
    q27::SerialQueue queue("q27.test.flush");
    q27::RepeatingTimer timer(queue, 60, 60, [] {});
    int ran = 0;
    for (int i = 0; i < 10; ++i)
        queue.async([&] { ++ran; });
    clock.advance(0);
    EXPECT_EQ(ran, 10);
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
    ASSERT_TRUE(waitUntil([&] { return inTick.load(); }));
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

// Each task waits until every one has started: they finish only if they run at the same time.
TEST(BackgroundWork, TasksRunInParallelOnThreadsOfTheirOwn) {
    const int count = int(std::max(2u, std::thread::hardware_concurrency())); // one thread per core
    std::mutex mutex;
    std::condition_variable allStarted;
    int started = 0, metAll = 0;
    std::set<std::thread::id> threads;
    std::set<std::string> names;
    for (int i = 0; i < count; ++i)
        q27::runInBackground([&] {
            std::unique_lock lock(mutex);
            ++started;
            threads.insert(std::this_thread::get_id());
            names.insert(threadName());
            allStarted.notify_all();
            if (allStarted.wait_for(lock, 30s, [&] { return started == count; })) ++metAll;
        });
    q27::waitForBackgroundWork();
    EXPECT_EQ(metAll, count) << "every task saw the others running";
    EXPECT_EQ(threads.size(), std::size_t(count));
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
    EXPECT_EQ(names, std::set<std::string>{"q27.background"});
}

TEST(BackgroundWork, WaitingCoversWhatTasksQueueAndWhatTheyHeld) {
    const auto held = std::make_shared<int>(0);
    std::atomic<int> ran{0};
    q27::runInBackground([&ran, held] {
        ++ran;
        q27::runInBackground([&ran, held] {
            std::this_thread::sleep_for(20ms); // still running while the outer task ends
            ++ran;
        });
    });
    q27::waitForBackgroundWork();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(held.use_count(), 1) << "each task's captures are released before the wait ends";
}

// A task still running when the process exits finishes, and what it queues then runs too, before the
// exit goes on: the exit joins the threads. (Exit handlers run in the reverse order of registration.)
TEST(BackgroundWork, WorkQueuedWhenTheProcessExitsRunsBeforeTheExitGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the pool's threads exist already
    static std::atomic<bool> exiting{false}, queuedTaskRan{false};
    EXPECT_EXIT(
        {
            std::atexit([] { // registered before the pool's own exit handler: runs after it
                if (queuedTaskRan) std::fprintf(stderr, "the task queued at exit ran first\n");
            });
            q27::runInBackground([] {
                const auto limit = std::chrono::steady_clock::now() + 30s;
                while (!exiting && std::chrono::steady_clock::now() < limit)
                    std::this_thread::yield();
                q27::runInBackground([] { queuedTaskRan = true; });
            });
            std::atexit([] { exiting = true; }); // registered after it: runs before it
            std::exit(0);
        },
        testing::ExitedWithCode(0), "the task queued at exit ran first");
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
