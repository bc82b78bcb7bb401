// The device screen's main-thread work and its peak reader.
//   BM_FollowSixteenthFullChain  one announced step: map it onto a linked chain of eight 8-bar slots,
//                                relight the slot, flatten and restage the whole chain (4 hits a step)
//   BM_TopBlocksFollowStep       the same step with the header, kit strip, FX and transport rows of the
//                                desk at 560 × 1018 on screen (offscreen, k ≈ 0.85): the step,
//                                the events it queued, and a paint of all four blocks
//   BM_AmplitudesTenMinutes      32 peaks of a 10-minute 48 kHz stereo 16-bit file
//   BM_ReadTenMinutesOnce        the floor: the same file read once with libsndfile, nothing kept
#include "Q27AU/device/DeviceHeaderView.h"
#include "Q27AU/device/FxKnobRow.h"
#include "Q27AU/device/KitStripView.h"
#include "Q27AU/device/LayoutScreenPlans.h"
#include "Q27AU/device/LiveTiming.h"
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/device/TransportRowView.h"
#include "Q27AU/editor/SampleEditView.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/Q27Model.h"
#include "bench/ScreenBenchSupport.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <memory>
#include <vector>

namespace q27 {
namespace {

using bench::QuietBackend;

// Bank A with sixteen loaded pads and a linked chain of eight 8-bar slots, 4 hits a step, playing.
struct FullChain {
    QTemporaryDir root;
    std::shared_ptr<UserDefaults> defaults = [this] {
        qputenv("Q27_DOCUMENTS_DIR", root.path().toLocal8Bit());
        return std::make_shared<UserDefaults>(root.filePath("defaults.json"));
    }();
    Q27Model model{defaults};
    QuietBackend backend;
    std::unique_ptr<Q27DeviceScreen> screen;

    FullChain() {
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
        screen = std::make_unique<Q27DeviceScreen>(model, backend, true, defaults);
        screen->startPattern();
    }
};

void BM_FollowSixteenthFullChain(benchmark::State& state) {
    FullChain chain;
    std::int64_t step = 1; // steps within the slot: the lit slot changes once every 128
    for (auto _ : state)
        chain.screen->followSixteenth(step++, chain.screen->now(), sixteenthSeconds(120));
    state.counters["hits_staged"] = double(8 * 8 * 16 * 4);
}
BENCHMARK(BM_FollowSixteenthFullChain)->Unit(benchmark::kMicrosecond);

void BM_TopBlocksFollowStep(benchmark::State& state) {
    bench::application();
    FullChain chain;
    Q27DeviceScreen& screen = *chain.screen;
    screen.select(*chain.model.banks()[0][12]);
    // The desk of q27's window: 532 × 1012 inside the outer padding, scaled by about 0.85.
    const layout::DeskPlan plan = layout::deskPlan(QSizeF(532, 1012), false);
    QWidget desk;
    desk.resize(532, 1012);
    auto* header = new DeviceHeaderView(screen, plan.scale, &desk);
    header->setReferenceWidth(plan.headerReferenceWidth);
    header->setGeometry(plan.toArea(plan.header).toRect());
    auto* kit = new KitStripView(screen, plan.scale, &desk);
    kit->setGeometry(plan.toArea(plan.kitStrip).toRect());
    auto* fx = new FxKnobRow(screen, plan.scale, &desk);
    fx->setRow(plan.fxRow.row.spacing, plan.fxRow.sizeFactor, plan.fxRow.showLevel);
    fx->setGeometry(plan.toArea(plan.fxRow.row.rect).toRect());
    auto* transport = new TransportRowView(screen, plan.scale, &desk);
    transport->setSpacing(plan.transportRow.spacing);
    transport->setGeometry(plan.toArea(plan.transportRow.rect).toRect());
    QImage frame(desk.size(), QImage::Format_ARGB32_Premultiplied);
    std::int64_t step = 1;
    for (auto _ : state) {
        screen.followSixteenth(step++, screen.now(), sixteenthSeconds(120));
        QCoreApplication::processEvents();
        QPainter painter(&frame);
        for (QWidget* block : std::initializer_list<QWidget*>{header, kit, fx, transport})
            block->render(&painter, block->pos());
    }
}
BENCHMARK(BM_TopBlocksFollowStep)->Unit(benchmark::kMicrosecond);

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
