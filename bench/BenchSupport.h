#pragma once
// What several benchmarks share: the application for widget benchmarks and a long sample file.
#include <QApplication>
#include <QString>

namespace q27::bench {

// The one QApplication, on the offscreen platform unless another is set; kept to the end of the
// process.
QApplication& application();

// A 10-minute 48 kHz stereo 16-bit WAV file, written on first use into a folder removed at exit.
const QString& tenMinuteFile();

} // namespace q27::bench
