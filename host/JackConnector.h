#pragma once
// The thread that waits on the JACK server for the main thread.
#include "host/EventPipe.h"
#include "host/JackSession.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace q27::host {

// Opens and closes the program's JACK sessions on a thread of its own, one call at a time, so the
// main thread never waits on a server that does not answer. Main thread.
class JackConnector {
public:
    explicit JackConnector(EventPipe& events);
    // After finish(): a thread it left to a hanging call stays with the process until its end.
    ~JackConnector();
    JackConnector(const JackConnector&) = delete;
    JackConnector& operator=(const JackConnector&) = delete;

    // Starts opening a session, unless one is opening or its answer has not been taken yet. The answer
    // comes as HostEvent::jack on the event pipe.
    void open();
    struct Answer {
        std::unique_ptr<JackSession> session; // null when none opened
        std::string failure;                  // then why
    };
    // The answer to open(), once it is there.
    std::optional<Answer> takeAnswer();
    // Closes a session the main thread has paused, in turn with the other calls. One whose server went
    // away is not closed but left to libjack (leaveToLibjack), which closes it in the next look for a
    // server: no look waits behind a close of ours, which can wait for good on such a client.
    void close(std::unique_ptr<JackSession> session);

    // Ends the thread once the calls asked of it are done, waiting for them until `deadline`. False
    // when one still waits on the server then: the thread is left to it, and with it the event pipe and
    // whatever the session renders, so the program must end without tearing them down.
    bool finish(std::chrono::steady_clock::time_point deadline);

private:
    struct Calls; // shared with the thread, which may outlive this object
    std::shared_ptr<Calls> calls_;
    std::thread thread_;
    bool opening_ = false; // from open() until its answer is taken
};

} // namespace q27::host
