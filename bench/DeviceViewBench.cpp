// The device view on the offscreen platform.
//   BM_RelayoutAtResize/0   a resize within the desk (560 x 1018 and 561 x 1018): the plans and
//                           every block moved, without painting
//   BM_RelayoutAtResize/1   a resize across the desk's limit (560 x 1018 and 1280 x 800)
//   BM_WindowStep           one announced sixteenth while an 8-bar pattern (4 hits a step) plays at
//                           560 x 1018: the step follower's work, then the repaints it asks for, of
//                           what it changed (at 400 BPM a step comes every 37.5 ms); paints_per_step
//                           counts the widgets painted
#include "Q27AU/device/LiveTiming.h"
#include "Q27AU/device/Q27DeviceView.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/Q27Model.h"
#include "bench/ScreenBenchSupport.h"

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace q27 {
namespace {

// A model whose current bank has sixteen named pads and an 8-bar pattern in P1, in a fresh folder.
struct Workspace {
    QTemporaryDir root;
    std::shared_ptr<UserDefaults> defaults;
    std::unique_ptr<Q27Model> model;
    bench::QuietBackend backend;

    Workspace() {
        bench::application();
        qputenv("Q27_DOCUMENTS_DIR", root.path().toLocal8Bit());
        defaults = std::make_shared<UserDefaults>(root.filePath("defaults.json"));
        model = std::make_unique<Q27Model>(defaults);
        for (PadSlot* pad : model->banks()[0]) {
            pad->setSampleURL("/samples/pad.wav");
            pad->setSampleName("Dusty Kick");
        }
        std::vector<PatternEvent> events;
        for (int step = 0; step < 8 * PatternStore::stepsPerBar; ++step)
            for (int pad = 0; pad < 4; ++pad)
                events.push_back({step, (step + pad * 5) % 16, std::nullopt, std::nullopt});
        model->patternStore().setPattern(PatternStore::slotKey(0, 0), std::move(events));
        model->patternStore().setPatternBars(PatternStore::slotKey(0, 0), 8);
    }
};

void BM_RelayoutAtResize(benchmark::State& state) {
    Workspace workspace;
    Q27DeviceView view(*workspace.model, workspace.backend, true, workspace.defaults);
    view.show();
    const std::array<QSize, 2> sizes{QSize(560, 1018), state.range(0) ? QSize(1280, 800) : QSize(561, 1018)};
    std::size_t next = 0;
    for (auto _ : state)
        view.resize(sizes[next++ % 2]); // a shown widget takes its resize at once
}
BENCHMARK(BM_RelayoutAtResize)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Counts the paint events of every widget it watches.
class PaintCounter : public QObject {
public:
    std::int64_t paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void BM_WindowStep(benchmark::State& state) {
    Workspace workspace;
    Q27DeviceView view(*workspace.model, workspace.backend, true, workspace.defaults);
    view.resize(560, 1018);
    view.show();
    QApplication::processEvents();
    view.screen().startPattern();
    QApplication::processEvents();
    PaintCounter counter;
    view.installEventFilter(&counter);
    for (QWidget* block : view.findChildren<QWidget*>())
        block->installEventFilter(&counter);
    std::int64_t step = 0;
    for (auto _ : state) {
        view.screen().followSixteenth(step++, view.screen().now(), sixteenthSeconds(120));
        QApplication::processEvents(); // the repaints the step asked for, and what else it queued
    }
    state.counters["paints_per_step"] = benchmark::Counter(double(counter.paints) / double(state.iterations()));
}
BENCHMARK(BM_WindowStep)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace q27
