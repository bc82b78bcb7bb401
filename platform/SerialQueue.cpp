// Serial queues, their repeating timers, and the manual clock tests drive those timers with.
#include "platform/Dispatch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <pthread.h>
#include <thread>
#include <utility>

namespace q27 {

using Clock = std::chrono::steady_clock;

// --- SerialQueue

// What the queue, its thread and its wall-clock timers share. The thread holds it too, so a queue
// released from inside its own task can end on its own.
struct SerialQueue::Core {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;                                     // guarded by mutex
    std::vector<std::shared_ptr<RepeatingTimer::State>> timers; // guarded by mutex
    bool stopping = false;                                      // guarded by mutex
    bool detached = false; // set on the queue's own thread when it was released from its own task

    void run();
    // The timer whose deadline comes first, if any (under mutex).
    std::shared_ptr<RepeatingTimer::State> firstTimer() const;
};

struct RepeatingTimer::State {
    std::mutex mutex;
    bool cancelled = false;       // guarded by mutex
    bool tickOutstanding = false; // guarded by mutex; a manual clock's tick is queued or running
    SerialQueue* queue = nullptr; // for a manual clock, used under mutex while not cancelled
    std::recursive_mutex running; // held while a tick runs; cancel() waits on it (re-entrant from a tick)
    Task tick;
    // On the wall clock, guarded by the queue's Core::mutex:
    Clock::time_point due;
    Clock::duration period{};

    // Runs the tick unless the timer was cancelled.
    void fire() {
        std::lock_guard runningNow(running);
        {
            std::lock_guard lock(mutex);
            if (cancelled) return;
        }
        tick();
    }
};

namespace {

// Queues released from inside their own task drain on threads no one joins. The process waits for
// them when it exits (30 s at most), so none runs a task while the program's statics are torn down.
struct DrainingThreads {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0; // guarded by mutex
};

DrainingThreads& drainingThreads() {
    static auto* threads = new DrainingThreads; // never destroyed: the last thread may end at exit
    return *threads;
}

void waitForDrainingThreads() {
    DrainingThreads& threads = drainingThreads();
    std::unique_lock lock(threads.mutex);
    threads.ended.wait_for(lock, std::chrono::seconds(30), [&] { return threads.count == 0; });
}

void nameThisThread(const std::string& label) {
    // The kernel keeps 15 bytes of a thread's name.
    ::pthread_setname_np(::pthread_self(), label.substr(0, 15).c_str());
}

} // namespace

std::shared_ptr<RepeatingTimer::State> SerialQueue::Core::firstTimer() const {
    const auto first = std::min_element(timers.begin(), timers.end(),
                                        [](const auto& a, const auto& b) { return a->due < b->due; });
    return first == timers.end() ? nullptr : *first;
}

// Runs the tasks queued so far, then any timer that is due, until stopped with nothing left to run.
// A task queued while a tick runs waits for it, and a tick due meanwhile waits for the tasks queued
// before it: neither starves the other.
void SerialQueue::Core::run() {
    std::unique_lock lock(mutex);
    for (;;) {
        std::deque<Task> batch;
        batch.swap(tasks);
        if (!batch.empty()) {
            lock.unlock();
            for (Task& task : batch) {
                task();
                task = nullptr; // what it captured goes before the next one runs
            }
            lock.lock();
        }
        const std::shared_ptr<RepeatingTimer::State> timer = firstTimer();
        if (timer && timer->due <= Clock::now()) {
            lock.unlock();
            timer->fire();
            const Clock::time_point now = Clock::now();
            lock.lock();
            // Deadlines missed meanwhile fold into one tick, at once; then the period goes on.
            timer->due = std::max(timer->due + timer->period, now);
            continue;
        }
        if (!tasks.empty()) continue;
        if (stopping) return;
        if (timer) {
            const Clock::time_point deadline = timer->due;
            wake.wait_until(lock, deadline);
        } else {
            wake.wait(lock);
        }
    }
}

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), core_(std::make_shared<Core>()) {
    std::thread thread([core = core_, label = label_] {
        nameThisThread(label);
        core->run();
        if (core->detached) { // set on this thread, in one of its tasks
            DrainingThreads& threads = drainingThreads();
            std::lock_guard lock(threads.mutex);
            --threads.count;
            threads.ended.notify_all();
        }
    });
    threadId_ = thread.get_id();
    thread_ = std::move(thread);
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(core_->mutex);
        core_->stopping = true;
    }
    core_->wake.notify_one();
    if (isCurrent()) {
        // Released from inside one of its own tasks: the thread cannot wait for itself. It drains
        // and ends on its own, and the process waits for it at exit.
        static const bool waitsAtExit = std::atexit(waitForDrainingThreads) == 0;
        (void)waitsAtExit;
        {
            DrainingThreads& threads = drainingThreads();
            std::lock_guard lock(threads.mutex);
            ++threads.count;
        }
        core_->detached = true;
        thread_.detach();
        return;
    }
    thread_.join();
}

void SerialQueue::async(Task task) {
    const std::shared_ptr<Core> core = core_; // the task may release this queue before async returns
    {
        std::lock_guard lock(core->mutex);
        core->tasks.push_back(std::move(task));
    }
    core->wake.notify_one();
}

