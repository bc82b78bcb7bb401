/*
 * Brings up JACK endpoints for tests: a real jackd with the dummy backend, or a bare socket that
 * stands in for a server. startDummyJackServer first takes a per-user file lock, then launches
 * jackd and polls through openClient until a probe gets in. The lock stays in the server object,
 * so a start after stop() skips the locking. FakeJackServer has to be started before
 * takeConnections, which does its work on the calling thread.
 */
#include "tests/support/JackServer.h"

#include "platform/JackClient.h"
#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace q27::test {
namespace {

void quiet(const char*) {}

} // namespace

StartedProcess::StartedProcess() {
    // Runs in the child between fork and exec. The setting survives the exec, so the kernel
    // signals the program when the thread that started it ends.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

StartedProcess::~StartedProcess() {
    stop();
}

void StartedProcess::stop() {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

DummyJackServer::Turn::~Turn() {
    // Closing the descriptor drops the flock. `turn` is declared before `jackd`, so it is
    // destroyed after it, and the next process gets its turn only once jackd has ended.
    if (lock >= 0) ::close(lock);
}

jack_client_t* DummyJackServer::openClient(const char* clientName) const {
    jack_client_t* client = openJackClient(clientName, JackUseExactName, name.constData()).client;
    jack_set_error_function(quiet);
    return client;
}

void DummyJackServer::stop() {
    jackd.stop();
}

DummyJackServer::Frozen::~Frozen() {
    ::kill(pid, SIGCONT);
}

DummyJackServer::Frozen DummyJackServer::freeze() const {
    const auto pid = static_cast<pid_t>(jackd.process.processId());
    ::kill(pid, SIGSTOP);
    // Constructed directly in the caller's object, as Frozen cannot be copied; SIGCONT is
    // therefore sent once.
    return Frozen(pid);
}

QString startDummyJackServer(DummyJackServer& server, int rate, int period) {
    const QString jackd = QStandardPaths::findExecutable("jackd");
    if (jackd.isEmpty()) return "jackd is not installed";
    if (server.turn.lock < 0) {
        // Not under TMPDIR: every test process has a temporary folder of its own.
        const QByteArray lockPath = QStringLiteral("/tmp/q27-tests-jackd-%1.lock").arg(::getuid()).toUtf8();
        server.name = QStringLiteral("q27-tests-%1").arg(::getuid()).toUtf8();
        // O_CLOEXEC matters here: a descriptor inherited by jackd would share the lock and hold it
        // for as long as jackd ran.
        server.turn.lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (server.turn.lock < 0 || ::flock(server.turn.lock, LOCK_EX) != 0)
            return "no turn for a JACK server: " + QString::fromLocal8Bit(std::strerror(errno));
    }
    // Puts jackd's error output into what readAll() returns for the failure message below.
    server.jackd.process.setProcessChannelMode(QProcess::MergedChannels);
    server.jackd.process.start(jackd, {"--no-realtime", "--sync", "-n", server.name, "-d", "dummy", "-r",
                                       QString::number(rate), "-p", QString::number(period)});
    // Every client that libjack opens, even one that finds no server, opens and closes libjack's
    // shared metadata store, which races with other processes doing the same: ask seldom.
    jack_client_t* probe = nullptr;
    waitUntil(
        [&] {
            probe = server.openClient("q27probe");
            // A jackd that has already exited ends the wait early with a null probe, which is
            // reported as a failed start.
            if (probe || server.jackd.process.state() == QProcess::NotRunning) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return false;
        },
        std::chrono::seconds(10));
    if (!probe) return "jackd could not start: " + QString::fromLocal8Bit(server.jackd.process.readAll());
    jack_client_close(probe);
    return {};
}

FakeJackServer::FakeJackServer(Answer answer) : answer_(answer) {
    static int made = 0;
    name_ =
        QStringLiteral("q27-tests-fake-%1-%2").arg(QCoreApplication::applicationPid()).arg(made++).toUtf8();
    // Where libjack (JACK 2) has a server of that name listen for its clients.
    path_ = QStringLiteral("/dev/shm/jack_%1_%2_0").arg(QString::fromUtf8(name_)).arg(::getuid()).toUtf8();
}

FakeJackServer::~FakeJackServer() {
    for (const int connection : kept_)
        ::close(connection);
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(path_.constData());
    }
}

QString FakeJackServer::start() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equal length is refused too, which leaves room for the terminating zero that the zeroed
    // address already holds.
    if (path_.size() >= qsizetype(sizeof address.sun_path)) return "the socket's path is too long";
    std::memcpy(address.sun_path, path_.constData(), std::size_t(path_.size()));
    // Non-blocking, so that accept4 in takeConnections fails instead of waiting once the queue is
    // empty, which ends its loop.
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0)
        return "no socket for a fake JACK server: " + QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

int FakeJackServer::takeConnections() {
    for (int connection; (connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        ++taken_;
        if (answer_ == Answer::hangUp)
            ::close(connection);
        else
            kept_.push_back(connection);
    }
    return taken_;
}

} // namespace q27::test
