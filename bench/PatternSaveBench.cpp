// A grid edit's cost on the main thread when patterns.json is as large as the store reads.
//   BM_GridToggleLargestPatterns  one hit toggled in the lit slot of a store that holds all 80 slots
//                                 full: 8 bars of 16 pads, two hits a cell (as laid presets may
//                                 overlap), each with a level and a length: 15.5 MiB, near the most
//                                 the store reads. The file is then written on the store's own
//                                 thread, outside the timing.
#include "Q27AU/model/PatternStore.h"
#include "platform/OutsideFile.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace q27 {
namespace {

// Every cell of every slot of every bank with two hits, as text.
QByteArray fullPatternsFile() {
    QByteArray text = "{";
    for (int bank = 0; bank < 10; ++bank) {
        for (int slot = 0; slot < PatternStore::slotCount; ++slot) {
            if (text.size() > 1) text += ',';
            text += '"' + QByteArray::fromStdString(PatternStore::slotKey(bank, slot)) + "\":[";
            for (int step = 0; step < PatternStore::maxBars * PatternStore::stepsPerBar; ++step) {
                for (int pad = 0; pad < 16; ++pad) {
                    for (const int length : {16, 8}) {
                        if (step > 0 || pad > 0 || length != 16) text += ',';
                        text += QByteArrayLiteral("{\"step\":") + QByteArray::number(step) +
                                QByteArrayLiteral(",\"pad\":") + QByteArray::number(pad) +
                                QByteArrayLiteral(",\"velocity\":0.61234") + QByteArray::number(pad % 10) +
                                QByteArrayLiteral(",\"len\":") + QByteArray::number(length) + '}';
                    }
                }
            }
            text += ']';
        }
    }
    return text + '}';
}

void BM_GridToggleLargestPatterns(benchmark::State& state) {
    QTemporaryDir root;
    const QString patterns = root.filePath("patterns.json");
    const QByteArray text = fullPatternsFile();
    if (text.size() > outside_file_limit::kPatterns)
        state.SkipWithError("the file is larger than the store reads");
    QFile file(patterns);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        state.SkipWithError("cannot write");
    file.close();
    const auto defaults = std::make_shared<UserDefaults>(root.filePath("defaults.json"));
    PatternStore store(patterns, root.filePath("patternBars.json"), "patternSlots.v1", "patternLink.v1", true,
                       defaults);
    if (store.patterns().size() != 80) state.SkipWithError("the file did not load");

    for (auto _ : state) {
        benchmark::DoNotOptimize(store.toggle(0, 3, 5));
        // The writer's work is its own thread's: each edit starts on an idle writer.
        state.PauseTiming();
        store.waitForSaves();
        state.ResumeTiming();
    }
    state.counters["MiB"] = double(text.size()) / double(1 << 20);
}
// A fixed count: each edit waits, untimed, for a write of the whole file.
BENCHMARK(BM_GridToggleLargestPatterns)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
} // namespace q27
