#pragma once
#include <QColor>
#include <QString>

#include <array>
#include <cstdint>

namespace q27 {

// One button of the part face's transport strip as it shows now.
struct StripButton {
    QString symbol;
    QString title; // also what it is called for assistive technology
    QColor tint;   // the fill when lit, and the dot's colour
    bool lit = false;
    bool dot = false;
    double minimumWidth = 0;
};

// PLAY, REC and FX for the transport's flags: PLAY reads "STOP" while playing; REC reads
// "RECORDING" while recording, else "HIT A PAD" while armed; FX is lit while its knob row shows,
// and carries a dot when an effect is set but the row is hidden.
std::array<StripButton, 3> transportStripButtons(bool playing, bool recording, bool armed, bool partFX,
                                                 bool fxActive);

// The readout's first line: "BAR 3/4" (the playing step's bar of the lit slot's bars) while
// playing, else "PATTERN".
QString positionReadout(bool playing, std::int64_t currentStep, std::int64_t bars);

// Any effect away from rest: the filter more than 0.05 from its middle, or crush, delay, reverb or
// compression above 0.02.
bool fxActive(double filter, double crush, double delay, double reverb, double comp);

} // namespace q27
