#include "platform/Dispatch.h"

#include "platform/TaskInbox.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <pthread.h>
#include <system_error>

namespace q27 {
namespace {

// The Qt event loop of the application's main thread, fed through an inbox of our own. The inbox
// opens when the application is constructed and closes when it goes, on the main thread both times.
class QtMainScheduler : public Scheduler {
public:
    void post(Task task) override {
        std::shared_ptr<TaskInbox> inbox;
        {
            std::lock_guard lock(mutex_);
            inbox = inbox_;
        }
        if (inbox) inbox->push(std::move(task));
    }
    void after(double seconds, Task task) override {
        const int ms = int(std::lround(std::clamp(seconds, 0.0, 86400.0) * 1000.0));
        // A timer belongs to the thread that starts it: start it on the main thread.
        post([ms, task = std::move(task)]() mutable {
            QTimer::singleShot(ms, QCoreApplication::instance(), std::move(task));
        });
    }

    void open() {
        auto inbox = std::make_shared<TaskInbox>();
        bell_ = inbox->listen(nullptr, [inbox = inbox.get()] { inbox->runQueued(); });
        std::lock_guard lock(mutex_);
        inbox_ = std::move(inbox);
    }
    void close() {
        std::shared_ptr<TaskInbox> closing;
        {
            std::lock_guard lock(mutex_);
            closing.swap(inbox_);
        }
        delete bell_;
        bell_ = nullptr;
        // What is still queued is dropped with the inbox, unless a poster still holds it a moment.
    }

private:
    std::mutex mutex_;
    std::shared_ptr<TaskInbox> inbox_; // guarded by mutex_; null while there is no application
    QObject* bell_ = nullptr;          // main thread
};

QtMainScheduler& qtScheduler() {
    static QtMainScheduler scheduler;
    return scheduler;
}

void openMainInbox() {
    qtScheduler().open();
    qAddPostRoutine([] { qtScheduler().close(); });
    // Runs first: background work ends while the application it may use still exists.
    qAddPostRoutine(waitForBackgroundWork);
}
Q_COREAPP_STARTUP_FUNCTION(openMainInbox)

std::atomic<Scheduler*> installedScheduler{nullptr};

} // namespace

Scheduler& mainScheduler() {
    Scheduler* installed = installedScheduler.load(std::memory_order_acquire);
    return installed ? *installed : qtScheduler();
}

ScopedMainScheduler::ScopedMainScheduler(Scheduler& scheduler)
    : previous_(installedScheduler.exchange(&scheduler, std::memory_order_acq_rel)) {}
ScopedMainScheduler::~ScopedMainScheduler() {
    installedScheduler.store(previous_, std::memory_order_release);
}

// --- ManualScheduler

void ManualScheduler::post(Task task) {
    after(0, std::move(task));
}

void ManualScheduler::after(double seconds, Task task) {
    std::lock_guard lock(mutex_);
    entries_.push_back({now_ + std::max(0.0, seconds), counter_++, std::move(task)});
}

bool ManualScheduler::takeNextDue(double until, Task& out) {
    std::lock_guard lock(mutex_);
    auto next = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (next == entries_.end() || next->due > until) return false;
    now_ = std::max(now_, next->due);
    out = std::move(next->task);
    entries_.erase(next);
    return true;
}

int ManualScheduler::runPending() {
    int ran = 0;
    Task task;
    while (takeNextDue(now_, task)) {
        task();
        ++ran;
    }
    return ran;
}

void ManualScheduler::advance(double seconds) {
    double until;
    {
        std::lock_guard lock(mutex_);
        until = now_ + seconds;
    }
    Task task;
    while (takeNextDue(until, task))
        task();
    std::lock_guard lock(mutex_);
    now_ = until;
}

std::size_t ManualScheduler::waiting() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// --- background work

namespace {

// Plain threads taking tasks from one queue, started as work arrives, up to one per core. Every
// hand-off goes through our own mutex, so everything a poster did is visible to its task, and
// everything the tasks did is visible once waitForBackgroundWork() returns.
class BackgroundPool {
public:
    void run(Task task) {
        {
            std::lock_guard lock(mutex_);
            // Every thread has a task already: add one while there is room.
            if (!stopping_ && std::size_t(unfinished_) >= threads_.size() && threads_.size() < maxThreads_)
                startThread();
            if (live_ > 0) {
                tasks_.push_back(std::move(task));
                ++unfinished_;
                wake_.notify_one();
                return;
            }
        }
        // The threads have ended at exit, or none could be started: the task runs here rather than never.
        task();
    }

    void waitUntilIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return unfinished_ == 0; });
    }

    // At exit: the threads run what is queued (and what that queues), then end and are joined.
    void stop() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            threads.swap(threads_);
        }
        wake_.notify_all();
        for (std::thread& thread : threads)
            thread.join();
    }

private:
    void startThread(); // under mutex_

    void work() {
        ::pthread_setname_np(::pthread_self(), "q27.background");
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !tasks_.empty() || stopping_; });
            if (tasks_.empty()) break; // stopping, and nothing left to run
            Task task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            task = nullptr; // what it captured goes before anyone hears it finished
            lock.lock();
            if (--unfinished_ == 0) idle_.notify_all();
        }
        --live_;
    }

    const std::size_t maxThreads_ = std::max(2u, std::thread::hardware_concurrency());
    std::mutex mutex_;
    std::condition_variable wake_;     // a task was queued, or the pool stops
    std::condition_variable idle_;     // the last unfinished task finished
    std::deque<Task> tasks_;           // guarded by mutex_
    std::vector<std::thread> threads_; // guarded by mutex_
    int unfinished_ = 0;               // queued or running; guarded by mutex_
    int live_ = 0;                     // threads that have not ended; guarded by mutex_
    bool stopping_ = false;            // guarded by mutex_
};

BackgroundPool& backgroundPool() {
    // Never destroyed: its tasks may still queue work while the process exits.
    static auto* const pool = new BackgroundPool;
    return *pool;
}

void BackgroundPool::startThread() {
    static const bool joinedAtExit = std::atexit([] { backgroundPool().stop(); }) == 0;
    (void)joinedAtExit;
    try {
        threads_.emplace_back([this] { work(); });
        ++live_;
    } catch (const std::system_error&) {
        // Out of threads: the ones running take the task, or the caller runs it.
    }
}

} // namespace

void runInBackground(Task task) {
    backgroundPool().run(std::move(task));
}

void waitForBackgroundWork() {
    backgroundPool().waitUntilIdle();
}

} // namespace q27
