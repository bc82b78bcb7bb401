// The field manual as a player meets it, on the offscreen platform at the size of the instrument's
// window (560 × 1018):
//   BM_ManualOpen              read and decode the shipped book, build the manual, lay it out and
//                              paint its first screen
//   BM_ManualOpenLargestBook   the same for a book as large as is read (256 KiB), filled out by one
//                              paragraph of the densest markup, "**a** " over and over: laid out run
//                              by run, such a paragraph once held the window for minutes
//   BM_ManualSearchPlan        one needle over the whole book: which rows show (the logic alone)
//   BM_ManualSearchKeystroke   one typed character in the shown manual: filter, mark, lay out and
//                              repaint the screen
#include "Q27AU/manual/ChapterFigureMath.h"
#include "Q27AU/manual/GravelManualPagePlan.h"
#include "Q27AU/manual/views/FieldManualView.h"
#include "bench/ScreenBenchSupport.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QTemporaryDir>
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

void BM_ManualOpenLargestBook(benchmark::State& state) {
    bench::application();
    QFile shipped(bookFile().constFirst());
    if (!shipped.open(QIODevice::ReadOnly)) return state.SkipWithError("the shipped book is missing");
    QJsonObject book = QJsonDocument::fromJson(shipped.readAll()).object();
    QJsonObject thesis = book["thesis"].toObject();
    QJsonArray body = thesis["body"].toArray();
    const qsizetype room =
        GravelManualBook::kMaxFileBytes - QJsonDocument(book).toJson(QJsonDocument::Compact).size() - 16;
    body.append(QString("**a** ").repeated(room / 6));
    thesis["body"] = body;
    book["thesis"] = thesis;

    QTemporaryDir dir;
    const QString path = dir.filePath("FieldManual.json");
    QFile file(path);
    const QByteArray json = QJsonDocument(book).toJson(QJsonDocument::Compact);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        return state.SkipWithError("cannot write the book");
    file.close();
    if (GravelManualBook::load({path}).thesis.body.size() != body.size())
        return state.SkipWithError("the book is not read");
    for (auto _ : state) {
        FieldManualView view(GravelManualBook::load({path}));
        view.resize(560, 1018);
        benchmark::DoNotOptimize(view.grab());
    }
    state.counters["bookKiB"] = double(json.size()) / 1024;
}
BENCHMARK(BM_ManualOpenLargestBook)->Unit(benchmark::kMillisecond);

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
