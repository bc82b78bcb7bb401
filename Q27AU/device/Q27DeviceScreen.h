#pragma once
#include "Q27AU/device/ScreenParts.h"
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
class PatternPresetStore;
class Q27Model;
class SampleStore;

// What the screen takes from outside besides the model and the backend; tests replace them.
struct DeviceScreenServices {
    // Seconds on a steady clock: by default host time's, which the unit stamps its steps with.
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

// The device screen without pixels: every field of the screen under its own name, kept in parts
// that each announce their own changes (the transport row, playback's position, the pattern panel,
// the sheets, the last pad, the face's settings), and every operation that pads, transport and the
// unit's steps perform on them. Widgets only paint these fields, map input to these operations and
// repaint on the changed() of the parts they show. Main thread only; time comes from the injected
// clock and delays from the main scheduler, so every timed rule is testable.
class Q27DeviceScreen : public QObject {
    Q_OBJECT

public:
    using Transport = TransportState::Mode;
    using GridHold = PatternPanelState::GridHold;
    using Services = DeviceScreenServices;

    static constexpr int peakCount = 32;
    static constexpr float touchVelocity = 1.0f;

    // Reads "metroOn.v2" and "familySync.v1" once and binds the settings; reads the user's pattern
    // presets (a killed save's temporary beside their file goes then); writes nothing.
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
    // The user's pattern presets, which the pattern presets sheet edits: kept here rather than by the
    // sheet, so that an edit whose write failed is written with the next one, or when the face goes.
    const std::shared_ptr<PatternPresetStore>& patternPresets() const { return patternPresets_; }
    // Seconds on the screen's clock; the widgets' gestures are timed by it.
    double now() const { return services_.now(); }

    // --- the parts, for widgets to follow
    TransportState& transportState() { return transport_; }
    PlaybackPosition& playback() { return playback_; }
    PatternPanelState& panel() { return panel_; }
    SheetFlags& sheets() { return sheets_; }
    LastPadState& lastPadState() { return lastPad_; }
    FaceSettings& settings() { return settings_; }

    // --- view state
    bool partFace() const { return settings_.partFace(); }
    void setPartFace(bool on) { settings_.setPartFace(on); }
    PadSlot* selectedPad() const { return sheets_.selectedPad(); }
    void setSelectedPad(PadSlot* pad) { sheets_.setSelectedPad(pad); }
    bool showExport() const { return sheets_.showExport(); }
    void setShowExport(bool on) { sheets_.setShowExport(on); }
    bool showTape() const { return sheets_.showTape(); }
    void setShowTape(bool on) { sheets_.setShowTape(on); }
    bool showManual() const { return sheets_.showManual(); }
    void setShowManual(bool on) { sheets_.setShowManual(on); }
    bool showPresets() const { return sheets_.showPresets(); }
    void setShowPresets(bool on) { sheets_.setShowPresets(on); }
    bool showPatterns() const { return sheets_.showPatterns(); }
    void setShowPatterns(bool on) { sheets_.setShowPatterns(on); }
    // The tape sheet's kit export: the tape closes at once and the export sheet opens once the tape
    // sheet has had time to go.
    void openExportFromTape();
    static constexpr double exportAfterTapeSeconds = 0.45;
    bool presetsFocusName() const { return sheets_.presetsFocusName(); }
    bool patternExpanded() const { return panel_.patternExpanded(); }
    void setPatternExpanded(bool on) { panel_.setPatternExpanded(on); }
    std::optional<std::int64_t> pinnedBar() const { return panel_.pinnedBar(); }
    void setPinnedBar(std::optional<std::int64_t> bar) { panel_.setPinnedBar(bar); }
    bool metroOn() const { return transport_.metroOn(); }
    PadSlot* lastPad() const { return lastPad_.lastPad(); }
    bool recArmed() const { return transport_.recArmed(); }
    bool isPatternPlaying() const { return transport_.isPatternPlaying(); }
    bool isPatternRecording() const { return transport_.isPatternRecording(); }
    std::int64_t currentStep() const { return playback_.currentStep(); }
    double stepStartDate() const { return playback_.stepStartDate(); }
    const std::vector<double>& tapTimes() const { return transport_.tapTimes(); }
    void setTapTimes(std::vector<double> taps) { transport_.setTapTimes(std::move(taps)); }
    std::optional<double> dragStartBPM() const { return transport_.dragStartBPM(); }
    bool tempoLearn() const { return transport_.tempoLearn(); }
    void setTempoLearn(bool on) { transport_.setTempoLearn(on); }
    bool familySync() const { return transport_.familySync(); }
    const std::vector<float>& lastWaveform() const { return lastPad_.lastWaveform(); }
    const std::map<QString, std::vector<float>>& waveformCache() const { return lastPad_.waveformCache(); }
    bool partFX() const { return settings_.partFX(); }
    void setPartFX(bool on) { settings_.setPartFX(on); }
    // The part face's FX button: shows or hides its knob row.
    void toggleFXPanel() { setPartFX(!partFX()); }

    Transport transport() const { return transport_.mode(); }

    // --- settings, stored at once; an FX change reaches the unit (applyFX) only when it is real
    double velocitySense() const { return settings_.velocitySense(); }
    void setVelocitySense(double value) { settings_.setVelocitySense(value); }
    std::int64_t outPort() const { return settings_.outPort(); }
    void setOutPort(std::int64_t port) { settings_.setOutPort(port); }
    double fxFilter() const { return settings_.fxFilter(); }
    double fxDelay() const { return settings_.fxDelay(); }
    double fxReverb() const { return settings_.fxReverb(); }
    double fxCrush() const { return settings_.fxCrush(); }
    double fxComp() const { return settings_.fxComp(); }
    void setFxFilter(double value) { setFx(&FaceSettings::setFxFilter, value); }
    void setFxDelay(double value) { setFx(&FaceSettings::setFxDelay, value); }
    void setFxReverb(double value) { setFx(&FaceSettings::setFxReverb, value); }
    void setFxCrush(double value) { setFx(&FaceSettings::setFxCrush, value); }
    void setFxComp(double value) { setFx(&FaceSettings::setFxComp, value); }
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
    // The step number the unit announced, when that step is heard (on the screen's clock) and how long
    // a step lasts as the unit plays it, in seconds; on the main thread.
    void followSixteenth(std::int64_t n, double heardAt, double stepSeconds);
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
    static Binding<float> floatBinding(const Binding<double>& value);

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
    const std::optional<GridHold>& gridHold() const { return panel_.gridHold(); }

    // The console line of a drop that could not be read.
    static QString dropFailureLine(const QString& fileName, const QString& reason);

private:
    void setFx(bool (FaceSettings::*set)(double), double value);
    // Lights the slot that plays, when another is lit.
    void lightPlayingSlot(std::int64_t slot);
    void assignDroppedSample(const QString& copy, const QString& droppedName, PadSlot& pad);

    Q27Model& model_;
    PadBackend& audio_;
    const bool isPlugin_;
    std::shared_ptr<UserDefaults> defaults_;
    std::shared_ptr<PatternPresetStore> patternPresets_;
    Services services_;

    TransportState transport_;
    PlaybackPosition playback_;
    PatternPanelState panel_;
    SheetFlags sheets_;
    LastPadState lastPad_;
    FaceSettings settings_;
    std::int64_t outPorts_ = 0; // nothing offers more ports, so the port stepper never shows

    bool stepHandlerInstalled_ = false;
};

} // namespace q27
