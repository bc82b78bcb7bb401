/*
 * Turns stop signals and posts from other threads into single bytes on a pipe, which the event
 * loop reads through a socket notifier. The constructor installs the signal handlers and the
 * destructor puts the earlier ones back. Reading empties the pipe first, then acts once.
 */
#include "host/EventPipe.h"

#include "host/HostFailure.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

namespace q27::host {

EventPipe::EventPipe() {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw HostFailure("cannot make a pipe for signals");
    // Set before the handlers are installed: a signal may arrive at once, and they reach the pipe
    // through it.
    instance_ = this;
    struct sigaction action {};
    action.sa_handler = [](int) { instance_->post(HostEvent::signal); };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &action, &previous_[i]);
    notifier_.emplace(fds_[0], QSocketNotifier::Read);
    QObject::connect(&*notifier_, &QSocketNotifier::activated, [this] { readEvents(); });
}

EventPipe::~EventPipe() {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &previous_[i], nullptr);
    notifier_.reset();
    instance_ = nullptr;
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void EventPipe::endEventLoop() {
    QCoreApplication::exit(0);
}

void EventPipe::post(HostEvent event) noexcept {
    const char byte = static_cast<char>(event);
    [[maybe_unused]] const auto written = ::write(fds_[1], &byte, 1);
}

// Reads until the non-blocking pipe is empty. Three jack bytes make one handler call; a signal
// among them ends the loop instead.
void EventPipe::readEvents() {
    char event = 0;
    bool stop = false, jackNews = false;
    while (::read(fds_[0], &event, 1) == 1) {
        stop = stop || event == static_cast<char>(HostEvent::signal);
        jackNews = jackNews || event == static_cast<char>(HostEvent::jack);
    }
    if (stop)
        endEventLoop();
    else if (jackNews && onJackNews_)
        onJackNews_();
}

} // namespace q27::host
