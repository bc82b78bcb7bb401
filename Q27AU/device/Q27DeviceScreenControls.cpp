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
constexpr double touchVelocityOn = 0.9;
} // namespace

void Q27DeviceScreen::toggleTempoLearn() {
    assign(tempoLearn_, !tempoLearn_);
    if (tempoLearn_) assign(tapTimes_, std::vector<double>());
}

void Q27DeviceScreen::tempoDragChanged(QPointF translation) {
    assign(tempoLearn_, false);
    if (!dragStartBPM_) assign(dragStartBPM_, model_.bpm());
    model_.setBpm(tempoFromDrag(*dragStartBPM_, translation.y()));
}

void Q27DeviceScreen::tempoDragEnded(QPointF) {
    assign(dragStartBPM_, std::nullopt);
    defaults_->set("bpm", model_.bpm());
}

void Q27DeviceScreen::toggleMetronome() {
    assign(metroOn_, !metroOn_);
    defaults_->set("metroOn.v2", metroOn_);
}

void Q27DeviceScreen::toggleFamilySync() {
    assign(familySync_, !familySync_);
    defaults_->set("familySync.v1", familySync_);
}

Binding<double> Q27DeviceScreen::masterVolumeBinding() {
    return {[this] { return double(model_.masterVolume()); },
            [this](double volume) {
                model_.setMasterVolume(float(volume));
                defaults_->set("masterVolume", model_.masterVolume());
            }};
}

Binding<float> Q27DeviceScreen::floatBinding(Binding<double> value) {
    return {[get = value.get] { return float(get()); }, [set = value.set](float v) { set(double(v)); }};
}

void Q27DeviceScreen::openManual() {
    setShowManual(true);
}

void Q27DeviceScreen::previousBank() {
    model_.setCurrentBankIndex((model_.currentBankIndex() + bankCount - 1) % bankCount);
}

void Q27DeviceScreen::nextBank() {
    model_.setCurrentBankIndex((model_.currentBankIndex() + 1) % bankCount);
}

void Q27DeviceScreen::openPresets(bool focusName) {
    setPresetsFocusName(focusName);
    setShowPresets(true);
}

void Q27DeviceScreen::openTape() {
    setShowTape(true);
}

void Q27DeviceScreen::openExport() {
    setShowExport(true);
}

void Q27DeviceScreen::editLastPad() {
    if (lastPad_) setSelectedPad(lastPad_);
}

void Q27DeviceScreen::toggleTouchVelocity() {
    setVelocitySense(touchVelocityIsOn(velocitySense()) ? 0 : touchVelocityOn);
    // Nothing clears the readout: from now on the line shows the switch instead of tempo and position.
    setVelReadout(touchVelocityIsOn(velocitySense()) ? QStringLiteral("TOUCH VELOCITY ON")
                                                     : QStringLiteral("FIXED LEVEL"));
}

void Q27DeviceScreen::stepOutputPort() {
    if (outPorts_ < 1) return;
    setOutPort(outPort() % outPorts_ + 1);
}

QString Q27DeviceScreen::statusText() const {
    if (velReadout_) return *velReadout_;
    if (recArmed_) return QStringLiteral("● REC READY — HIT A PAD");
    const QString tempo = QStringLiteral("♩%1").arg(wholeBpm(model_.bpm()));
    if (tempoLearn_) return tempo + QStringLiteral(" — PLAY A PAD IN TIME");
    QStringList parts{tempo};
    if (isPatternPlaying_) {
        const std::int64_t bars = model_.patternStore().bars(model_.currentBankIndex());
        constexpr std::int64_t stepsPerBar = PatternStore::stepsPerBar, stepsPerBeat = 4;
        parts << QStringLiteral("%1 %2.%3/%4")
                     .arg(isPatternRecording_ ? QStringLiteral("●") : QStringLiteral("▶"))
                     .arg(currentStep_ / stepsPerBar + 1)
                     .arg(currentStep_ % stepsPerBar / stepsPerBeat + 1)
                     .arg(bars);
    }
    if (lastPad_) {
        if (lastPad_->gate()) parts << QStringLiteral("GATE");
        if (lastPad_->isLooping()) parts << QStringLiteral("LOOP");
        if (lastPad_->reverse()) parts << QStringLiteral("REV");
    }
    return parts.join(u' ');
}

QColor Q27DeviceScreen::statusColor() const {
    if (recArmed_ || isPatternRecording_) return Palette::red();
    if (velReadout_) return touchVelocityIsOn(velocitySense()) ? Palette::accent() : Palette::inkDim();
    return isPatternPlaying_ ? Palette::accent() : Palette::inkDim();
}

} // namespace q27
