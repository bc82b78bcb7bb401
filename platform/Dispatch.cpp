#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <future>
#include <pthread.h>

namespace q27 {
namespace {

// The Qt event loop of the application's main thread.
class QtMainScheduler : public Scheduler {
public:
    void post(Task task) override {
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
    }
    void after(double seconds, Task task) override {
        auto* app = QCoreApplication::instance();
        if (!app) return;
        const int ms = int(std::clamp(seconds, 0.0, 86400.0) * 1000.0 + 0.5);
        // singleShot must be called on a thread with an event loop; hop to the main thread first.
        QMetaObject::invokeMethod(
            app,
            [app, ms, task = std::move(task)]() mutable { QTimer::singleShot(ms, app, std::move(task)); },
            Qt::QueuedConnection);
    }
};

std::atomic<Scheduler*> installedScheduler{nullptr};

} // namespace

Scheduler& mainScheduler() {
    static QtMainScheduler qtScheduler;
    Scheduler* installed = installedScheduler.load(std::memory_order_acquire);
    return installed ? *installed : qtScheduler;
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

// --- SerialQueue

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {
    pthread_setname_np(thread_.native_handle(), label_.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach(); // the last owner let go from inside a task: the loop ends by itself
    else
        thread_.join();
}

void SerialQueue::async(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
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
    return thread_.get_id() == std::this_thread::get_id();
}

void SerialQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return; // stopping, and everything queued has run
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
    }
}

// --- RepeatingTimer

struct RepeatingTimer::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
    bool tickOutstanding = false; // queued or running: later deadlines fold into one tick
    std::recursive_mutex running; // held while a tick runs; cancel() waits on it (re-entrant from a tick)
    Task tick;
};

RepeatingTimer::RepeatingTimer(SerialQueue& queue, double first, double period, Task tick)
    : queue_(queue), first_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(std::max(0.0, first)))),
      period_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(std::max(0.001, period)))),
      shared_(std::make_shared<Shared>()) {
    shared_->tick = std::move(tick);
    thread_ = std::thread([this] { run(); });
}

RepeatingTimer::~RepeatingTimer() {
    cancel();
    if (thread_.joinable()) thread_.join();
}

void RepeatingTimer::cancel() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->cancelled = true;
    }
    shared_->wake.notify_all();
    std::lock_guard waitForRunningTick(shared_->running);
}

void RepeatingTimer::run() {
    auto deadline = std::chrono::steady_clock::now() + first_;
    std::unique_lock lock(shared_->mutex);
    for (;;) {
        if (shared_->wake.wait_until(lock, deadline, [this] { return shared_->cancelled; })) return;
        if (!shared_->tickOutstanding) {
            shared_->tickOutstanding = true;
            queue_.async([shared = shared_] {
                std::lock_guard running(shared->running);
                {
                    std::lock_guard lock(shared->mutex);
                    if (shared->cancelled) return;
                }
                shared->tick();
                std::lock_guard lock(shared->mutex);
                shared->tickOutstanding = false;
            });
        }
        const auto now = std::chrono::steady_clock::now();
        deadline += period_;
        if (deadline < now) deadline = now + period_;
    }
}

// --- background work

void runInBackground(Task task) {
    QThreadPool::globalInstance()->start(std::move(task));
}

void waitForBackgroundWork() {
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace q27
