#include "platform/Dispatch.h"

#include "platform/TaskInbox.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>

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
        const int ms = int(std::clamp(seconds, 0.0, 86400.0) * 1000.0 + 0.5);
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

// Tasks reach the pool's threads through a queue of our own, and their ends are counted under the
// same mutex, so ThreadSanitizer sees both hand-offs (the pool's own locks are invisible to it). The
// runnable the pool gets carries nothing.
struct BackgroundWork {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Task> tasks;
    int unfinished = 0;
};

BackgroundWork& backgroundWork() {
    // Lives as long as the process: the pool's threads may still be finishing a task at exit.
    static BackgroundWork* const work = new BackgroundWork;
    return *work;
}

void runOneBackgroundTask() {
    auto& work = backgroundWork();
    Task task;
    {
        std::lock_guard lock(work.mutex);
        task = std::move(work.tasks.front());
        work.tasks.pop_front();
    }
    task();
    task = nullptr;
    std::lock_guard lock(work.mutex);
    if (--work.unfinished == 0) work.idle.notify_all();
}

} // namespace

void runInBackground(Task task) {
    auto& work = backgroundWork();
    {
        std::lock_guard lock(work.mutex);
        work.tasks.push_back(std::move(task));
        ++work.unfinished;
    }
    QThreadPool::globalInstance()->start(&runOneBackgroundTask);
}

void waitForBackgroundWork() {
    auto& work = backgroundWork();
    {
        std::unique_lock lock(work.mutex);
        work.idle.wait(lock, [&] { return work.unfinished == 0; });
    }
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace q27
