// The sample editor on a 10-minute 48 kHz stereo 16-bit file (floor: BM_ReadTenMinutesOnce, one
// libsndfile pass over the same file):
//   BM_EditorOpenToFirstWaveform  from building the sheet on the pad to the first paint that draws
//                                 peaks read from the file, at 940 × 700 on the offscreen platform;
//                                 the reads run on the thread pool as they do in the program
//   BM_EditorWindowPeaksAt64      the zoomed window's job at ×64 (200 peaks of 1/64 of the file)
#include "Q27AU/editor/SampleEditController.h"
#include "Q27AU/editor/SampleEditView.h"
#include "Q27AU/editor/TrimZoom.h"
#include "Q27AU/editor/WaveformJobs.h"
#include "Q27AU/editor/views/SampleEditSheet.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/Q27Model.h"
#include "bench/ScreenBenchSupport.h"
#include "platform/Dispatch.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>

namespace q27 {
namespace {

void BM_EditorOpenToFirstWaveform(benchmark::State& state) {
    bench::application();
    const QString& file = bench::tenMinuteFile();
    QTemporaryDir root;
    qputenv("Q27_DOCUMENTS_DIR", root.path().toLocal8Bit());
    Q27Model model(std::make_shared<UserDefaults>(root.filePath("defaults.json")));
    PadSlot& pad = *model.banks()[0][0];
    pad.setSampleURL(file);
    pad.setSampleName("Ten minutes");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SampleEditSheet* sheet = makeSampleEditSheet(model, pad, nullptr, [] {});
        sheet->resize(SampleEditSheet::kMinimumSize);
        sheet->show();
        while (sheet->controller().trimAmplitudes().empty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        sheet->repaint();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        delete sheet;
        // The other job still reads; it must not share the next iteration's disk and cores.
        waitForBackgroundWork();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_EditorOpenToFirstWaveform)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_EditorWindowPeaksAt64(benchmark::State& state) {
    const QString& file = bench::tenMinuteFile();
    const VisibleWindow window = visibleWindow(64, 0.5);
    for (auto _ : state)
        benchmark::DoNotOptimize(SampleEditView::amplitudes(file, WaveformJobs::kWindowPeaks,
                                                            double(window.start), double(window.end)));
}
BENCHMARK(BM_EditorWindowPeaksAt64)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace q27
