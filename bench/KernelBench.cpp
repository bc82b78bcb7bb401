// The kernel's cost with all sixteen voices sounding, at a render rate of 48 kHz unless render_rate
// says otherwise (the kit's buffers stay at 48 kHz, so 44.1 and 96 kHz interpolate every voice).
//   voice_frame_time  seconds per voice and frame (shown with an SI prefix: 1.0n = 1 ns)
//   x_realtime        seconds of audio rendered per second of one core
// BM_KernelRender's off_grid:1 puts every voice half a frame off the buffer's frames: a 48 kHz buffer
// then goes through the interpolating loop, which is what every voice cost before buffers at the
// render rate had a loop of their own (off_grid:0, where every trigger starts).
// BM_KernelBlockSpread times 100,000 blocks one by one: the worst block against the median shows
// whether anything (allocation, a lock, a page fault) makes a block spike; BM_MachineBlockSpread
// gives the same figures for plain arithmetic, which is what the machine alone adds.
#include "Q27AU/engine/realtime/PadSamplerKernel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace q27 {
namespace {

constexpr double kRenderRate = 48000;

// Sixteen one-second loops of a different tone each, so no voice ever ends.
std::shared_ptr<const PadTable> loopingTable(double bufferRate) {
    auto table = std::make_shared<PadTable>();
    table->name = "BENCH";
    const auto frames = static_cast<std::size_t>(bufferRate);
    for (int pad = 0; pad < kPadCount; ++pad) {
        auto buffer = std::make_shared<PadBuffer>();
        buffer->l.resize(frames);
        buffer->r.resize(frames);
        for (std::size_t k = 0; k < frames; ++k) {
            const double phase = 2 * M_PI * (110.0 + 40 * pad) * static_cast<double>(k) / bufferRate;
            buffer->l[k] = static_cast<float>(0.5 * std::sin(phase));
            buffer->r[k] = static_cast<float>(0.5 * std::cos(phase));
        }
        buffer->sampleRate = bufferRate;
        buffer->loop = true;
        buffer->gain = 0.8f;
        table->pads[pad] = std::move(buffer);
    }
    return table;
}

void startAllVoices(PadSamplerKernel& kernel) {
    for (int pad = 0; pad < kPadCount; ++pad)
        kernel.enqueue({PadSamplerKernel::Event::kTrigger, pad, 0.9f});
    float left = 0, right = 0;
    kernel.render(&left, &right, 1);
}

// One frame played from buffers at 1.5 times the render rate leaves every voice at position 1.5.
void moveHalfAFrameOff(PadSamplerKernel& kernel) {
    kernel.setTable(loopingTable(kRenderRate * 1.5));
    startAllVoices(kernel);
}

// The vector instructions the kernel's loops use on this machine, named in each result's label.
const char* vectorisationName() {
    switch (PadSamplerKernel::vectorisation()) {
    case PadSamplerKernel::Vectorisation::Avx512:
        return "AVX-512";
    case PadSamplerKernel::Vectorisation::Avx2:
        return "AVX2";
    case PadSamplerKernel::Vectorisation::None:
        break;
    }
    return "no vector instructions";
}

void BM_KernelRender(benchmark::State& state) {
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    const auto bufferRate = static_cast<double>(state.range(1));
    const auto renderRate = static_cast<double>(state.range(3));
    PadSamplerKernel kernel;
    kernel.setRenderRate(renderRate);
    if (state.range(2) != 0) moveHalfAFrameOff(kernel);
    kernel.setTable(loopingTable(bufferRate));
    if (state.range(2) == 0) startAllVoices(kernel);
    std::vector<float> left(frames), right(frames);
    state.SetLabel(vectorisationName());

    for (auto _ : state) {
        kernel.render(left.data(), right.data(), frames);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    using benchmark::Counter;
    state.counters["voice_frame_time"] = Counter(
        double(kPadCount) * frames, Counter::kIsIterationInvariantRate | Counter::kInvert, Counter::kIs1000);
    state.counters["x_realtime"] = Counter(frames / renderRate, Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_KernelRender)
    ->ArgNames({"block", "buffer_rate", "off_grid", "render_rate"})
    ->ArgsProduct({{64, 256, 4096}, {48000}, {0, 1}, {48000}})
    ->ArgsProduct({{64, 256, 4096}, {44100}, {0}, {48000}})
    ->ArgsProduct({{64, 256, 4096}, {48000}, {0}, {44100, 96000}});

// Times kBlocks calls of `block` one by one and reports the median, the tail and the worst.
template <class Block> void timeBlocks(benchmark::State& state, Block block) {
    constexpr int kBlocks = 100'000;
    std::vector<double> nanoseconds(kBlocks);
    for (auto _ : state) {
        for (int i = 0; i < kBlocks; ++i) {
            const auto start = std::chrono::steady_clock::now();
            block(i);
            nanoseconds[i] =
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        }
    }
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const double median = nanoseconds[kBlocks / 2];
    state.counters["median_ns"] = median;
    state.counters["p99_ns"] = nanoseconds[kBlocks * 99 / 100];
    state.counters["p99.9_ns"] = nanoseconds[kBlocks * 999 / 1000];
    state.counters["worst_ns"] = nanoseconds.back();
    state.counters["worst_over_median"] = nanoseconds.back() / median;
}

void BM_KernelBlockSpread(benchmark::State& state) {
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    PadSamplerKernel kernel;
    kernel.setRenderRate(kRenderRate);
    kernel.setTable(loopingTable(44100));
    startAllVoices(kernel);
    std::vector<float> left(frames), right(frames);
    timeBlocks(state, [&](int block) {
        // Retriggers keep the drain path busy, as a host's MIDI would.
        if (block % 16 == 0)
            kernel.enqueue({PadSamplerKernel::Event::kTrigger, block / 16 % kPadCount, 0.9f});
        kernel.render(left.data(), right.data(), frames);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_KernelBlockSpread)->ArgName("block")->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same timing around plain arithmetic of about the same length, touching no memory: the spread
// the machine itself adds (interrupts, other processes), to read the kernel's spread against.
void BM_MachineBlockSpread(benchmark::State& state) {
    timeBlocks(state, [](int) {
        double x = 0;
        for (int i = 0; i < 1500; ++i) {
            x += 1.0;
            benchmark::DoNotOptimize(x);
        }
    });
}
BENCHMARK(BM_MachineBlockSpread)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace q27
