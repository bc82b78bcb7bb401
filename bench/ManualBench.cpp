// The field manual as a player meets it, on the offscreen platform at the size of the instrument's
// window (560 × 1018):
//   BM_ManualOpen              read and decode the shipped book, build the manual, lay it out and
//                              paint its first screen
//   BM_ManualSearchPlan        one needle over the whole book: which rows show (the logic alone)
//   BM_ManualSearchKeystroke   one typed character in the shown manual: filter, mark, lay out and
//                              repaint the screen
#include "Q27AU/manual/ChapterFigureMath.h"
#include "Q27AU/manual/GravelManualPagePlan.h"
#include "Q27AU/manual/views/FieldManualView.h"
#include "bench/ScreenBenchSupport.h"

#include <QApplication>
#include <QPixmap>
#include <benchmark/benchmark.h>

namespace q27 {
namespace {

QStringList bookFile() {
    return {QStringLiteral(Q27_BUILD_RESOURCES "/FieldManual.json")};
}

void BM_ManualOpen(benchmark::State& state) {
    bench::application();
    for (auto _ : state) {
        const GravelManualBook book = GravelManualBook::load(bookFile());
        FieldManualView view(book);
        view.resize(560, 1018);
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(BM_ManualOpen)->Unit(benchmark::kMillisecond);

// Typing "tape", then taking it back, over and over: every step changes the needle.
const QStringList kKeystrokes{"t", "ta", "tap", "tape", "tap", "ta", "t", ""};

void BM_ManualSearchPlan(benchmark::State& state) {
    const GravelManualBook book = GravelManualBook::load(bookFile());
    const auto& ids = ChapterFigureMath::figuredEntryIds();
    const QSet<QString> figured(ids.begin(), ids.end());
    qsizetype i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            GravelManualPagePlan::make(book, kKeystrokes[i++ % kKeystrokes.size()], figured));
}
BENCHMARK(BM_ManualSearchPlan)->Unit(benchmark::kMicrosecond);

void BM_ManualSearchKeystroke(benchmark::State& state) {
    bench::application();
    FieldManualView view(GravelManualBook::load(bookFile()));
    view.resize(560, 1018);
    view.show();
    QApplication::processEvents();
    qsizetype i = 0;
    for (auto _ : state) {
        view.pages()->setQuery(kKeystrokes[i++ % kKeystrokes.size()]);
        QApplication::processEvents();
        view.repaint();
    }
}
BENCHMARK(BM_ManualSearchKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace q27
