// Cold start of the plain program to its window under a virtual X display: from spawning `q27` to its
// "Q-27" window being mapped and viewable (painted right after), polled every 10 ms with xdotool.
// Without a JACK server q27 runs on its silent clock, as a first start usually does. Skipped when
// Xvfb or xdotool is missing.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace q27 {
namespace {

bool windowShown(const QString& display) {
    QProcess search;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    search.setProcessEnvironment(environment);
    search.start("xdotool", {"search", "--onlyvisible", "--name", "^Q-27$"});
    search.waitForFinished(5000);
    return !search.readAllStandardOutput().trimmed().isEmpty();
}

void BM_ColdStartToWindow(benchmark::State& state) {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
        QStandardPaths::findExecutable("xdotool").isEmpty())
        return state.SkipWithError("Xvfb or xdotool is not installed");
    // Xvfb takes the first free display itself and names it on its output once it accepts clients.
    QProcess xvfb;
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "800x1100x24", "-nolisten", "tcp"});
    QByteArray number;
    while (!number.endsWith('\n') && xvfb.waitForReadyRead(30000))
        number += xvfb.readAllStandardOutput();
    if (number.trimmed().isEmpty()) return state.SkipWithError("Xvfb did not start");
    const QString display = ":" + QString::fromLatin1(number.trimmed());

    QTemporaryDir home; // a first start: no settings, no state
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("Q27_RESOURCES_DIR", Q27_BUILD_RESOURCES);
    environment.insert("JACK_NO_START_SERVER", "1");
    for (auto _ : state) {
        QProcess q27;
        q27.setProcessEnvironment(environment);
        q27.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const auto start = std::chrono::steady_clock::now();
        q27.start(QStringLiteral(Q27_BINARY), {});
        while (!windowShown(display) && q27.state() != QProcess::NotRunning)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        q27.terminate();
        q27.waitForFinished(10000);
    }
    xvfb.terminate();
    xvfb.waitForFinished();
}
BENCHMARK(BM_ColdStartToWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace q27
