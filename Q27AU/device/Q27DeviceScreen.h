#pragma once
#include "Q27AU/device/AppStorage.h"
#include "platform/UserDefaults.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace q27 {

class PadBackend;
class PadSlot;
class Q27Model;
class SampleStore;

// What the screen takes from outside besides the model and the backend; tests replace them.
struct DeviceScreenServices {
    // Seconds on a steady clock.
    std::function<double()> now = steadySeconds;
    // The 32 peaks of the last pad's sample file; called off the main thread.
    std::function<std::vector<float>(const QString& path)> peaks = lastPadPeaks;
    // Copies dropped files into the Samples folder; the shared store when none is given.
    const SampleStore* samples = nullptr;
    // The impact felt when a hold begins on the pattern grid; there is nothing to feel on this platform.
    std::function<void()> holdHaptic = [] {};

    static double steadySeconds();
    static std::vector<float> lastPadPeaks(const QString& path);
};

// A two-way binding: how a control reads its value and how it writes it.
template <typename T> struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;
};

// The device screen without pixels: every field of the screen under its own name, and every
// operation that pads, transport and the unit's steps perform on them. Widgets only paint these
// fields, map input to these operations and repaint on willChange(). Main thread only; time comes
// from the injected clock and delays from the main scheduler, so every timed rule is testable.
class Q27DeviceScreen : public QObject {
    Q_OBJECT

public:
    // The transport as (recArmed, isPatternPlaying, isPatternRecording) forms it.
    enum class Transport { idle, armed, playing, recording };

    using Services = DeviceScreenServices;

    static constexpr int peakCount = 32;
    static constexpr float touchVelocity = 1.0f;

    // A hit held on the pattern grid while its level is dragged, and the level readout shown.
    struct GridHold {
        std::int64_t step = 0;
        std::int64_t pad = 0;
        QString readout;
    };

    // Reads "metroOn.v2" and "familySync.v1" once and binds the settings; writes nothing.
    Q27DeviceScreen(Q27Model& model, PadBackend& audio, bool isPlugin,
                    std::shared_ptr<UserDefaults> defaults = UserDefaults::standard(), Services services = {},
                    QObject* parent = nullptr);
    // Unhooks the step handler from the backend; results still on their way find no screen.
    ~Q27DeviceScreen() override;

    // --- given at construction
    Q27Model& model() const { return model_; }
    PadBackend& audio() const { return audio_; }
    bool isPlugin() const { return isPlugin_; }
    // The settings store the screen and its blocks write to.
    const std::shared_ptr<UserDefaults>& defaults() const { return defaults_; }
    // Seconds on the screen's clock; the widgets' gestures are timed by it.
    double now() const { return services_.now(); }

    // --- view state
    bool partFace() const { return partFace_; }
    void setPartFace(bool on) { assign(partFace_, on); }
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
    // The tape sheet's kit export: the tape closes at once and the export sheet opens once the tape
    // sheet has had time to go.
    void openExportFromTape();
    static constexpr double exportAfterTapeSeconds = 0.45;
    bool presetsFocusName() const { return presetsFocusName_; }
    void setPresetsFocusName(bool on) { assign(presetsFocusName_, on); }
    bool patternExpanded() const { return patternExpanded_; }
    void setPatternExpanded(bool on) { assign(patternExpanded_, on); }
    std::optional<std::int64_t> pinnedBar() const { return pinnedBar_; }
    void setPinnedBar(std::optional<std::int64_t> bar) { assign(pinnedBar_, bar); }
    bool metroOn() const { return metroOn_; }
    void setMetroOn(bool on) { assign(metroOn_, on); }
    std::int64_t outPorts() const { return outPorts_; }
    PadSlot* lastPad() const { return lastPad_; }
    const std::optional<QString>& velReadout() const { return velReadout_; }
    void setVelReadout(std::optional<QString> text) { assign(velReadout_, std::move(text)); }
    bool recArmed() const { return recArmed_; }
    bool isPatternPlaying() const { return isPatternPlaying_; }
    bool isPatternRecording() const { return isPatternRecording_; }
    std::int64_t currentStep() const { return currentStep_; }
    double stepStartDate() const { return stepStartDate_; }
    const std::vector<double>& tapTimes() const { return tapTimes_; }
    void setTapTimes(std::vector<double> taps) { assign(tapTimes_, std::move(taps)); }
    std::optional<double> dragStartBPM() const { return dragStartBPM_; }
    void setDragStartBPM(std::optional<double> bpm) { assign(dragStartBPM_, bpm); }
    bool tempoLearn() const { return tempoLearn_; }
    void setTempoLearn(bool on) { assign(tempoLearn_, on); }
    bool familySync() const { return familySync_; }
    void setFamilySync(bool on) { assign(familySync_, on); }
    const std::vector<float>& lastWaveform() const { return lastWaveform_; }
    const std::map<QString, std::vector<float>>& waveformCache() const { return waveformCache_; }
    bool partFX() const { return partFX_; }
    void setPartFX(bool on) { assign(partFX_, on); }
    // The part face's FX button: shows or hides its knob row.
    void toggleFXPanel() { setPartFX(!partFX_); }

