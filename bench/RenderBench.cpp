// The whole program at work, run as a user runs it: `q27 render` into a new float WAV file each time
// (replacing a file would add the file system's rename work), timed and measured from outside
// (bench/ProgramBench.h says what the figures are).
//
// BM_RenderMinuteJob renders the generated minute job (bench/job), once or repeated, and, in the same
// iterations, the floor for it: the program job-floor, which starts, reads the job's files, mixes every
// voice once and writes the WAV (bench/floor/JobFloor.cpp says what it holds); over_floor is the ratio.
#include "Q27AU/patterns/StandardMidiFile.h"
#include "bench/ChildProcess.h"
#include "bench/ProgramBench.h"
#include "bench/job/RenderJob.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace q27 {
namespace {

namespace fs = std::filesystem;

constexpr int kLoops = 15;
constexpr double kDemoSeconds = kLoops * 4.0 + 4; // four bars at 120 BPM a loop, and the tail

struct Groove : StandardMidiFile::Visitor {
    std::vector<bench::MidiMessage> messages;
    std::int64_t length = 0;
    void channelMessage(const StandardMidiFile::ChannelMessage& m) override {
        messages.push_back({m.tick, {m.status, m.data1, m.data2}});
    }
    void trackEnd(std::int64_t tick) override { length = std::max(length, tick); }
};

// The demo groove's notes, looped: one track at its 120 BPM.
bool writeLoopedGroove(const fs::path& demo, const fs::path& out) {
    std::ifstream in(demo, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const std::optional<int> division = StandardMidiFile::ticksPerQuarter(bytes);
    if (!division) return false;
    Groove groove;
    StandardMidiFile::walk(bytes, groove);

    std::vector<bench::MidiMessage> looped;
    for (int loop = 0; loop < kLoops; ++loop)
        for (bench::MidiMessage m : groove.messages) {
            m.tick += loop * groove.length;
            looped.push_back(m);
        }
    std::stable_sort(looped.begin(), looped.end(),
                     [](const auto& a, const auto& b) { return a.tick < b.tick; });
    const auto file = bench::oneTrackMidiFile(*division, 500'000, looped, kLoops * groove.length);
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return true;
}

// Runs `q27 render OUT.wav arguments...` into a new file each iteration; the removal of the file
// afterwards is not timed. Answers the mean wall time.
double renderEachIteration(benchmark::State& state, const bench::Workspace& space,
                           const std::vector<std::string>& options, double audioSeconds,
                           const std::function<void()>& alsoMeasure = {}) {
    long peakKiB = 0;
    double wall = 0;
    int iteration = 0;
    for (auto _ : state) {
        const fs::path out = space.dir() / ("out-" + std::to_string(iteration++) + ".wav");
        std::vector<std::string> arguments{Q27_BINARY, "render", out.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const bench::ChildRun run = bench::runChild(arguments);
        if (!run.succeeded) {
            state.SkipWithError("q27 render failed");
            return 0;
        }
        state.SetIterationTime(run.seconds);
        wall += run.seconds;
        peakKiB = std::max(peakKiB, run.peakKiB);
        fs::remove(out);
        if (alsoMeasure) alsoMeasure();
    }
    bench::reportProgramRuns(state, audioSeconds, wall, peakKiB);
    return wall / static_cast<double>(state.iterations());
}

// The demo groove played for a minute (its four bars looped fifteen times, then the unit's 4 s tail),
// stock kit 1, 48 kHz, block 256.
void BM_RenderDemoGrooveMinute(benchmark::State& state) {
    const bench::Workspace space("q27-render-bench");
    const fs::path midi = space.dir() / "groove-minute.mid";
    if (!writeLoopedGroove(fs::path(Q27_BUILD_RESOURCES) / "demo" / "demo-groove.mid", midi)) {
        state.SkipWithError("the demo groove is missing: build the stock_kits target");
        return;
    }
    renderEachIteration(state, space, {"--midi", midi.string()}, kDemoSeconds);
}
BENCHMARK(BM_RenderDemoGrooveMinute)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The job's notes repeated `minutes` times, one minute after another, into the MIDI file.
bool writeRepeatedJob(const bench::RenderJob& job, int minutes, const fs::path& folder) {
    if (!job.write(folder)) return false;
    if (minutes == 1) return true;
    const auto minute = static_cast<std::int64_t>(bench::RenderJob::kSeconds * bench::RenderJob::kRate);
    std::vector<bench::MidiMessage> messages;
    for (int k = 0; k < minutes; ++k)
        for (const bench::RenderJob::Note& note : job.notes) {
            const auto key = static_cast<std::uint8_t>(36 + note.file);
            const std::int64_t at = k * minute + note.frame;
            messages.push_back({at, {0x99, key, static_cast<std::uint8_t>(note.velocity)}});
            messages.push_back({at + note.length, {0x89, key, 0}});
        }
    std::stable_sort(messages.begin(), messages.end(),
                     [](const auto& a, const auto& b) { return a.tick < b.tick; });
    // At 120 BPM and 24,000 ticks a quarter note, a tick is one frame at 48 kHz.
    const auto file = bench::oneTrackMidiFile(bench::RenderJob::kRate / 2, 500'000, messages,
                                              (minutes - 1) * minute + job.endFrame);
    std::ofstream out(bench::RenderJob::midiFile(folder), std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out.flush());
}

// The minute job (sixteen mono 16-bit WAVs, 1,385 notes at 120 BPM over 60 s) played `minutes` times
// in a row, into a new float WAV, against its floor in the same iterations: the program job-floor
// (bench/floor), timed from outside as the render is. over_floor is the ratio of the two.
void BM_RenderMinuteJob(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    const bench::Workspace space("q27-job-bench");
    const bench::RenderJob job = bench::RenderJob::make();
    if (!writeRepeatedJob(job, minutes, space.dir())) {
        state.SkipWithError("the job's files could not be written");
        return;
    }
    const std::string kit = bench::RenderJob::kitFolder(space.dir()).string();
    const std::string midi = bench::RenderJob::midiFile(space.dir()).string();
    const auto frames =
        static_cast<double>((minutes - 1) * bench::RenderJob::kSeconds * bench::RenderJob::kRate +
                            job.endFrame + 4 * bench::RenderJob::kRate);
    double floorSeconds = 0;
    int floors = 0;
    bool floorFailed = false;
    const auto measureFloor = [&] {
        const fs::path out = space.dir() / ("floor-" + std::to_string(floors++) + ".wav");
        const bench::ChildRun run = bench::runChild({Q27_FLOOR_BINARY, kit, midi, out.string()});
        floorFailed = floorFailed || !run.succeeded;
        floorSeconds += run.seconds;
        fs::remove(out);
    };
    const double wall = renderEachIteration(state, space, {"--midi", midi, "--kit-folder", kit},
                                            frames / bench::RenderJob::kRate, measureFloor);
    if (floors == 0) return;
    if (floorFailed) return state.SkipWithError("job-floor failed");
    state.counters["floor_ms"] = floorSeconds / floors * 1000;
    state.counters["over_floor"] = wall / (floorSeconds / floors);
}
BENCHMARK(BM_RenderMinuteJob)
    ->ArgName("minutes")
    ->Arg(1)
    ->Arg(10)
    ->Arg(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
} // namespace q27
