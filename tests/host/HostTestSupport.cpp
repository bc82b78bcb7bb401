/*
 * Starts a program as a child process, waits for it and gathers its exit state and output; the
 * other helpers prepare environments and files for such runs or judge their results. runQ27 hands
 * the built binary to runProgram, which does the work. Helpers that use ASSERT macros return early
 * on failure but do not end the calling test by themselves.
 */
#include "tests/host/HostTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <thread>

namespace q27::test {

void limitChild(QProcess& process, std::vector<ResourceLimit> limits) {
    // The closure holds its own copy of the limits because it runs later, when start() forks. It
    // must therefore be set before start().
    process.setChildProcessModifier([limits = std::move(limits)] {
        for (const ResourceLimit& limit : limits) {
            // With the hard limit equal to the soft one, an unprivileged child cannot raise it
            // again.
            const rlimit value{static_cast<rlim_t>(limit.value), static_cast<rlim_t>(limit.value)};
            ::setrlimit(static_cast<__rlimit_resource_t>(limit.resource), &value);
        }
    });
}

ProgramRun runQ27(const QStringList& arguments, const QProcessEnvironment& extra, int seconds,
                  const std::vector<ResourceLimit>& limits) {
    return runProgram(QStringLiteral(Q27_BINARY), arguments, extra, seconds, limits);
}

ProgramRun runProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& extra,
                      int seconds, const std::vector<ResourceLimit>& limits) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inserted last, so a variable in extra replaces the inherited one of the same name.
    environment.insert(extra);
    process.setProcessEnvironment(environment);
    if (!limits.empty()) limitChild(process, limits);
    process.start(program, arguments);
    ProgramRun run;
    // False means the time ran out or the program never started; both are reported as crashed. The
    // second wait, after the kill, lets the child end before its status and output are read.
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished();
        run.crashed = true;
    }
    run.crashed = run.crashed || process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

QProcessEnvironment withoutJackServer() {
    QProcessEnvironment environment;
    // The process id keeps test programs running side by side from sharing a name. Only this
    // variable is returned, to be laid over a full environment.
    environment.insert("JACK_DEFAULT_SERVER",
                       QStringLiteral("q27-test-none-%1").arg(QCoreApplication::applicationPid()));
    return environment;
}

QProcessEnvironment windowEnvironment(const QString& display, const QString& data, const QString& config) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    // No session bus here: Qt's accessibility bridge would otherwise wait for one at start-up.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    environment.insert("XDG_DATA_HOME", data);
    environment.insert("XDG_CONFIG_HOME", config);
    return environment;
}

void expectEndsOnOneSignal(QProcess& process, std::chrono::seconds limit) {
    // processId() is 0 for a program that has ended, and kill(0, ...) would signal the test's own
    // process group, so this check has to come first.
    ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
    ::kill(pid_t(process.processId()), SIGTERM);
    const bool ended = process.waitForFinished(int(std::chrono::milliseconds(limit).count()));
    if (!ended) process.kill(); // before the server it waits on is continued: else it would end anyway
    ASSERT_TRUE(ended) << "still running " << limit.count() << " s after SIGTERM";
    // A program killed by SIGTERM's default action would count as CrashExit, so this shows that it
    // handled the signal and left by itself.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

void expectOneLine(const ProgramRun& run, const QString& naming) {
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith("q27: ")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(naming)) << run.err.toStdString() << " should name " << naming.toStdString();
}

std::vector<std::int64_t> storedSteps(const QString& data) {
    QDirIterator files(data, {"patterns.json"}, QDir::Files, QDirIterator::Subdirectories);
    if (!files.hasNext()) return {};
    QFile file(files.next());
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The last argument turns exceptions off: malformed text gives a discarded value, which is no
    // object, and the result is an empty list.
    const nlohmann::json patterns = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    std::vector<std::int64_t> steps;
    if (!patterns.is_object() || !patterns.contains("0_0") || !patterns["0_0"].is_array()) return steps;
    // A hit without a step is kept as -1, so it shows up in a comparison instead of vanishing.
    for (const auto& hit : patterns["0_0"])
        steps.push_back(hit.value("step", std::int64_t(-1)));
    return steps;
}

void writeCompanionKit(const QString& kitFolder, const Q27AUShared::Kit& kit) {
    QFile json(kitFolder + "/kit.json");
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    // Comparing the count with the encoded size catches a short write; the file closes when it
    // leaves scope.
    ASSERT_EQ(json.write(QByteArray::fromStdString(kit.encode())), static_cast<qint64>(kit.encode().size()));
}

} // namespace q27::test
