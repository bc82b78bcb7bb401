// The tape's heavy moments, on a full 240-second tape at 48 kHz with a full note ring:
//   BM_ExportTake240s          a whole-tape take folder (audio.wav, notes.mid, kit.q27kit), as the
//                              tape sheet writes it: window read, files written and synced, moved in
//   BM_WriteTapeWav240s        the take's audio.wav alone through the tape's WAV writer
//   BM_LibsndfileAlone240s     the same samples written by libsndfile in one call, no sync
//   BM_DeckRefreshWidest       one 0.1 s refresh of the deck at the widest zoom, a 1200-point well
#include "Q27AU/model/Q27Model.h"
#include "Q27AU/tape/TapeCore.h"
#include "Q27AU/tape/TapeDeckState.h"
#include "Q27AU/tape/TapeFolders.h"
#include "Q27AU/tape/TapeSheetController.h"
#include "Q27AU/tape/TapeWav.h"
#include "tests/tape/TapeFiller.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <memory>

namespace q27 {
namespace {

constexpr int tapeSeconds = 240;
constexpr double rate = 48000;

// One full tape for every benchmark: audio, a peak per stride and 4,096 notes.
TapeCore& fullTape() {
    static TapeCore tape(tapeSeconds, true);
    [[maybe_unused]] static const bool filled = [] {
        test::TapeFiller filler(tape);
        const auto frames = static_cast<std::int64_t>(tapeSeconds * rate);
        filler.ring(frames).roll(frames + 4800).review();
        for (std::int64_t stride = 0; stride < tapeSeconds * 10 + 1; ++stride)
            filler.peak(stride, static_cast<float>(stride % 97) / 97.0f);
        for (std::int64_t i = 0; i < static_cast<std::int64_t>(TapeCore::noteSlots); ++i)
            filler.note(4800 + i * (frames / 4096), 36 + static_cast<int>(i % 16), i % 2 == 0);
        return true;
    }();
    return tape;
}

void BM_ExportTake240s(benchmark::State& state) {
    QTemporaryDir dir;
    qputenv("Q27_DOCUMENTS_DIR", dir.path().toLocal8Bit());
    auto defaults = std::make_shared<UserDefaults>(dir.filePath("defaults.json"));
    Q27Model model(defaults);
    TapeSheetController::Setup setup = TapeSheetController::Setup::standard();
    setup.takesFolder = dir.filePath("Takes");
    setup.defaults = defaults;
    TapeSheetController sheet(model, fullTape(), setup);
    for (auto _ : state) {
        const ExportResult result = sheet.exportTake(tapeSeconds, 0);
        if (!result.saved) state.SkipWithError(result.text.toStdString().c_str());
        state.PauseTiming();
        removeTree(setup.takesFolder);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExportTake240s)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WriteTapeWav240s(benchmark::State& state) {
    const TapeCore::Audio audio = *fullTape().audio(tapeSeconds, 0);
    QTemporaryDir dir;
    for (auto _ : state) {
        if (writeTapeWAV(audio.left, audio.right, dir.filePath("audio.wav"), rate))
            state.SkipWithError("write failed");
        state.PauseTiming();
        QFile::remove(dir.filePath("audio.wav"));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WriteTapeWav240s)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LibsndfileAlone240s(benchmark::State& state) {
    const TapeCore::Audio audio = *fullTape().audio(tapeSeconds, 0);
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("audio.wav"));
    for (auto _ : state) {
        std::vector<float> interleaved(audio.left.size() * 2);
        for (std::size_t i = 0; i < audio.left.size(); ++i) {
            interleaved[2 * i] = audio.left[i];
            interleaved[2 * i + 1] = audio.right[i];
        }
        SF_INFO info{};
        info.samplerate = static_cast<int>(rate);
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.constData(), SFM_WRITE, &info);
        sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(audio.left.size()));
        sf_close(file);
    }
}
BENCHMARK(BM_LibsndfileAlone240s)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DeckRefreshWidest(benchmark::State& state) {
    QTemporaryDir dir;
    TapeDeckHost host;
    host.onExport = [](double, double) { return ExportResult{}; };
    TapeDeckState deck(fullTape(), host, std::make_shared<UserDefaults>(dir.filePath("defaults.json")));
    deck.setWellSize(1200, 84);
    deck.setIn(0, 1200); // the whole tape selected, zoom 1: the widest window
    for (auto _ : state) {
        deck.tick();
        benchmark::DoNotOptimize(deck.well().bars.data());
    }
    state.counters["bars"] = static_cast<double>(deck.well().bars.size());
    state.counters["ticks"] = static_cast<double>(deck.well().noteTicks.size());
}
BENCHMARK(BM_DeckRefreshWidest)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace q27
