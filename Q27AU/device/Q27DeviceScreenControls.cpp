// The screen's controls around the pads: the transport row's flags and tempo, the FX and LEVEL
// bindings, the header's bank switcher and sheets, and the kit strip's status line.
#include "Q27AU/device/ControlFaces.h"
#include "Q27AU/device/LiveTiming.h"
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/Q27Model.h"

#include <QStringList>

namespace q27 {

namespace {
constexpr std::int64_t bankCount = 10;
// The level toggleTouchVelocity() stores when it switches on; it equals the default FaceSettings
// gives velocitySense.
constexpr double touchVelocityOn = 0.9;
} // namespace

void Q27DeviceScreen::toggleTempoLearn() {
    transport_.setTempoLearn(!tempoLearn());
    // tempoLearn() already answers the new state here, so old taps are dropped on entering learn
    // and kept on leaving it.
    if (tempoLearn()) transport_.setTapTimes({});
}

void Q27DeviceScreen::tempoDragChanged(QPointF translation) {
    transport_.setTempoLearn(false);
    // Only the first change of a drag records the tempo. Every later one applies its translation
    // to that start value; applying it to the current tempo would add the same distance again on
    // each move.
    if (!dragStartBPM()) transport_.setDragStartBPM(model_.bpm());
    model_.setBpm(tempoFromDrag(*dragStartBPM(), translation.y()));
}

void Q27DeviceScreen::tempoDragEnded(QPointF) {
    transport_.setDragStartBPM(std::nullopt);
    defaults_->set("bpm", model_.bpm());
}

void Q27DeviceScreen::toggleMetronome() {
    transport_.setMetroOn(!metroOn());
    defaults_->set("metroOn.v2", metroOn());
}

void Q27DeviceScreen::toggleFamilySync() {
    transport_.setFamilySync(!familySync());
    defaults_->set("familySync.v1", familySync());
}

Binding<double> Q27DeviceScreen::masterVolumeBinding() {
    return {[this] { return double(model_.masterVolume()); },
            [this](double volume) {
                model_.setMasterVolume(float(volume));
                // Stores what the model holds after the write, not the raw argument.
                defaults_->set("masterVolume", model_.masterVolume());
            }};
}

Binding<float> Q27DeviceScreen::floatBinding(const Binding<double>& value) {
    // The two functions are copied into the lambdas, so the result doesn't depend on the lifetime
    // of the binding passed in.
    return {[get = value.get] { return float(get()); }, [set = value.set](float v) { set(double(v)); }};
}

void Q27DeviceScreen::openManual() {
    setShowManual(true);
}

void Q27DeviceScreen::previousBank() {
    // Adding bankCount keeps the dividend from going negative, as C++ would give -1 % 10 = -1:
    // from bank 0, (0 + 10 - 1) % 10 = 9.
    model_.setCurrentBankIndex((model_.currentBankIndex() + bankCount - 1) % bankCount);
}

void Q27DeviceScreen::nextBank() {
    model_.setCurrentBankIndex((model_.currentBankIndex() + 1) % bankCount);
}

void Q27DeviceScreen::openPresets(bool focusName) {
    // Set before the sheet's flag, so whatever reacts to the sheet showing already finds the right
    // focus choice.
    sheets_.setPresetsFocusName(focusName);
    setShowPresets(true);
}

void Q27DeviceScreen::openTape() {
    setShowTape(true);
}

void Q27DeviceScreen::openExport() {
    setShowExport(true);
}

void Q27DeviceScreen::editLastPad() {
    if (PadSlot* last = lastPad()) setSelectedPad(last);
}

void Q27DeviceScreen::toggleTouchVelocity() {
    setVelocitySense(touchVelocityIsOn(velocitySense()) ? 0 : touchVelocityOn);
    // Nothing clears the readout: from now on the line shows the switch instead of tempo and position.
    settings_.setVelReadout(touchVelocityIsOn(velocitySense()) ? QStringLiteral("TOUCH VELOCITY ON")
                                                     : QStringLiteral("FIXED LEVEL"));
}

void Q27DeviceScreen::stepOutputPort() {
    // Also keeps the remainder below from dividing by zero.
    if (outPorts_ < 1) return;
    // Ports count from 1. With 4 ports, 3 goes to 3 % 4 + 1 = 4 and 4 goes to 4 % 4 + 1 = 1.
    setOutPort(outPort() % outPorts_ + 1);
}

QString Q27DeviceScreen::statusText() const {
    if (const auto& readout = settings_.velReadout()) return *readout;
    if (recArmed()) return QStringLiteral("● REC READY — HIT A PAD");
    const QString tempo = QStringLiteral("♩%1").arg(wholeBpm(model_.bpm()));
    if (tempoLearn()) return tempo + QStringLiteral(" — PLAY A PAD IN TIME");
    QStringList parts{tempo};
    if (isPatternPlaying()) {
        const std::int64_t bars = model_.patternStore().bars(model_.currentBankIndex());
        constexpr std::int64_t stepsPerBar = PatternStore::stepsPerBar, stepsPerBeat = 4;
        const std::int64_t step = currentStep();
        // Bar and beat count from 1, steps from 0. With 16 steps to a bar, step 21 of a two-bar
        // slot reads 2.2/2.
        parts << QStringLiteral("%1 %2.%3/%4")
                     .arg(isPatternRecording() ? QStringLiteral("●") : QStringLiteral("▶"))
                     .arg(step / stepsPerBar + 1)
                     .arg(step % stepsPerBar / stepsPerBeat + 1)
                     .arg(bars);
    }
    if (const PadSlot* last = lastPad()) {
        if (last->gate()) parts << QStringLiteral("GATE");
        if (last->isLooping()) parts << QStringLiteral("LOOP");
        if (last->reverse()) parts << QStringLiteral("REV");
    }
    return parts.join(u' ');
}

QColor Q27DeviceScreen::statusColor() const {
    // Red is tested before the readout, while statusText() puts the readout first: arming REC with
    // a readout set keeps its text and turns it red.
    if (recArmed() || isPatternRecording()) return Palette::red();
    if (settings_.velReadout()) return touchVelocityIsOn(velocitySense()) ? Palette::accent() : Palette::inkDim();
    return isPatternPlaying() ? Palette::accent() : Palette::inkDim();
}

} // namespace q27
