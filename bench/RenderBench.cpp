// The whole program at work, run as a user runs it: `q27 render` into a new float WAV file each time
// (replacing a file would add the file system's rename work), timed and measured from outside.
//   wall time    real time of the whole process, start-up and file writing included
//   x_realtime   seconds of audio written per second of wall time
//   peak_rss     the process's peak resident memory
//
// BM_RenderMinuteJob renders the generated minute job (bench/job) and, in the same iterations, the
// floor for it: starting a process (/bin/true), one write() of a file of the output's size, and a
// plain loop that reads every voice's samples once into the output; over_floor is the ratio.
#include "Q27AU/patterns/StandardMidiFile.h"
#include "bench/ChildProcess.h"
#include "bench/job/RenderJob.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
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

// A folder for one benchmark's files, gone with it; the build's stock kits and no companion kit
// from the real home folder for the program it runs.
class Workspace {
public:
    explicit Workspace(const std::string& name)
        : dir_(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        fs::create_directories(dir_ / "data");
        ::setenv("Q27_RESOURCES_DIR", Q27_BUILD_RESOURCES, 1);
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    }
    ~Workspace() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

// Runs `q27 render OUT.wav arguments...` into a new file each iteration; the removal of the file
// afterwards is not timed. Answers the mean wall time.
double renderEachIteration(benchmark::State& state, const Workspace& space,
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
    state.counters["x_realtime"] = audioSeconds * static_cast<double>(state.iterations()) / wall;
    state.counters["peak_rss"] = benchmark::Counter(
        static_cast<double>(peakKiB) * 1024, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    return wall / static_cast<double>(state.iterations());
}

// The demo groove played for a minute (its four bars looped fifteen times, then the unit's 4 s tail),
// stock kit 1, 48 kHz, block 256.
void BM_RenderDemoGrooveMinute(benchmark::State& state) {
    const Workspace space("q27-render-bench");
    const fs::path midi = space.dir() / "groove-minute.mid";
    if (!writeLoopedGroove(fs::path(Q27_BUILD_RESOURCES) / "demo" / "demo-groove.mid", midi)) {
        state.SkipWithError("the demo groove is missing: build the stock_kits target");
        return;
    }
    renderEachIteration(state, space, {"--midi", midi.string()}, kDemoSeconds);
}
BENCHMARK(BM_RenderDemoGrooveMinute)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor's own work for the job: every voice's samples read once into a zeroed stereo output, as
// a plain loop, and that output written with one write() into a new file.
class Floor {
public:
    Floor(const bench::RenderJob& job, std::size_t frames) : output_(2 * frames) {
        for (std::size_t k = 0; k < samples_.size(); ++k)
            for (const std::int16_t s : job.samples[k])
                samples_[k].push_back(static_cast<float>(s) / 32768.0f);
        std::array<std::int64_t, bench::RenderJob::kPads> next;
        next.fill(static_cast<std::int64_t>(frames));
        for (auto note = job.notes.rbegin(); note != job.notes.rend(); ++note) { // a voice ends at the next
            auto& until = next[static_cast<std::size_t>(note->file)];
            const auto length = std::min<std::int64_t>(
                until - note->frame, static_cast<std::int64_t>(samples_[note->file].size()) - 1);
            voices_.push_back({note->frame, length, note->file, static_cast<float>(note->velocity) / 127.0f});
            until = note->frame;
        }
    }

    double mixSeconds() {
        const auto start = std::chrono::steady_clock::now();
        std::fill(output_.begin(), output_.end(), 0.0f);
        for (const Voice& voice : voices_) {
            const float* in = samples_[static_cast<std::size_t>(voice.file)].data();
            float* out = output_.data() + 2 * voice.frame;
            for (std::int64_t i = 0; i < voice.length; ++i) {
                out[2 * i] += in[i] * voice.level;
                out[2 * i + 1] += in[i] * voice.level;
            }
        }
        benchmark::DoNotOptimize(output_.data());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    double writeSeconds(const fs::path& path) const {
        const auto start = std::chrono::steady_clock::now();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const auto bytes = static_cast<ssize_t>(output_.size() * sizeof(float));
        const bool written = fd >= 0 && ::write(fd, output_.data(), static_cast<std::size_t>(bytes)) == bytes;
        if (fd >= 0) ::close(fd);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        fs::remove(path);
        return written ? seconds : -1;
    }

private:
    struct Voice {
        std::int64_t frame;
        std::int64_t length;
        int file;
        float level;
    };
    std::array<std::vector<float>, bench::RenderJob::kPads> samples_;
    std::vector<Voice> voices_;
    std::vector<float> output_;
};

// The minute job: sixteen mono 16-bit WAVs, 1,385 notes at 120 BPM over 60 s, into a new float WAV.
void BM_RenderMinuteJob(benchmark::State& state) {
    const Workspace space("q27-job-bench");
    const bench::RenderJob job = bench::RenderJob::make();
    if (!job.write(space.dir())) {
        state.SkipWithError("the job's files could not be written");
        return;
    }
    const auto frames = static_cast<std::size_t>(job.endFrame + 4 * bench::RenderJob::kRate);
    Floor floor(job, frames);
    double start = 0, write = 0, mix = 0;
    int floors = 0;
    const auto measureFloor = [&] {
        start += bench::runChild({"/bin/true"}).seconds;
        write += floor.writeSeconds(space.dir() / ("floor-" + std::to_string(floors) + ".raw"));
        mix += floor.mixSeconds();
        ++floors;
    };
    const double wall =
        renderEachIteration(state, space,
                            {"--midi", bench::RenderJob::midiFile(space.dir()).string(), "--kit-folder",
                             bench::RenderJob::kitFolder(space.dir()).string()},
                            static_cast<double>(frames) / bench::RenderJob::kRate, measureFloor);
    if (floors == 0) return;
    const double floorSeconds = (start + write + mix) / floors;
    state.counters["floor_ms"] = floorSeconds * 1000;
    state.counters["floor_start_ms"] = start / floors * 1000;
    state.counters["floor_write_ms"] = write / floors * 1000;
    state.counters["floor_mix_ms"] = mix / floors * 1000;
    state.counters["over_floor"] = wall / floorSeconds;
}
BENCHMARK(BM_RenderMinuteJob)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
} // namespace q27
