#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace q27 {

// Tasks handed to one thread's Qt event loop: a queue under a mutex, and an eventfd doorbell that a
// socket notifier on that thread answers. Qt's own event queue would carry them as well, but its
// locks are invisible to ThreadSanitizer; a mutex and a descriptor are not, so everything a thread did
// before handing a task over is known to happen before the task runs. (The main scheduler's only.)
class TaskInbox {
public:
    using Task = std::function<void()>;

    TaskInbox();
    ~TaskInbox();
    TaskInbox(const TaskInbox&) = delete;
    TaskInbox& operator=(const TaskInbox&) = delete;

    // Any thread. A caller that may be releasing the inbox's owner from inside a task keeps its own
    // reference for the call: the task can run, and its owner go, before the doorbell rings.
    void push(Task task);

    // The owner's thread: calls `onRing` from its event loop whenever tasks may be waiting. The
    // notifier belongs to `parent` (or is returned for the caller to own when `parent` is null).
    QObject* listen(QObject* parent, std::function<void()> onRing);
    // The owner's thread: runs the tasks queued so far, in order (later ones ring again).
    void runQueued();

private:
    std::mutex mutex_;
    std::deque<Task> tasks_; // guarded by mutex_
    int doorbell_ = -1;
};

} // namespace q27
