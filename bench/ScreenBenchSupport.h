#pragma once
// What the benchmarks of the screen and its sheets share: a backend that only keeps the optimiser
// from dropping the staged pattern, the one QApplication (on the offscreen platform unless another
// is set) for the ones that paint or run the unit's queues, and a long sample file.
#include "Q27AU/model/PadBackend.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/tape/TapeCore.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <vector>

namespace q27::bench {

class QuietBackend final : public PadBackend {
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

inline QApplication& application() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "q27_bench";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: destroyed among the exit-time statics it would outlive Qt's.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A 10-minute 48 kHz stereo 16-bit WAV file, written on first use into a folder removed at exit.
inline const QString& tenMinuteFile() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath("ten-minutes.wav");
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* out = sf_open(QFile::encodeName(file).constData(), SFM_WRITE, &info);
        std::vector<float> block(2 * 48000);
        for (int second = 0; second < 600; ++second) {
            for (int i = 0; i < 48000; ++i)
                block[std::size_t(2 * i)] = block[std::size_t(2 * i + 1)] =
                    0.5f * float(std::sin(i * 0.05)) * float(second % 7) / 7.0f;
            sf_writef_float(out, block.data(), 48000);
        }
        sf_close(out);
        return file;
    }();
    return path;
}

} // namespace q27::bench
