#pragma once
#include "Q27AU/device/AppStorage.h"
#include "platform/rt/RenderThread.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace q27 {

class PadSlot;

// One part of the device screen's state. changed() comes after a field took a different value,
// never for a write of the value it already had, so a widget repaints what it shows only when that
// moved. The screen core writes the fields; widgets read them. Main thread only.
class ScreenPart : public QObject {
    Q_OBJECT

signals:
    void changed();

protected:
    // Answers whether the value was a change.
    template <typename T, typename U> bool assign(T& field, U&& value) {
        Q27_ASSERT_MAIN_THREAD();
        if (field == value) return false;
        field = std::forward<U>(value);
        emit changed();
        return true;
    }
    // A setting is stored on every write, equal or not; only a different value is a change.
    template <typename T> bool store(AppStorage<T>& setting, T value) {
        Q27_ASSERT_MAIN_THREAD();
        const bool different = value != setting.get();
        setting.set(value);
        if (different) emit changed();
        return different;
    }
};

// The transport row: PLAY and REC as the screen formed them, and the tempo's learn, taps and drag,
// the metronome and family sync.
class TransportState : public ScreenPart {
public:
    // The transport as (recArmed, isPatternPlaying, isPatternRecording) forms it.
    enum class Mode { idle, armed, playing, recording };

    // Reads "metroOn.v2" and "familySync.v1" once; writes nothing.
    explicit TransportState(const UserDefaults& defaults);

    Mode mode() const;
    bool recArmed() const { return recArmed_; }
    void setRecArmed(bool on) { assign(recArmed_, on); }
    bool isPatternPlaying() const { return isPatternPlaying_; }
    void setPatternPlaying(bool on) { assign(isPatternPlaying_, on); }
    bool isPatternRecording() const { return isPatternRecording_; }
    void setPatternRecording(bool on) { assign(isPatternRecording_, on); }

    bool tempoLearn() const { return tempoLearn_; }
    void setTempoLearn(bool on) { assign(tempoLearn_, on); }
    const std::vector<double>& tapTimes() const { return tapTimes_; }
    void setTapTimes(std::vector<double> taps) { assign(tapTimes_, std::move(taps)); }
    // The tempo when the readout's drag began; none while no drag is under way.
    std::optional<double> dragStartBPM() const { return dragStartBPM_; }
    void setDragStartBPM(std::optional<double> bpm) { assign(dragStartBPM_, bpm); }
    bool metroOn() const { return metroOn_; }
    void setMetroOn(bool on) { assign(metroOn_, on); }
    bool familySync() const { return familySync_; }
    void setFamilySync(bool on) { assign(familySync_, on); }

private:
    bool recArmed_ = false;
    bool isPatternPlaying_ = false;
    bool isPatternRecording_ = false;
    bool tempoLearn_ = false;
    std::vector<double> tapTimes_;
    std::optional<double> dragStartBPM_;
    bool metroOn_;
    bool familySync_;
};

// Where playback stands: the step of the lit slot the unit last announced, when the slot's step 0
// came and how long a step lasts as the unit plays it (live recording quantises with the two). It moves
// at every sixteenth.
class PlaybackPosition : public ScreenPart {
public:
    explicit PlaybackPosition(double now) : stepStartDate_(now) {}

    std::int64_t currentStep() const { return currentStep_; }
    void setCurrentStep(std::int64_t step) { assign(currentStep_, step); }
    double stepStartDate() const { return stepStartDate_; }
    void setStepStartDate(double date) { assign(stepStartDate_, date); }
    // Seconds; none until the unit has announced a step of this run.
    std::optional<double> stepSeconds() const { return stepSeconds_; }
    void setStepSeconds(std::optional<double> seconds) { assign(stepSeconds_, seconds); }

private:
    std::int64_t currentStep_ = 0;
    double stepStartDate_;
    std::optional<double> stepSeconds_;
};

// The pattern panel's own state: expanded or not, the pinned bar, and the hit held on the grid.
class PatternPanelState : public ScreenPart {
public:
    // A hit held on the pattern grid while its level is dragged, and the level readout shown.
    struct GridHold {
        std::int64_t step = 0;
        std::int64_t pad = 0;
        QString readout;
        bool operator==(const GridHold&) const = default;
    };

