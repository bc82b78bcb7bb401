#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace q27 {

using Task = std::function<void()>;

// Work for the main thread: post() runs a task soon, after() once a delay has passed.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual void post(Task task) = 0;
    virtual void after(double seconds, Task task) = 0;
};

// The scheduler in use: the Qt event loop, or the one a test installed.
Scheduler& mainScheduler();
inline void postToMain(Task task) {
    mainScheduler().post(std::move(task));
}
inline void afterOnMain(double seconds, Task task) {
    mainScheduler().after(seconds, std::move(task));
}

// A scheduler whose time moves only when the test says so. Tasks run on the calling thread.
class ManualScheduler : public Scheduler {
public:
    void post(Task task) override;
    void after(double seconds, Task task) override;
    // Runs everything due now, including what those tasks post. Returns how many ran.
    int runPending();
    // Moves time forward, running each task when its time comes, in time order.
    void advance(double seconds);
    double now() const { return now_; }
    std::size_t waiting() const;

private:
    struct Entry {
        double due;
        std::uint64_t order;
        Task task;
    };
    bool takeNextDue(double until, Task& out);
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t counter_ = 0;
    double now_ = 0;
};

// Installs a scheduler as the main scheduler for its lifetime (tests).
class ScopedMainScheduler {
public:
    explicit ScopedMainScheduler(Scheduler& scheduler);
    ~ScopedMainScheduler();
    ScopedMainScheduler(const ScopedMainScheduler&) = delete;
    ScopedMainScheduler& operator=(const ScopedMainScheduler&) = delete;

private:
    Scheduler* previous_;
};

// A labelled thread that runs tasks one at a time, in order. The destructor runs what is queued,
// then joins.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Task task);
    // Runs the task and waits for it (never call from the queue itself).
    void sync(Task task);
    bool isCurrent() const;
    const std::string& label() const { return label_; }

private:
    void run();
    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

// Ticks on a serial queue: first after `first` seconds, then every `period`. Ticks never pile up:
// while one is queued or running, missed deadlines fold into one later tick. cancel() (and the
// destructor) guarantee that no tick starts afterwards; a tick already running finishes, and
// cancelling from inside a tick is allowed.
class RepeatingTimer {
public:
    RepeatingTimer(SerialQueue& queue, double first, double period, Task tick);
    ~RepeatingTimer();
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    void cancel();

private:
    struct Shared;
    void run();
    SerialQueue& queue_;
    std::chrono::steady_clock::duration first_, period_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

// Work off the main thread with no order promised (Qt's global thread pool).
void runInBackground(Task task);
// Waits until every background task has finished (tests, shutdown).
void waitForBackgroundWork();

} // namespace q27
