#pragma once
// A private JACK server for tests that play through JACK, and the clients that listen to it.
#include <QByteArray>
#include <QProcess>
#include <QString>

#include <jack/jack.h>
#include <sys/types.h>

#include <vector>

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

    // jackd stopped with SIGSTOP, as a server that hangs, until this goes: it continues it. The test's
    // own clients must stay meanwhile (closing one waits on the server), so the test keeps this in a
    // scope that ends before theirs.
    struct Frozen {
        explicit Frozen(pid_t stopped) : pid(stopped) {}
        ~Frozen();
        Frozen(const Frozen&) = delete;
        Frozen& operator=(const Frozen&) = delete;
        pid_t pid;
    };
    [[nodiscard]] Frozen freeze() const;
};

// Waits for the turn (unless the server has it), starts jackd with the dummy backend, synchronous so
// every cycle waits for the whole graph however loaded the machine, and waits until it takes clients.
// Empty when it came up; else why not. Quiets libjack's own messages in this process.
QString startDummyJackServer(DummyJackServer& server, int rate, int period);

// A socket where libjack looks for the JACK server of a name, with no server behind it: it takes each
// connection and never answers (a server that hangs), or hangs up at once (one that fails while it
// answers). libjack connects once to see that the server is there, then again to open the client, and
// waits until it is answered. It works only when asked, on the test's thread: a thread of its own, running
// while the test starts q27, would trip ThreadSanitizer (a fork of a process with threads).
class FakeJackServer {
public:
    enum class Answer { never, hangUp };
    explicit FakeJackServer(Answer answer);
    ~FakeJackServer(); // closes what it took and removes the socket
    FakeJackServer(const FakeJackServer&) = delete;
    FakeJackServer& operator=(const FakeJackServer&) = delete;

    // Empty when it listens; else why not.
    QString start();
    const QByteArray& name() const { return name_; }
    // Takes the connections waiting, without waiting itself, and answers them as it answers; the count
    // of connections taken so far.
    int takeConnections();

private:
    Answer answer_;
    QByteArray name_;
    QByteArray path_;
    int listener_ = -1;
    std::vector<int> kept_; // never answered
    int taken_ = 0;
};

} // namespace q27::test
