/*
 * Turns transport and effect values into what the strip shows, as functions that keep no state and
 * depend on their arguments alone.
 */
#include "Q27AU/device/TransportStrip.h"

#include "Q27AU/face/Palette.h"

#include <cmath>

namespace q27 {

std::array<StripButton, 3> transportStripButtons(bool playing, bool recording, bool armed, bool partFX,
                                                 bool fxActive) {
    return {{
        {playing ? "stop.fill" : "play.fill", playing ? "STOP" : "PLAY", Palette::accent(), playing, false,
         92},
        {recording ? "stop.circle" : "record.circle",
         recording ? "RECORDING"
         : armed   ? "HIT A PAD"
                   : "REC",
         Palette::red(), armed || recording, false, 92},
        {"slider.horizontal.3", "FX", Palette::accent(), partFX, fxActive && !partFX, 64},
    }};
}

// Steps count from 0 with 16 to a bar, so step 35 of 4 bars gives 35 / 16 + 1 = 3, "BAR 3/4".
QString positionReadout(bool playing, std::int64_t currentStep, std::int64_t bars) {
    if (!playing) return QStringLiteral("PATTERN");
    return QStringLiteral("BAR %1/%2").arg(currentStep / 16 + 1).arg(bars);
}

// The limits themselves still count as rest: a crush of exactly 0.02 is not active.
bool fxActive(double filter, double crush, double delay, double reverb, double comp) {
    constexpr double away = 0.02;
    return std::abs(filter - 0.5) > 0.05 || crush > away || delay > away || reverb > away || comp > away;
}

} // namespace q27
