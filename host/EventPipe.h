#pragma once
// What wakes the live program's event loop from outside it: a stop signal, or news from JACK.
#include <QSocketNotifier>

#include <csignal>
#include <functional>
#include <iterator>
#include <optional>

namespace q27::host {

enum class HostEvent : char {
    signal = 's', // SIGINT, SIGTERM or SIGHUP: quit
    jack = 'j',   // from a JACK thread: the server went away, its format changed, a client was opened
};

// A pipe the signal handlers and the JACK threads write to (a write is all a signal handler may do).
// The event loop ends on a signal; on JACK's news it calls the handler, which looks at what changed.
// Main thread, but for post().
class EventPipe {
public:
    EventPipe();
    ~EventPipe(); // the signals' earlier handlers come back
    EventPipe(const EventPipe&) = delete;
    EventPipe& operator=(const EventPipe&) = delete;

    // Ends every event loop running, the main one and any a dialog runs inside it. Not quit(): that
    // first asks each window to close, and a sheet asked so closes itself and keeps the program.
    static void endEventLoop();

    // Any thread, and async-signal-safe. A write, so a cancellation point: a thread that may be
    // cancelled (JACK's) calls it with cancellation off, or a forced unwind would end here.
    void post(HostEvent event) noexcept;
    void setOnJackNews(std::function<void()> handler) { onJackNews_ = std::move(handler); }

private:
    static constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

    void readEvents();

    static inline EventPipe* instance_ = nullptr;
    int fds_[2] = {-1, -1};
    struct sigaction previous_[std::size(kStopSignals)]{};
    std::optional<QSocketNotifier> notifier_;
    std::function<void()> onJackNews_;
};

} // namespace q27::host
