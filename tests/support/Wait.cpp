/*
 * Polls a condition, sleeping a millisecond between tries, until it holds or the time limit has
 * passed, and handles Qt events meanwhile on the application's thread.
 */
#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QThread>

#include <thread>

namespace q27::test {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto* app = QCoreApplication::instance();
    const bool onMain = app && QThread::currentThread() == app->thread();
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // The condition is tried before the clock, so one that already holds succeeds even with a
        // zero limit.
        if (std::chrono::steady_clock::now() > until) return false;
        if (onMain) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace q27::test
