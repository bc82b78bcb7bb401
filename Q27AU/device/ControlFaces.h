#pragma once
#include "Q27AU/device/Q27DeviceScreen.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace q27 {

class PadSlot;

// What the controls around the pads show, worked out from the screen's state without pixels.

// The tempo's whole-number part, its fraction dropped.
std::int64_t wholeBpm(double bpm);
// The tempo readout: "♩ 120".
QString tempoReadoutText(double bpm);

// A button of the transport row: its symbol, spoken name and whether it is lit.
struct ButtonFace {
    QString symbol;
    QString accessibleName;
    bool lit = false;
};
// PLAY, REC, metronome and family sync, in that order.
std::array<ButtonFace, 4> transportButtonFaces(Q27DeviceScreen::Transport transport, bool metroOn,
                                               bool familySync);

// A knob's readout beside its name: FILTER shows its band, the others a percentage; lit above 0.02.
struct FxReadout {
    QString text;
    bool lit = false;
};
FxReadout fxReadout(bool isFilter, double value);

// Above 0.01 the touch velocity counts as on.
bool touchVelocityIsOn(double velocitySense);
QString touchVelocityAccessibleName(double velocitySense);

// "A · DUSTY KIT", "A · BANK" for a bank without a name.
QString bankChipText(const QString& letter, const QString& name);
// The kit button's name: the first 12 characters upper-cased, "BANK" for none.
QString kitName12(const QString& name);
// The kit button's output line while the port stepper is hidden (no latency is measured).
QString outputReadoutText();

// The last-pad button: its two lines, how the second is drawn and its spoken name.
struct LastPadLines {
    enum class Style { hint, edit, loadTag };
    QString line1;
    QString line2;
    Style style = Style::hint;
    QString accessibleName;
};
LastPadLines lastPadLines(const PadSlot* lastPad);

// The mini waveform's bar heights in a strip `h` high: the first 32 values clamped to 0...1, or a
// flat row of 28 stubs without a waveform; no bar is lower than 1.5.
std::vector<double> miniWaveformHeights(const std::vector<float>& values, double h);

} // namespace q27
