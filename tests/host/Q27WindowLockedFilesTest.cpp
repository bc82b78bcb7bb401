// q27 beside another program that holds the lock of every stored file and never lets go (an instance
// stopped with ^Z, one in a debugger): a grid hit's save waits for it, one SIGTERM still ends q27 at
// once, and the hit is written without the lock, with one line naming the file.
#include "platform/Paths.h"
#include "tests/host/SilentWindowTest.h"
#include "tests/support/DeskPoints.h"
#include "tests/support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace q27::test {
namespace {

using namespace std::chrono_literals;

// The lock of the stored file at `path`, taken and held by this process until it goes.
class HeldLock {
public:
    explicit HeldLock(const QString& path) {
        const QFileInfo file(path);
        QDir().mkpath(file.absolutePath());
        fd_ = ::open(QFile::encodeName(file.absolutePath() + "/." + file.fileName() + ".lock").constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~HeldLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Answers once a file is opened: inotify tells when q27 opens a lock file to save.
class OpenWatch {
public:
    explicit OpenWatch(const QString& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN);
    }
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool opened() const {
        alignas(inotify_event) std::array<char, 4096> events{};
        return ::read(fd_, events.data(), events.size()) > 0;
    }

private:
    int fd_;
};

using Q27WindowBesideAnotherInstancesLocks = SilentWindowTest;

TEST_F(Q27WindowBesideAnotherInstancesLocks, EndsOnOneSignalAndWritesTheWaitingHitWithoutTheLock) {
    StartedProcess q27;
    q27.process.setProcessEnvironment(environment);
    q27.process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    q27.process.start(QStringLiteral(Q27_BINARY), {});
    ASSERT_TRUE(q27.process.waitForStarted(60000)) << q27.process.errorString().toStdString();
    const QString window = screen.windowNamed("^Q-27$", 60);
    ASSERT_FALSE(window.isEmpty()) << "no window: " << q27.process.readAllStandardError().toStdString();

    const QString documents = data.path() + "/" + paths::productId() + "/Documents";
    const QString patterns = documents + "/Q27/patterns.json";
    const QSize size = screen.geometry(window).size();
    screen.click(window, gridCellPoint(size, 0, 3));
    ASSERT_TRUE(waitUntil([&] { return storedSteps(data.path()).size() == 1; }, 60s));

    std::vector<std::unique_ptr<HeldLock>> locks;
    for (const QString& file :
         {patterns, documents + "/Q27/patternBars.json", documents + "/Q27/state.json",
          documents + "/pattern-presets.json", config.path() + "/" + paths::productId() + "/defaults.json"}) {
        locks.push_back(std::make_unique<HeldLock>(file));
        ASSERT_TRUE(locks.back()->held()) << file.toStdString();
    }
    const OpenWatch lockOpened(documents + "/Q27/.patterns.json.lock");
    screen.click(window, gridCellPoint(size, 4, 3));
    ASSERT_TRUE(waitUntil([&] { return lockOpened.opened(); }, 60s)) << "the hit's save did not begin";

    expectEndsOnOneSignal(q27.process, 30s);
    EXPECT_EQ(storedSteps(data.path()), (std::vector<std::int64_t>{0, 4}));
    const QString said = QString::fromLocal8Bit(q27.process.readAllStandardError());
    EXPECT_EQ(said.count("stored file: could not lock " + patterns + ": "), 1) << said.toStdString();
    EXPECT_TRUE(said.contains("the edit is written unlocked")) << said.toStdString();
}

} // namespace
} // namespace q27::test
