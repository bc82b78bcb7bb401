/*
 * Carries closures from pushing threads to one event loop: a push queues the task and then adds to
 * an eventfd counter, the notifier on that descriptor fires, and its callback is expected to drain
 * the queue through runQueued().
 */
#include "platform/TaskInbox.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace q27 {

TaskInbox::TaskInbox() : doorbell_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (doorbell_ < 0) throw std::runtime_error("no eventfd for a task inbox");
}

TaskInbox::~TaskInbox() {
    ::close(doorbell_);
}

void TaskInbox::push(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Rung after the task is queued, so a thread that wakes finds it there.
    const std::uint64_t one = 1;
    while (::write(doorbell_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

QObject* TaskInbox::listen(QObject* parent, std::function<void()> onRing) {
    auto* bell = new QSocketNotifier(doorbell_, QSocketNotifier::Read, parent);
    QObject::connect(bell, &QSocketNotifier::activated, bell, std::move(onRing));
    return bell;
}

void TaskInbox::runQueued() {
    std::uint64_t rings = 0;
    while (::read(doorbell_, &rings, sizeof rings) < 0 && errno == EINTR) {
    } // cleared before taking: a task pushed from here on rings again
    std::deque<Task> batch;
    {
        // Swapped out so that tasks run without the mutex and may push more themselves.
        std::lock_guard lock(mutex_);
        batch.swap(tasks_);
    }
    for (Task& task : batch) {
        task();
        task = nullptr; // what it captured goes before the next one runs
    }
}

} // namespace q27