    bool patternExpanded() const { return patternExpanded_; }
    void setPatternExpanded(bool on) { assign(patternExpanded_, on); }
    std::optional<std::int64_t> pinnedBar() const { return pinnedBar_; }
    void setPinnedBar(std::optional<std::int64_t> bar) { assign(pinnedBar_, bar); }
    const std::optional<GridHold>& gridHold() const { return gridHold_; }
    void setGridHold(std::optional<GridHold> hold) { assign(gridHold_, std::move(hold)); }

private:
    bool patternExpanded_ = false;
    std::optional<std::int64_t> pinnedBar_;
    std::optional<GridHold> gridHold_;
};

// The sheets: each shows while its flag is set; the sample editor while a pad is selected.
class SheetFlags : public ScreenPart {
public:
    PadSlot* selectedPad() const { return selectedPad_; }
    void setSelectedPad(PadSlot* pad) { assign(selectedPad_, pad); }
    bool showExport() const { return showExport_; }
    void setShowExport(bool on) { assign(showExport_, on); }
    bool showTape() const { return showTape_; }
    void setShowTape(bool on) { assign(showTape_, on); }
    bool showManual() const { return showManual_; }
    void setShowManual(bool on) { assign(showManual_, on); }
    bool showPresets() const { return showPresets_; }
    void setShowPresets(bool on) { assign(showPresets_, on); }
    bool showPatterns() const { return showPatterns_; }
    void setShowPatterns(bool on) { assign(showPatterns_, on); }
    bool presetsFocusName() const { return presetsFocusName_; }
    void setPresetsFocusName(bool on) { assign(presetsFocusName_, on); }

private:
    PadSlot* selectedPad_ = nullptr;
    bool showExport_ = false;
    bool showTape_ = false;
    bool showManual_ = false;
    bool showPresets_ = false;
    bool showPatterns_ = false;
    bool presetsFocusName_ = false;
};

// The last pad played or selected and its mini waveform, with the peaks already read.
class LastPadState : public ScreenPart {
public:
    PadSlot* lastPad() const { return lastPad_; }
    void setLastPad(PadSlot* pad) { assign(lastPad_, pad); }
    const std::vector<float>& lastWaveform() const { return lastWaveform_; }
    void setLastWaveform(std::vector<float> peaks) { assign(lastWaveform_, std::move(peaks)); }
    // The peaks read so far, by sample file.
    const std::map<QString, std::vector<float>>& waveformCache() const { return waveformCache_; }
    void cacheWaveform(const QString& path, std::vector<float> peaks);
    void forgetWaveform(const QString& path);

private:
    PadSlot* lastPad_ = nullptr;
    std::vector<float> lastWaveform_;
    std::map<QString, std::vector<float>> waveformCache_;
};

// Which face shows and the settings around the pads: touch velocity and its readout, the output port
// and the five FX, each stored at once under its key.
class FaceSettings : public ScreenPart {
public:
    explicit FaceSettings(const std::shared_ptr<UserDefaults>& defaults);

    bool partFace() const { return partFace_; }
    void setPartFace(bool on) { assign(partFace_, on); }
    bool partFX() const { return partFX_; }
    void setPartFX(bool on) { assign(partFX_, on); }

    // Once set, the status line shows it instead of tempo and position.
    const std::optional<QString>& velReadout() const { return velReadout_; }
    void setVelReadout(std::optional<QString> text) { assign(velReadout_, std::move(text)); }
    double velocitySense() const { return velocitySense_.get(); }
    void setVelocitySense(double value) { store(velocitySense_, value); }
    std::int64_t outPort() const { return outPort_.get(); }
    void setOutPort(std::int64_t port) { store(outPort_, port); }

    double fxFilter() const { return fxFilter_.get(); }
    double fxDelay() const { return fxDelay_.get(); }
    double fxReverb() const { return fxReverb_.get(); }
    double fxCrush() const { return fxCrush_.get(); }
    double fxComp() const { return fxComp_.get(); }
    // Each answers whether the value was a change.
    bool setFxFilter(double value) { return store(fxFilter_, value); }
    bool setFxDelay(double value) { return store(fxDelay_, value); }
    bool setFxReverb(double value) { return store(fxReverb_, value); }
    bool setFxCrush(double value) { return store(fxCrush_, value); }
    bool setFxComp(double value) { return store(fxComp_, value); }

private:
    bool partFace_ = false;
    bool partFX_ = false;
    std::optional<QString> velReadout_;
    AppStorage<double> velocitySense_;
    AppStorage<std::int64_t> outPort_;
    AppStorage<double> fxFilter_;
    AppStorage<double> fxDelay_;
    AppStorage<double> fxReverb_;
    AppStorage<double> fxCrush_;
    AppStorage<double> fxComp_;
};

} // namespace q27
