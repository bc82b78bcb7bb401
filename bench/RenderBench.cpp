// The whole program at work: `q27 render` of the demo groove played for a minute (its four bars
// looped fifteen times, then the unit's 4 s tail), run as a user runs it, stock kit 1, 48 kHz, block 256.
//   wall time    real time of the whole process, start-up and file writing included
//   x_realtime   seconds of audio written per second of wall time
//   peak_rss     the process's peak resident memory
#include "Q27AU/patterns/StandardMidiFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace q27 {
namespace {

constexpr int kLoops = 15;
constexpr double kAudioSeconds = kLoops * 4.0 + 4; // four bars at 120 BPM a loop, and the tail

struct Message {
    std::int64_t tick;
    std::array<std::uint8_t, 3> bytes;
};

struct Groove : StandardMidiFile::Visitor {
    std::vector<Message> messages;
    std::int64_t length = 0;
    void channelMessage(const StandardMidiFile::ChannelMessage& m) override {
        messages.push_back({m.tick, {m.status, m.data1, m.data2}});
    }
    void trackEnd(std::int64_t tick) override { length = std::max(length, tick); }
};

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putQuantity(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::vector<std::uint8_t> groups{static_cast<std::uint8_t>(value & 0x7F)};
    while (value >>= 7)
        groups.insert(groups.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    out.insert(out.end(), groups.begin(), groups.end());
}

// The demo groove's notes, looped: one track at its 120 BPM.
bool writeLoopedGroove(const std::filesystem::path& demo, const std::filesystem::path& out) {
    std::ifstream in(demo, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const std::optional<int> division = StandardMidiFile::ticksPerQuarter(bytes);
    if (!division) return false;
    Groove groove;
    StandardMidiFile::walk(bytes, groove);

    std::vector<Message> looped;
    for (int loop = 0; loop < kLoops; ++loop)
        for (Message m : groove.messages) {
            m.tick += loop * groove.length;
            looped.push_back(m);
        }
    std::stable_sort(looped.begin(), looped.end(),
                     [](const Message& a, const Message& b) { return a.tick < b.tick; });

    std::vector<std::uint8_t> track{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}; // 500000 us a quarter
    std::int64_t now = 0;
    for (const Message& m : looped) {
        putQuantity(track, static_cast<std::uint32_t>(m.tick - now));
        now = m.tick;
        track.insert(track.end(), m.bytes.begin(), m.bytes.end());
    }
    putQuantity(track, static_cast<std::uint32_t>(kLoops * groove.length - now));
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<std::uint8_t> file{'M', 'T', 'h', 'd'};
    putBigEndian(file, 6, 4);
    putBigEndian(file, 0, 2);
    putBigEndian(file, 1, 2);
    putBigEndian(file, static_cast<std::uint32_t>(*division), 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    putBigEndian(file, static_cast<std::uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return true;
}

void BM_RenderDemoGrooveMinute(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("q27-render-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "data");
    const fs::path midi = dir / "groove-minute.mid";
    if (!writeLoopedGroove(fs::path(Q27_BUILD_RESOURCES) / "demo" / "demo-groove.mid", midi)) {
        state.SkipWithError("the demo groove is missing: build the stock_kits target");
        return;
    }
    // The build's stock kits, and no companion kit from the real home folder.
    ::setenv("Q27_RESOURCES_DIR", Q27_BUILD_RESOURCES, 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);

    const std::string out = (dir / "groove-minute.wav").string();
    const std::string midiArg = midi.string();
    std::vector<std::string> args{Q27_BINARY, "render", out, "--midi", midiArg};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    long peakKiB = 0;
    double wall = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, Q27_BINARY, nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("q27 could not be started");
            break;
        }
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("q27 render failed");
            break;
        }
        state.SetIterationTime(seconds);
        wall += seconds;
        peakKiB = std::max(peakKiB, usage.ru_maxrss);
    }
    state.counters["x_realtime"] = kAudioSeconds * static_cast<double>(state.iterations()) / wall;
    state.counters["peak_rss"] = benchmark::Counter(
        static_cast<double>(peakKiB) * 1024, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}
BENCHMARK(BM_RenderDemoGrooveMinute)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace q27
