// Listing and reading the family library's drum shelf, as the presets sheet does off the main
// thread each time it is shown: N two-bar drum files of 28 notes with a tempo and a track name.
//   file_time  seconds per file on the shelf (shown with an SI prefix: 1.0u = 1 µs)
#include "Q27AU/patterns/PatternPreset.h"
#include "tests/support/MidiFileBuilder.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace q27 {
namespace {

constexpr int ticksPerStep = 24;

void writeShelf(const QString& folder, int files) {
    QDir().mkpath(folder);
    for (int i = 0; i < files; ++i) {
        const QString name = QString("GROOVE %1").arg(i, 4, 10, QChar('0'));
        test::MidiFileBuilder file(96);
        file.track().trackName(0, name.toStdString()).tempo(0, std::uint32_t(60'000'000 / (80 + i % 90)));
        for (int step = 0; step < 32; ++step) {
            const auto at = [&](int note, int velocity) {
                file.noteOn(step * ticksPerStep, note, velocity).noteOff(step * ticksPerStep + 12, note);
            };
            if (step % 8 == 0) at(36, 120);
            if (step % 8 == 4) at(38, 110);
            if (step % 2 == 0) at(42, step % 4 == 0 ? 90 : 60);
            if (step % 8 == 7) at(46, 70);
        }
        file.end(32 * ticksPerStep);
        file.write(folder + "/" + name + ".mid");
    }
}

// One shelf per size, made once and kept for the run.
QString shelfRoot(int files) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> roots;
    auto& root = roots[files];
    if (!root) {
        root = std::make_unique<QTemporaryDir>();
        writeShelf(root->filePath(PatternPreset::shelfFolder), files);
    }
    return root->path();
}

void BM_ShelfPresets(benchmark::State& state) {
    const int files = int(state.range(0));
    const QString root = shelfRoot(files);
    std::size_t read = 0;
    for (auto _ : state) {
        const auto presets = PatternPreset::shelfPresets(root);
        read = presets.size();
        benchmark::DoNotOptimize(presets.data());
    }
    if (read != std::size_t(files)) state.SkipWithError("the shelf did not read as written");
    state.counters["file_time"] = benchmark::Counter(
        double(files), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ShelfPresets)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace q27
