#pragma once
// A private JACK server for tests that play through JACK, and the clients that listen to it.
#include <QByteArray>
#include <QProcess>
#include <QString>

#include <jack/jack.h>

namespace q27::test {

// A process the test started: stopped when the test ends, and told to stop when the test's process
// dies first.
struct StartedProcess {
    StartedProcess();
    ~StartedProcess();
    // SIGTERM, and SIGKILL if it has not ended within 5 s; waits until it has ended.
    void stop();
    QProcess process;
};

// A private jackd. One runs at a time among all the test processes of this user, always under the
// same name: JACK serves only a few servers at once, frees the entry of a server that died only when
// one of the same name starts, and its shared registries race when many start together.
struct DummyJackServer {
    // The lock held while this server lives; released after jackd has stopped.
    struct Turn {
        int lock = -1;
        ~Turn();
    } turn;
    StartedProcess jackd;
    QByteArray name;

    // A client under exactly this name; null when it cannot connect. libjack stays quiet.
    jack_client_t* openClient(const char* clientName) const;
    // Stops jackd, as a user stopping the server does, and waits until it has gone; the turn stays
    // this server's, so startDummyJackServer can start it again.
    void stop();
};

// Waits for the turn (unless the server has it), starts jackd with the dummy backend, synchronous so
// every cycle waits for the whole graph however loaded the machine, and waits until it takes clients.
// Empty when it came up; else why not. Quiets libjack's own messages in this process.
QString startDummyJackServer(DummyJackServer& server, int rate, int period);

} // namespace q27::test
