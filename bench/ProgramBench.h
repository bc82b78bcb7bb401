#pragma once
// What the benchmarks that run a whole program, as a user runs it, share: a folder for their files
// and the figures they report for the program.
//   wall time    real time of the whole process, start-up and file writing included
//   x_realtime   seconds of audio written per second of wall time
//   peak_rss     the process's peak resident memory
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace q27::bench {

// A folder for one benchmark's files, gone with it; the build's stock kits and no companion kit
// from the real home folder for the program it runs.
class Workspace {
public:
    explicit Workspace(const std::string& name)
        : dir_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_ / "data");
        ::setenv("Q27_RESOURCES_DIR", Q27_BUILD_RESOURCES, 1);
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    }
    ~Workspace() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

// x_realtime and peak_rss from the benchmark's runs: `audioSeconds` written by each run, `wallSeconds`
// all runs together.
inline void reportProgramRuns(benchmark::State& state, double audioSeconds, double wallSeconds,
                              long peakKiB) {
    state.counters["x_realtime"] = audioSeconds * static_cast<double>(state.iterations()) / wallSeconds;
    state.counters["peak_rss"] = benchmark::Counter(
        static_cast<double>(peakKiB) * 1024, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
}

} // namespace q27::bench