void SerialQueue::sync(Task task) {
    std::promise<void> done;
    auto finished = done.get_future();
    async([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == threadId_;
}

// --- RepeatingTimer

struct ManualTimerClock::Core {
    struct Entry {
        std::shared_ptr<RepeatingTimer::State> timer;
        double due;
        double period;
    };
    std::mutex mutex;
    double now = 0;             // guarded by mutex
    std::vector<Entry> entries; // guarded by mutex
};

namespace {

std::mutex clockMutex;
std::shared_ptr<ManualTimerClock::Core> installedClock; // guarded by clockMutex

} // namespace

RepeatingTimer::RepeatingTimer(SerialQueue& queue, double first, double period, Task tick)
    : queue_(queue), state_(std::make_shared<State>()) {
    first = std::max(0.0, first);
    period = std::max(0.001, period);
    state_->tick = std::move(tick);
    state_->queue = &queue;

    std::shared_ptr<ManualTimerClock::Core> clock;
    {
        std::lock_guard lock(clockMutex);
        clock = installedClock;
    }
    if (clock) {
        std::lock_guard lock(clock->mutex);
        clock->entries.push_back({state_, clock->now + first, period});
        return;
    }
    const auto toDuration = [](double seconds) {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(std::min(seconds, 86400.0)));
    };
    SerialQueue::Core& core = *queue.core_;
    {
        std::lock_guard lock(core.mutex);
        state_->due = Clock::now() + toDuration(first);
        state_->period = toDuration(period);
        core.timers.push_back(state_);
    }
    core.wake.notify_one();
}

RepeatingTimer::~RepeatingTimer() {
    cancel();
}

void RepeatingTimer::cancel() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled) return;
        state_->cancelled = true;
    }
    std::lock_guard waitForRunningTick(state_->running);
    SerialQueue::Core& core = *queue_.core_;
    std::lock_guard lock(core.mutex);
    std::erase(core.timers, state_);
}

// --- ManualTimerClock

namespace {

// Counts down the tasks an advance waits for.
struct Outstanding {
    std::mutex mutex;
    std::condition_variable zero;
    int count = 0;

    // Wraps a task so that its end counts down.
    Task counted(Task task) {
        {
            std::lock_guard lock(mutex);
            ++count;
        }
        return [this, task = std::move(task)] {
            if (task) task();
            std::lock_guard lock(mutex);
            if (--count == 0) zero.notify_all();
        };
    }
    void wait() {
        std::unique_lock lock(mutex);
        zero.wait(lock, [this] { return count == 0; });
    }
};

// Queues the entry's tick unless one is outstanding; waited for unless called from that queue.
void queueTick(RepeatingTimer::State& timer, const std::shared_ptr<RepeatingTimer::State>& shared,
               Outstanding& outstanding) {
    std::lock_guard lock(timer.mutex);
    if (timer.cancelled || timer.tickOutstanding) return;
    timer.tickOutstanding = true;
    Task tick = [shared] {
        shared->fire();
        std::lock_guard lock(shared->mutex);
        shared->tickOutstanding = false;
    };
    timer.queue->async(timer.queue->isCurrent() ? std::move(tick) : outstanding.counted(std::move(tick)));
}

} // namespace

ManualTimerClock::ManualTimerClock() : core_(std::make_shared<Core>()) {
    std::lock_guard lock(clockMutex);
    previous_ = std::exchange(installedClock, core_);
}

ManualTimerClock::~ManualTimerClock() {
    std::lock_guard lock(clockMutex);
    installedClock = std::move(previous_);
}

void ManualTimerClock::advance(double seconds) {
    double until;
    {
        std::lock_guard lock(core_->mutex);
        until = core_->now + std::max(0.0, seconds);
    }
    const auto forgetCancelled = [this] {
        std::erase_if(core_->entries, [](const Core::Entry& entry) {
            std::lock_guard timerLock(entry.timer->mutex);
            return entry.timer->cancelled;
        });
    };
    for (;;) {
        Outstanding ticks;
        {
            std::lock_guard lock(core_->mutex);
            forgetCancelled();
            auto next =
                std::min_element(core_->entries.begin(), core_->entries.end(),
                                 [](const Core::Entry& a, const Core::Entry& b) { return a.due < b.due; });
            if (next == core_->entries.end() || next->due > until) break;
            core_->now = std::max(core_->now, next->due);
            next->due += next->period;
            queueTick(*next->timer, next->timer, ticks);
        }
        ticks.wait();
    }

    // Everything queued on the timers' queues before now has run once these markers have.
    Outstanding markers;
    {
        std::lock_guard lock(core_->mutex);
        core_->now = std::max(core_->now, until); // a tick may have advanced it further
        forgetCancelled();
        for (const Core::Entry& entry : core_->entries) {
            std::lock_guard timerLock(entry.timer->mutex);
            if (!entry.timer->queue->isCurrent()) entry.timer->queue->async(markers.counted(nullptr));
        }
    }
    markers.wait();
}

} // namespace q27
