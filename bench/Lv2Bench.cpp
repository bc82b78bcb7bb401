// The plug-in as a host runs it: lilv, blocks of 256 frames, the minute job's notes as MIDI events on
// their frames (the same job BM_RenderMinuteJob renders through `q27 render`), its kit folder loaded
// into the unit. Only the host's run calls are timed: no process start, no file written.
#include "bench/job/RenderJob.h"
#include "tests/lv2/Lv2TestHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace q27 {
namespace {

namespace fs = std::filesystem;

void BM_Lv2RunMinuteJob(benchmark::State& state) {
    constexpr std::uint32_t kBlock = 256;
    const fs::path dir = fs::temp_directory_path() / ("q27-lv2-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "data");
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1); // no companion kit
    const bench::RenderJob job = bench::RenderJob::make();
    if (!job.write(dir)) {
        state.SkipWithError("the job's files could not be written");
        return;
    }
    const auto frames = static_cast<std::int64_t>(job.endFrame + 4 * bench::RenderJob::kRate);

    test::Lv2World world;
    test::Lv2Instance plugin(world, bench::RenderJob::kRate);
    if (!plugin.instance) {
        state.SkipWithError("the plug-in did not instantiate");
        return;
    }
    plugin.unit().loadKit(QString::fromStdString(bench::RenderJob::kitFolder(dir).string()), "JOB");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (plugin.unit().table()->name != "JOB" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (plugin.unit().table()->name != "JOB") {
        state.SkipWithError("the job's kit did not load");
        return;
    }

    // Each block's messages, as a host hands them over.
    std::vector<std::vector<test::Message>> blocks(static_cast<std::size_t>((frames + kBlock - 1) / kBlock));
    const auto add = [&](std::int64_t frame, std::vector<std::uint8_t> bytes) {
        blocks[static_cast<std::size_t>(frame / kBlock)].push_back({frame % kBlock, std::move(bytes)});
    };
    for (const bench::RenderJob::Note& note : job.notes) {
        const auto key = static_cast<std::uint8_t>(36 + note.file);
        add(note.frame, {0x90, key, static_cast<std::uint8_t>(note.velocity)});
        add(note.frame + note.length, {0x80, key, 0});
    }
    for (auto& block : blocks)
        std::stable_sort(block.begin(), block.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });

    plugin.run(kBlock); // the host's buffers
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& block : blocks) {
            plugin.writeMessages(block);
            plugin.runAgain(kBlock);
        }
        benchmark::DoNotOptimize(plugin.left.data());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Proof that the job played: the loudest sample of one more pass.
    float peak = 0;
    for (const auto& block : blocks) {
        plugin.writeMessages(block);
        plugin.runAgain(kBlock);
        for (const float sample : plugin.left)
            peak = std::max(peak, std::abs(sample));
    }
    state.counters["peak"] = peak;
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(frames) / bench::RenderJob::kRate * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
    fs::remove_all(dir);
}
BENCHMARK(BM_Lv2RunMinuteJob)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
} // namespace q27
