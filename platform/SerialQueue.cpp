// Serial queues, their repeating timers, and the manual clock tests drive those timers with.
#include "platform/Dispatch.h"
#include "platform/TaskInbox.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <thread>

namespace q27 {

// --- SerialQueue

// The queue's thread: runs the inbox's tasks from its event loop until the inbox is stopped and empty.
class SerialQueue::Worker : public QThread {
public:
    Worker(const std::string& label, std::shared_ptr<TaskInbox> inbox) : inbox_(std::move(inbox)) {
        setObjectName(QString::fromStdString(label)); // Qt names the thread after it
    }

    // Returns once run() is over. Waiting on our own flag, not only on QThread::wait(), lets
    // ThreadSanitizer see that the last task happened before the caller goes on.
    void join() {
        {
            std::unique_lock lock(mutex_);
            ended_.wait(lock, [this] { return done_; });
        }
        wait();
    }

private:
    void run() override {
        std::unique_ptr<QObject> bell(inbox_->listen(nullptr, [this] {
            if (!inbox_->runQueued()) quit();
        }));
        if (inbox_->runQueued()) exec();
        bell.reset(); // timers and notifiers of this thread are gone by now: their tasks ran
        std::lock_guard lock(mutex_);
        done_ = true;
        ended_.notify_all();
    }

    std::shared_ptr<TaskInbox> inbox_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false; // guarded by mutex_
};

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), inbox_(std::make_shared<TaskInbox>()),
      worker_(std::make_unique<Worker>(label_, inbox_)) {
    worker_->start();
}

SerialQueue::~SerialQueue() {
    inbox_->stop();
    if (isCurrent()) {
        // Released from inside one of its own tasks: the thread cannot wait for itself. It drains
        // and ends on its own; a helper waits for that and frees it.
        std::thread([worker = std::move(worker_)] { worker->join(); }).detach();
        return;
    }
    worker_->join();
}

void SerialQueue::async(Task task) {
    const std::shared_ptr<TaskInbox> inbox = inbox_; // the task may release this queue before push returns
    inbox->push(std::move(task));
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
    return QThread::currentThread() == worker_.get();
}

// --- RepeatingTimer

struct RepeatingTimer::State {
    std::mutex mutex;
    bool cancelled = false;       // guarded by mutex
    bool tickOutstanding = false; // guarded by mutex; a manual clock's tick is queued or running
    SerialQueue* queue = nullptr; // for a manual clock, used under mutex while not cancelled
    std::recursive_mutex running; // held while a tick runs; cancel() waits on it (re-entrant from a tick)
    Task tick;
    std::unique_ptr<QTimer> timer; // the queue's thread only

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

int milliseconds(double seconds) {
    return int(std::clamp(seconds, 0.0, 86400.0) * 1000.0 + 0.5);
}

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
    // A QTimer belongs to the thread that starts it: make it on the queue's thread. Folding comes
    // with it: the queue's thread runs one thing at a time, and an overdue timer fires once.
    queue.async([state = state_, first = milliseconds(first), period = milliseconds(period)] {
        {
            std::lock_guard lock(state->mutex);
            if (state->cancelled) return;
        }
        state->timer = std::make_unique<QTimer>();
        QTimer& timer = *state->timer;
        QObject::connect(&timer, &QTimer::timeout, &timer, [state = state.get(), period] {
            if (state->timer->interval() != period) state->timer->setInterval(period);
            state->fire();
        });
        timer.start(first);
    });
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
    queue_.async([state = state_] { state->timer.reset(); });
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
