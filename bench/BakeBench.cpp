// Baking a sixteen-pad kit, against the same work done by sox, and loading alone.
//   cpu_per_kit  processor time for the kit on all cores together (for sox, its processes'), so the
//                bake and sox compare per core whatever runs in parallel
#include "Q27AU/engine/AudioLoading.h"
#include "Q27AU/engine/PadBaking.h"
#include "Q27AU/engine/Q27AudioUnit.h"
#include "bench/ScreenBenchSupport.h"
#include "bench/job/RenderJob.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace q27;

constexpr int kFileRate = 44100;

// Sixteen one-second stereo drum sounds at 44.1 kHz, 16-bit: a pitched body falling in frequency
// under a noise burst, each pad tuned and decayed differently.
class DrumFiles {
public:
    DrumFiles() {
        std::mt19937 random(27);
        std::normal_distribution<float> noise(0, 1);
        for (int pad = 0; pad < kPadCount; ++pad) {
            const double body = 50 + 40.0 * pad, decay = 4 + pad, burst = 20 + 10.0 * (pad % 5);
            std::vector<short> interleaved(2 * kFileRate);
            for (int i = 0; i < kFileRate; ++i) {
                const double t = double(i) / kFileRate;
                const double sweep = body * (1 + 2 * std::exp(-t * 30));
                const double x = 0.6 * std::exp(-t * decay) * std::sin(2 * std::numbers::pi * sweep * t) +
                                 0.3 * std::exp(-t * burst) * noise(random);
                interleaved[2 * i] = short(std::clamp(x, -1.0, 1.0) * 32767);
                interleaved[2 * i + 1] = short(std::clamp(0.9 * x, -1.0, 1.0) * 32767);
            }
            SF_INFO info{};
            info.samplerate = kFileRate;
            info.channels = 2;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            const QString path = dir_.path() + QString("/drum%1.wav").arg(pad);
            SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
            sf_writef_short(file, interleaved.data(), kFileRate);
            sf_close(file);
            paths_.push_back(path);
        }
    }
    const std::vector<QString>& paths() const { return paths_; }
    QString outputFolder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    std::vector<QString> paths_;
};

const DrumFiles& drums() {
    static const DrumFiles files;
    return files;
}

std::vector<PadSource> kit(bool withSettings) {
    std::vector<PadSource> sources;
    for (int pad = 0; pad < kPadCount; ++pad) {
        PadSettings settings;
        if (withSettings) {
            settings.pitch = 3;
            settings.speed = 1.2f;
            settings.crush = 0.3f;
            settings.drive = 0.4f;
            settings.tone = -0.3f;
            settings.pan = 0.25f;
        }
        sources.push_back({drums().paths()[std::size_t(pad)], settings});
    }
    return sources;
}

// Processor seconds used so far by this process (RUSAGE_SELF) or its ended children (RUSAGE_CHILDREN).
double cpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs `kitOnce` each iteration and reports the processor time per kit of `who`.
template <class Work> void perKit(benchmark::State& state, int who, Work kitOnce) {
    const double before = cpuSeconds(who);
    for (auto _ : state)
        kitOnce();
    state.counters["cpu_per_kit"] = (cpuSeconds(who) - before) / static_cast<double>(state.iterations());
}

// The whole kit as the mirror bakes it: pads in parallel.
void BakeKit(benchmark::State& state) {
    const auto sources = kit(true);
    perKit(state, RUSAGE_SELF, [&] { benchmark::DoNotOptimize(buildPadBuffers(sources)); });
}
BENCHMARK(BakeKit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The same kit one pad after the other, as a single thread would.
void BakeKitOneThread(benchmark::State& state) {
    const auto sources = kit(true);
    perKit(state, RUSAGE_SELF, [&] {
        for (const auto& source : sources)
            benchmark::DoNotOptimize(buildPadBuffer(*source.url, source.settings));
    });
}
BENCHMARK(BakeKitOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// sox doing the same conversion, pitch and tempo for each file, one process after the other.
void SoxSixteenFiles(benchmark::State& state) {
    const std::string out = (drums().outputFolder() + "/sox-out.wav").toStdString();
    const auto run = [&](const QString& in) {
        const std::string input = in.toStdString();
        const char* argv[] = {"sox",   "-V1", input.c_str(), out.c_str(), "rate", "48k",
                              "pitch", "300", "tempo",       "1.2",       nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "sox", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
            return false;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    if (!run(drums().paths().front())) {
        state.SkipWithError("sox is not installed (scripts/bench installs it)");
        return;
    }
    perKit(state, RUSAGE_CHILDREN, [&] {
        for (const auto& path : drums().paths())
            run(path);
    });
}
BENCHMARK(SoxSixteenFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Loading and converting to 48 kHz without pitch or speed, as a kit with neutral pads bakes.
void LoadKit(benchmark::State& state) {
    const auto sources = kit(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(buildPadBuffers(sources));
}
BENCHMARK(LoadKit)->Unit(benchmark::kMillisecond)->UseRealTime();

void LoadKitOneThread(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& path : drums().paths())
            benchmark::DoNotOptimize(loadPCM(path));
}
BENCHMARK(LoadKitOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// A kit folder at the render rate through the unit, the way `q27 render --kit-folder` loads one: the
// minute job's sixteen mono 16-bit 48 kHz files, read, wrapped and installed.
void LoadKitFolder48k(benchmark::State& state) {
    bench::application(); // the unit's queues run their tasks from Qt event loops, which need it
    const QTemporaryDir dir;
    const std::filesystem::path folder = QFile::encodeName(dir.path()).toStdString();
    if (!bench::RenderJob::make().write(folder)) {
        state.SkipWithError("the job's files could not be written");
        return;
    }
    const auto unit = Q27AudioUnit::create({}).unit;
    std::mutex mutex;
    std::condition_variable installed;
    int installs = 0;
    unit->setOnTableChanged([&](std::shared_ptr<const PadTable>) {
        std::lock_guard lock(mutex);
        ++installs;
        installed.notify_all();
    });
    const QString kitFolder = QFile::decodeName(bench::RenderJob::kitFolder(folder).c_str());
    for (auto _ : state) {
        std::unique_lock lock(mutex);
        const int before = installs;
        unit->loadKit(kitFolder, "JOB");
        if (!installed.wait_for(lock, std::chrono::seconds(30), [&] { return installs > before; })) {
            state.SkipWithError("the kit was not installed");
            break;
        }
    }
    unit->setOnTableChanged(nullptr);
}
BENCHMARK(LoadKitFolder48k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
