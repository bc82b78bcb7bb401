#pragma once
#include <cstdint>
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

// The scheduler in use: the Qt event loop of the application's main thread (tasks posted before the
// application exists, or after it is gone, are dropped), or the one a test installed.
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

// A labelled thread (a plain thread, named after the label: it needs no Qt application) that runs
// tasks one at a time, in order. The destructor runs what is queued, then joins; releasing the queue
// from inside one of its own tasks is allowed (the thread then ends on its own once the queue is
// drained).
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Any thread, a task of this queue included.
    void async(Task task);
    // Runs the task and waits for it (never call from the queue itself).
    void sync(Task task);
    bool isCurrent() const;
    const std::string& label() const { return label_; }

private:
    friend class RepeatingTimer;
    struct Core;
    std::string label_;
    std::shared_ptr<Core> core_; // shared with the thread, and with a caller of async() meanwhile
    std::thread thread_;
    std::thread::id threadId_;
};

// Ticks on a serial queue: first after `first` seconds, then every `period`, from deadlines the
// queue's thread waits for. Ticks never pile up: deadlines missed while the queue is busy (a long tick
// included) fold into one later tick. cancel() (and the destructor) guarantee that no tick starts
// afterwards; a tick already running finishes first, and cancelling from inside a tick is allowed.
// The queue must outlive the timer.
class RepeatingTimer {
public:
    RepeatingTimer(SerialQueue& queue, double first, double period, Task tick);
    ~RepeatingTimer();
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    void cancel();

    struct State; // shared with the queue's thread (and a manual clock)

private:
    SerialQueue& queue_;
    std::shared_ptr<State> state_;
};

// Time for repeating timers that moves only when a test says so: while one lives, the repeating
// timers created meanwhile tick from it instead of from the wall clock (on their queues, as ever).
class ManualTimerClock {
public:
    ManualTimerClock();
    ~ManualTimerClock();
    ManualTimerClock(const ManualTimerClock&) = delete;
    ManualTimerClock& operator=(const ManualTimerClock&) = delete;

    // Moves time forward. Each tick falling due is queued on its timer's queue, unless the timer's
    // last tick is still outstanding (then the deadline folds into it, as on the wall clock). Returns
    // once every tick it queued has run, and every task queued before now on the timers' queues too;
    // from inside a tick, it does not wait for that tick's own queue.
    void advance(double seconds);

    struct Core;

private:
    std::shared_ptr<Core> core_;
    std::shared_ptr<Core> previous_;
};

// Work off the main thread, in parallel, with no order promised: plain threads, up to one per core.
// Whatever the caller did before is visible to the task. What is queued at exit still runs (and the
// application's end waits for it); the threads are joined.
void runInBackground(Task task);
// Waits until every background task has finished (tests, shutdown); what they did is then visible.
// Never from a background task.
void waitForBackgroundWork();

} // namespace q27
