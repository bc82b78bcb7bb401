#pragma once
// Drum pattern files as the family library's shelf holds them.
#include "tests/support/MidiFileBuilder.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace q27::test {

constexpr int ticksPerStep = 24; // at 96 ticks a quarter

// A drum pattern file: kicks (note 36) on the given steps, with a tempo and a track name when given.
inline bool writeDrumFile(const QString& path, std::optional<double> bpm = std::nullopt,
                          const std::optional<std::string>& trackName = std::nullopt,
                          const std::vector<int>& kickSteps = {0, 8}) {
    MidiFileBuilder file(96);
    file.track();
    if (trackName) file.trackName(0, *trackName);
    if (bpm) file.tempo(0, std::uint32_t(std::lround(60'000'000.0 / *bpm)));
    for (int step : kickSteps)
        file.noteOn(step * ticksPerStep, 36, 100).noteOff(step * ticksPerStep + 12, 36);
    file.end(16 * ticksPerStep);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return file.write(path);
}

} // namespace q27::test
