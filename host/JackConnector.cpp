/*
 * Runs JACK opens and closes from a queue on one worker thread. open() queues a call that stores
 * its answer and posts to the event pipe; the main thread then collects it with takeAnswer(). The
 * queue, the answer and the finishing flags share one mutex, and finish() waits for the queue to
 * drain.
 */
#include "host/JackConnector.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace q27::host {

struct JackConnector::Calls {
    explicit Calls(EventPipe& pipe) : events(pipe) {}

    // The thread: each call in turn until told to finish. Whatever it holds is closed here, never on
    // the main thread.
    void run() {
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [&] { return finishing || !queue.empty(); });
            // Empty here means finishing: calls still queued run first.
            if (queue.empty()) break;
            std::function<void()> call = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            call();
            lock.lock();
        }
        // An answer nobody took may hold a session whose close waits on the server. It goes with
        // the mutex free, so finish() can still give up at its deadline.
        std::optional<Answer> untaken = std::move(answer);
        lock.unlock();
        untaken.reset();
        lock.lock();
        finished = true;
        done.notify_all();
    }

    void add(std::function<void()> call) {
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(call));
        }
        wake.notify_one();
    }

    EventPipe& events;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::deque<std::function<void()>> queue;
    std::optional<Answer> answer;
    bool finishing = false;
    bool finished = false;
};

JackConnector::JackConnector(EventPipe& events)
    : calls_(std::make_shared<Calls>(events)), thread_([calls = calls_] { calls->run(); }) {}

JackConnector::~JackConnector() {
    if (thread_.joinable()) thread_.detach();
}

void JackConnector::open() {
    if (opening_) return;
    opening_ = true;
    // A plain pointer: the thread's own share keeps the state alive, and a shared one in the queue
    // would make it own itself.
    calls_->add([calls = calls_.get()] {
        Answer answer;
        answer.session = JackSession::open(calls->events, answer.failure);
        {
            std::lock_guard lock(calls->mutex);
            calls->answer = std::move(answer);
        }
        // Posted after the answer is stored, so the woken main thread finds it.
        calls->events.post(HostEvent::jack);
    });
}

std::optional<JackConnector::Answer> JackConnector::takeAnswer() {
    std::optional<Answer> taken;
    {
        std::lock_guard lock(calls_->mutex);
        taken.swap(calls_->answer);
    }
    if (taken) opening_ = false;
    return taken;
}

void JackConnector::close(std::unique_ptr<JackSession> session) {
    // A std::function must be copyable: the session rides in a shared_ptr, released on the thread.
    std::shared_ptr<JackSession> shared(std::move(session));
    if (shared->serverWentAway()) return leaveToLibjack(std::move(shared));
    // Reset inside the call, which runs unlocked; run() holds the mutex again when it destroys the
    // call itself.
    calls_->add([session = std::move(shared)]() mutable { session.reset(); });
}

bool JackConnector::finish(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(calls_->mutex);
    calls_->finishing = true;
    calls_->wake.notify_one();
    if (!calls_->done.wait_until(lock, deadline, [&] { return calls_->finished; })) return false;
    lock.unlock();
    thread_.join(); // it has nothing left to do but return
    return true;
}

} // namespace q27::host
