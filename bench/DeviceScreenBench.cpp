// The device screen's main-thread work and its peak reader.
//   BM_FollowSixteenthFullChain  one announced step: map it onto a linked chain of eight 8-bar slots,
//                                relight the slot, flatten and restage the whole chain (4 hits a step)
//   BM_AmplitudesTenMinutes      32 peaks of a 10-minute 48 kHz stereo 16-bit file
//   BM_ReadTenMinutesOnce        the floor: the same file read once with libsndfile, nothing kept
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/editor/SampleEditView.h"
#include "Q27AU/model/PadBackend.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/Q27Model.h"
#include "Q27AU/tape/TapeCore.h"
#include "bench/BenchSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <memory>
#include <vector>

namespace q27 {
namespace {

class SilentBackend final : public PadBackend {
public:
    void trigger(const PadSlot&, float) override {}
    void release(int) override {}
    void stopAll() override {}
    void startFollow() override {}
    void stopFollow() override {}
    const SixteenthHandler& onSixteenth() const override { return handler_; }
    void setOnSixteenth(SixteenthHandler handler) override { handler_ = std::move(handler); }
    void stagePattern(int steps, std::span<const HostPattern::Hit> events) override {
        benchmark::DoNotOptimize(steps);
        benchmark::DoNotOptimize(events.data());
    }
    void setFX(float, float, float, float, float) override {}
    TapeCore& tape() override { return tape_; }
    void setMasterVolume(float) override {}
    void setBanks(const std::vector<std::vector<PadSlot*>>&) override {}

private:
    SixteenthHandler handler_;
    TapeCore tape_{1, false};
};

void BM_FollowSixteenthFullChain(benchmark::State& state) {
    QTemporaryDir root;
    qputenv("Q27_DOCUMENTS_DIR", root.path().toLocal8Bit());
    const auto defaults = std::make_shared<UserDefaults>(root.filePath("defaults.json"));
    Q27Model model(defaults);
    for (PadSlot* pad : model.banks()[0])
        pad->setSampleURL("/samples/pad.wav");
    PatternStore& store = model.patternStore();
    for (int slot = 0; slot < PatternStore::slotCount; ++slot) {
        std::vector<PatternEvent> events;
        for (int step = 0; step < 8 * PatternStore::stepsPerBar; ++step)
            for (int pad = 0; pad < 4; ++pad)
                events.push_back({step, (step + pad * 5) % 16, 0.8f, std::nullopt});
        store.setPattern(PatternStore::slotKey(0, slot), std::move(events));
        store.setPatternBars(PatternStore::slotKey(0, slot), 8);
    }
    store.setLinked(true, 0);
    SilentBackend backend;
    Q27DeviceScreen screen(model, backend, true, defaults);
    screen.startPattern();
    std::int64_t step = 1; // steps within the slot: the lit slot changes once every 128
    for (auto _ : state)
        screen.followSixteenth(step++);
    state.counters["hits_staged"] = double(8 * 8 * 16 * 4);
}
BENCHMARK(BM_FollowSixteenthFullChain)->Unit(benchmark::kMicrosecond);

void BM_AmplitudesTenMinutes(benchmark::State& state) {
    const QString& file = bench::tenMinuteFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(SampleEditView::amplitudes(file, 32, 0, 1));
}
BENCHMARK(BM_AmplitudesTenMinutes)->Unit(benchmark::kMillisecond);

void BM_ReadTenMinutesOnce(benchmark::State& state) {
    const QString& file = bench::tenMinuteFile();
    std::vector<float> chunk(2 * std::size_t(SampleEditView::chunkFrames));
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE* in = sf_open(QFile::encodeName(file).constData(), SFM_READ, &info);
        while (sf_readf_float(in, chunk.data(), SampleEditView::chunkFrames) > 0)
            benchmark::DoNotOptimize(chunk.data());
        sf_close(in);
    }
}
BENCHMARK(BM_ReadTenMinutesOnce)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace q27