    Transport transport() const;

    // --- settings, stored at once; an FX change reaches the unit (applyFX) only when it is real
    double velocitySense() const { return velocitySense_.get(); }
    void setVelocitySense(double value);
    std::int64_t outPort() const { return outPort_.get(); }
    void setOutPort(std::int64_t port);
    double fxFilter() const { return fxFilter_.get(); }
    double fxDelay() const { return fxDelay_.get(); }
    double fxReverb() const { return fxReverb_.get(); }
    double fxCrush() const { return fxCrush_.get(); }
    double fxComp() const { return fxComp_.get(); }
    void setFxFilter(double value) { setFx(fxFilter_, value); }
    void setFxDelay(double value) { setFx(fxDelay_, value); }
    void setFxReverb(double value) { setFx(fxReverb_, value); }
    void setFxCrush(double value) { setFx(fxCrush_, value); }
    void setFxComp(double value) { setFx(fxComp_, value); }
    // Any FX setting away from its rest: the part face's FX button then shows a dot.
    bool fxActive() const;

    // --- pads
    // The current bank's pad at `index` (0-15 from the top-left).
    PadSlot& pad(std::int64_t index) const;
    void padPressed(PadSlot& pad, float velocity);
    void padReleased(PadSlot& pad);
    // Sends the pad to the unit at velocity × volume and lights it; the loop flag decides nothing.
    void trigger(PadSlot& pad, std::optional<bool> loop, float velocity);
    void select(PadSlot& pad);
    void recordHit(PadSlot& pad);
    void tapTempo();
    // Copies an audio file dropped on the pad into the Samples folder and assigns it. A file that is
    // not usable audio leaves the pad as it was, with one console line. A temporary copy made by the
    // drop is removed once the sample store has its own (or the drop failed).
    void dropSample(const QString& url, PadSlot& pad, bool temporaryCopy = false);
    // The pattern grid's auditions.
    void auditionOnToggle(std::int64_t step, std::int64_t padIndex, bool on);
    void auditionRow(std::int64_t padIndex);

    // --- patterns with the unit
    void playButtonTapped();
    void recButtonTapped();
    void startPattern();
    void stopPattern();
    void pushPatternToAudioUnit();
    // The step number the unit announced, on the main thread.
    void followSixteenth(std::int64_t n);
    // Hands the backend the master volume, FX and banks and installs the step handler.
    void onAppearSetup();
    void applyFX();

    // --- transport row, tempo readout and FX knobs
    // Switching tempo learn on forgets the earlier taps.
    void toggleTempoLearn();
    // A drag on the tempo readout, by its translation from where it went down (downward positive):
    // the tempo follows from the tempo at the drag's first change and is stored only at the end.
    void tempoDragChanged(QPointF translation);
    void tempoDragEnded(QPointF translation);
    // Stored and shown only: no click is played and nothing follows.
    void toggleMetronome();
    void toggleFamilySync();
    // The model's master volume for the LEVEL knob; every write is stored under "masterVolume".
    Binding<double> masterVolumeBinding();
    // The same value as a 32-bit float, as a knob edits it.
    static Binding<float> floatBinding(Binding<double> value);

    // --- header and kit strip; the sheets open when their flags turn true
    void openManual();
    void previousBank();
    void nextBank();
    void openPresets(bool focusName);
    void openTape();
    void openExport();
    // Opens the sample editor on the last pad, when there is one.
    void editLastPad();
    // Touch velocity 0.9 <-> 0, then its state replaces the status line for good.
    void toggleTouchVelocity();
    // Cycles the output port through 1...outPorts; with no ports there is nothing to step.
    void stepOutputPort();
    // The kit strip's status line, its colour decided apart from the text.
    QString statusText() const;
    QColor statusColor() const;

