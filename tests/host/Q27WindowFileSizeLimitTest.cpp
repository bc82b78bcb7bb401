// q27 under a file-size limit that no save fits in: the window opens, an edit whose save fails says
// "File too large" with the file's path, q27 runs on and keeps the edit, which the next save writes
// once the limit is lifted, and one SIGTERM ends it with status 0.
#include "platform/Paths.h"
#include "tests/host/SilentWindowTest.h"
#include "tests/support/DeskPoints.h"
#include "tests/support/Wait.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <vector>

namespace q27::test {
namespace {

using namespace std::chrono_literals;

using Q27WindowUnderAFileSizeLimit = SilentWindowTest;

TEST_F(Q27WindowUnderAFileSizeLimit, SaysWhatItCouldNotWriteKeepsTheEditAndEndsOnOneSignal) {
    QTemporaryDir libraries;
    ASSERT_TRUE(libraries.isValid());
    // libjack is kept out (the window runs on the silent clock): under the limit it would leave its
    // metadata database in /dev/shm, which every JACK client of this user shares, cut short.
    QFile notALibrary(libraries.filePath("libjack.so.0"));
    ASSERT_TRUE(notALibrary.open(QIODevice::WriteOnly) && notALibrary.write("not a library\n") > 0);
    notALibrary.close();

    environment.insert("LD_LIBRARY_PATH", libraries.path());
    StartedProcess q27;
    q27.process.setProcessEnvironment(environment);
    q27.process.setChildProcessModifier([] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // One byte: no save fits. The hard limit stays open, so that the test can lift it.
        const rlimit limit{1, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    q27.process.start(QStringLiteral(Q27_BINARY), {});
    QByteArray err;
    const auto said = [&](const QByteArray& text) {
        q27.process.waitForReadyRead(100);
        err += q27.process.readAllStandardError();
        return err.contains(text);
    };
    const QString window = screen.windowNamed("^Q-27$", 60);
    ASSERT_FALSE(window.isEmpty()) << "no window: " << (said("") ? err.toStdString() : "");

    const QString patterns = data.path() + "/" + paths::productId() + "/Documents/Q27/patterns.json";
    const QSize size = screen.geometry(window).size();
    screen.click(window, gridCellPoint(size, 0, 3));
    EXPECT_TRUE(waitUntil(
        [&] {
            return said("stored file: could not write " + QFile::encodeName(patterns) + ": File too large");
        },
        60s))
        << err.toStdString();
    ASSERT_EQ(q27.process.state(), QProcess::Running) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(patterns));

    const rlimit lifted{RLIM_INFINITY, RLIM_INFINITY};
    ASSERT_EQ(::prlimit(pid_t(q27.process.processId()), RLIMIT_FSIZE, &lifted, nullptr), 0);
    screen.click(window, gridCellPoint(size, 4, 3));
    EXPECT_TRUE(waitUntil([&] { return storedSteps(data.path()).size() == 2; }, 60s));
    EXPECT_EQ(storedSteps(data.path()), (std::vector<std::int64_t>{0, 4})) << "the first edit was kept";
    expectEndsOnOneSignal(q27.process, 60s);
}

} // namespace
} // namespace q27::test
