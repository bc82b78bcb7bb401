// The pattern panel's main-thread cost per sixteenth while a pattern plays, on the offscreen
// platform: the step follower relights and restages the chain, then the whole framed panel is
// painted, as every announced step repaints it.
//   BM_PanelStepCompact   the desk's collapsed panel (4 grid rows of 27) at the desk's scale 0.8526
//   BM_PanelStepExpanded  the expanded panel (16 rows of 32) at the same scale
// The lit slot holds an 8-bar pattern with 4 hits a step, half of them with a level of their own.
#include "Q27AU/device/LiveTiming.h"
#include "Q27AU/device/PatternPanelView.h"
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/Q27Model.h"
#include "bench/ScreenBenchSupport.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace q27 {
namespace {

using bench::application;
using bench::QuietBackend;

void panelStep(benchmark::State& state, bool expanded) {
    application();
    QTemporaryDir root;
    qputenv("Q27_DOCUMENTS_DIR", root.path().toLocal8Bit());
    const auto defaults = std::make_shared<UserDefaults>(root.filePath("defaults.json"));
    Q27Model model(defaults);
    for (PadSlot* pad : model.banks()[0]) {
        pad->setSampleURL("/samples/pad.wav");
        pad->setSampleName("Dusty Kick");
    }
    PatternStore& store = model.patternStore();
    std::vector<PatternEvent> events;
    for (int step = 0; step < 8 * PatternStore::stepsPerBar; ++step)
        for (int pad = 0; pad < 4; ++pad)
            events.push_back(
                {step, (step + pad * 5) % 16, pad % 2 ? std::optional(0.6f) : std::nullopt, std::nullopt});
    store.setPattern(PatternStore::slotKey(0, 0), std::move(events));
    store.setPatternBars(PatternStore::slotKey(0, 0), 8);
    QuietBackend backend;
    Q27DeviceScreen screen(model, backend, true, defaults);

    const double k = 532.0 / 624.0;
    layout::PatternPanelPlan plan = layout::patternPanel(false, expanded, 4);
    PatternPanelView panel(screen, plan, k);
    panel.resize(int(std::ceil(560 * k)), int(std::ceil(plan.idealHeight() * k)));
    panel.show();
    QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
    screen.startPattern();

    std::int64_t step = 0;
    for (auto _ : state) {
        screen.followSixteenth(step++, screen.now(), sixteenthSeconds(120));
        QPainter painter(&image);
        panel.render(&painter);
    }
    state.counters["hits"] = double(8 * 16 * 4);
}

void BM_PanelStepCompact(benchmark::State& state) {
    panelStep(state, false);
}
void BM_PanelStepExpanded(benchmark::State& state) {
    panelStep(state, true);
}
BENCHMARK(BM_PanelStepCompact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanelStepExpanded)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace q27