    // --- the pattern panel; every action works on the current bank and its lit slot
    // The bar count after `bars` on the BAR button: 1, 2, 4, 8, then 1 again; any other count gives 4.
    static std::int64_t nextBarCount(std::int64_t bars);
    std::int64_t playingBar() const; // the bar of currentStep
    // The bar the grid shows: the pinned one, else the playing one, within the lit slot's bars.
    std::int64_t shownBar() const;
    bool litSlotEmpty() const;
    // The section tag of a slot of the current bank ("VRS"), none when it has none.
    std::optional<std::string> slotSection(std::int64_t slot) const;
    void openPatterns();
    void togglePatternExpanded();
    // Lights the slot and unpins the bar; the pattern files are not written.
    void selectSlot(std::int64_t slot);
    // Copies the lit slot's hits and bar count onto `to`, then its tag or the absence of one.
    void copyLitSlot(std::int64_t to);
    void toggleLinkAction();
    void toggleBarPin(std::int64_t bar);
    // The next bar count; a pin that the new count no longer reaches goes.
    void cycleBars();
    // Empties the lit slot and saves; its bar count and tag stay.
    void clearSlotAction();
    // A bar swipe on the grid: moves the pin by delta, wrapping, in a slot of more than one bar.
    void gridStepBar(int delta);
    void stepPinnedBar(int delta, std::int64_t bars);

    // --- the pattern grid, on the lit slot
    // Switches the hit at step and pad, saves, and auditions a hit switched on.
    void gridToggle(std::int64_t step, std::int64_t pad);
    // Holds the hit there, creating (and auditioning) it when missing; answers its level.
    float beginGridHold(std::int64_t step, std::int64_t pad);
    // The held hit's level, limited to 0.15…1.3 and kept as none within 0.02 of 1: shown and
    // staged at once, written to the pattern files only when the hold ends.
    void setGridHoldLevel(float level);
    void endGridHold();
    const std::optional<GridHold>& gridHold() const { return gridHold_; }

    // The console line of a drop that could not be read.
    static QString dropFailureLine(const QString& fileName, const QString& reason);

signals:
    void willChange();

private:
    template <typename T, typename U> void assign(T& field, U&& value) {
        emit willChange();
        field = std::forward<U>(value);
    }
    void setFx(AppStorage<double>& setting, double value);
    void assignDroppedSample(const QString& copy, const QString& droppedName, PadSlot& pad);

    Q27Model& model_;
    PadBackend& audio_;
    const bool isPlugin_;
    std::shared_ptr<UserDefaults> defaults_;
    Services services_;

    bool partFace_ = false;
    PadSlot* selectedPad_ = nullptr;
    bool showExport_ = false;
    bool showTape_ = false;
    bool showManual_ = false;
    bool showPresets_ = false;
    bool showPatterns_ = false;
    bool presetsFocusName_ = false;
    bool patternExpanded_ = false;
    std::optional<std::int64_t> pinnedBar_;
    bool metroOn_ = false;
    AppStorage<double> velocitySense_;
    AppStorage<std::int64_t> outPort_;
    std::int64_t outPorts_ = 0; // nothing offers more ports, so the port stepper never shows
    AppStorage<double> fxFilter_;
    AppStorage<double> fxDelay_;
    AppStorage<double> fxReverb_;
    AppStorage<double> fxCrush_;
    AppStorage<double> fxComp_;
    PadSlot* lastPad_ = nullptr;
    std::optional<QString> velReadout_;
    bool recArmed_ = false;
    bool isPatternPlaying_ = false;
    bool isPatternRecording_ = false;
    std::int64_t currentStep_ = 0;
    double stepStartDate_ = 0;
    std::vector<double> tapTimes_;
    std::optional<double> dragStartBPM_;
    bool tempoLearn_ = false;
    bool familySync_ = false;
    std::vector<float> lastWaveform_;
    std::map<QString, std::vector<float>> waveformCache_;
    bool partFX_ = false;
    std::optional<GridHold> gridHold_;

    bool stepHandlerInstalled_ = false;
};

} // namespace q27
