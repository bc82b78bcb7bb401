// What an edit costs the main thread while another instance holds the file's save lock for a second
// (stopped in a debugger, suspended with ^Z, on a slow network disk).
//   BM_SettingEditWhileAnotherHoldsTheLock  the tempo set in the user defaults
//   BM_PadEditWhileAnotherHoldsTheLock      one pad's trim moved and state.json saved
// Each repetition: another process takes the lock and holds it for a second, and meanwhile the main
// thread makes 40 edits 25 ms apart. The counters give the median and the worst edit of them all
// (a call's wall time on the main thread); the benchmark's own time is the mean.
#include "Q27AU/model/Q27Model.h"
#include "bench/ScreenBenchSupport.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace q27 {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEditsPerHold = 40;
constexpr auto kBetweenEdits = std::chrono::milliseconds(25);
constexpr unsigned kHoldMicroseconds = 1'000'000;

// Another process holding the save lock of `file` for a second; returns once it holds it.
class AnotherInstanceHoldingTheLock {
public:
    explicit AnotherInstanceHoldingTheLock(const QString& file) {
        const QFileInfo info(file);
        const QByteArray lock = QFile::encodeName(info.absolutePath() + "/." + info.fileName() + ".lock");
        int ready[2];
        if (::pipe(ready) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            // Only calls that are safe after fork() in a process with threads.
            const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            [[maybe_unused]] const auto told = ::write(ready[1], "h", 1);
            ::usleep(kHoldMicroseconds);
            ::_exit(0);
        }
        char held = 0;
        holds_ = child_ > 0 && ::read(ready[0], &held, 1) == 1;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~AnotherInstanceHoldingTheLock() {
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
    }
    AnotherInstanceHoldingTheLock(const AnotherInstanceHoldingTheLock&) = delete;
    AnotherInstanceHoldingTheLock& operator=(const AnotherInstanceHoldingTheLock&) = delete;

    bool holds() const { return holds_; }

private:
    pid_t child_ = -1;
    bool holds_ = false;
};

// Runs `edit` kEditsPerHold times while another process holds the lock of `file`, then `settle`
// (untimed), and reports the median and worst edit over every repetition.
void measureEdits(benchmark::State& state, const QString& file, const std::function<void(int)>& edit,
                  const std::function<void()>& settle) {
    std::vector<double> seconds;
    for (auto _ : state) {
        double total = 0;
        {
            const AnotherInstanceHoldingTheLock another(file);
            if (!another.holds()) state.SkipWithError("the lock could not be held by another process");
            for (int i = 0; i < kEditsPerHold; ++i) {
                const auto start = Clock::now();
                edit(int(seconds.size()));
                const double took = std::chrono::duration<double>(Clock::now() - start).count();
                seconds.push_back(took);
                total += took;
                std::this_thread::sleep_for(kBetweenEdits);
            }
        }
        settle();
        state.SetIterationTime(total / kEditsPerHold);
    }
    std::sort(seconds.begin(), seconds.end());
    state.counters["median_ms"] = seconds[seconds.size() / 2] * 1e3;
    state.counters["worst_ms"] = seconds.back() * 1e3;
}

void BM_SettingEditWhileAnotherHoldsTheLock(benchmark::State& state) {
    bench::application();
    QTemporaryDir root;
    const QString path = root.filePath("defaults.json");
    UserDefaults defaults(path);
    defaults.set("bpm", 120);
    defaults.waitForWrites();
    measureEdits(
        state, path, [&](int n) { defaults.set("bpm", 100 + n % 50); }, [&] { defaults.waitForWrites(); });
}
BENCHMARK(BM_SettingEditWhileAnotherHoldsTheLock)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PadEditWhileAnotherHoldsTheLock(benchmark::State& state) {
    bench::application();
    QTemporaryDir root;
    qputenv("Q27_DOCUMENTS_DIR", QFile::encodeName(root.path()));
    const QString sample = root.filePath("kick.wav");
    QFile(sample).open(QIODevice::WriteOnly);
    Q27Model model(std::make_shared<UserDefaults>(root.filePath("defaults.json")));
    PadSlot& pad = *model.banks()[1][0];
    pad.setSampleURL(sample);
    model.saveState();
    model.waitForSaves();
    const QString stateFile = root.path() + "/Q27/state.json";
    measureEdits(
        state, stateFile,
        [&](int n) {
            pad.setStartPoint(float(n % 50) / 100.0f);
            model.saveState();
        },
        [&] { model.waitForSaves(); });
    qunsetenv("Q27_DOCUMENTS_DIR");
}
BENCHMARK(BM_PadEditWhileAnotherHoldsTheLock)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace q27
