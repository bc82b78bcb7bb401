/*
 * Builds the shared application and the long sample file on first call, then returns the same ones
 * from function-local statics.
 */
#include "bench/BenchSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <sndfile.h>

#include <cmath>
#include <vector>

namespace q27::bench {

QApplication& application() {
    // Must come before the QApplication is constructed, since its constructor picks the platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps referring to argc and argv, so they are static to live as long as it
    // does.
    static int argc = 1;
    static char name[] = "q27_bench";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: destroyed among the exit-time statics it would outlive Qt's.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

const QString& tenMinuteFile() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath("ten-minutes.wav");
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* out = sf_open(QFile::encodeName(file).constData(), SFM_WRITE, &info);
        std::vector<float> block(2 * 48000);
        // One-second blocks keep the buffer at 96,000 floats for 28,800,000 frames. The level
        // follows second % 7: second 0 is silent, second 6 peaks near 0.43.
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
