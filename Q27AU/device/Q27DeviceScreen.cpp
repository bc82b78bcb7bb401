#include "Q27AU/device/Q27DeviceScreen.h"

#include "Q27AU/device/LiveTiming.h"
#include "Q27AU/device/TransportStrip.h"
#include "Q27AU/editor/SampleEditView.h"
#include "Q27AU/engine/OutsideSoundFile.h"
#include "Q27AU/model/PadBackend.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/Q27Model.h"
#include "Q27AU/model/SampleStore.h"
#include "Q27AU/patterns/PatternPresetStore.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/au/AURenderTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace q27 {

namespace {

const Logger& console() {
    static const Logger logger("device");
    return logger;
}

// "Snare Hit.wav" -> "Snare Hit"; a leading dot starts the name.
QString nameWithoutExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// A drop's private copy lives alone in a folder of its own under the temporary folder.
void removeTemporaryCopy(const QString& copy) {
    QFile::remove(copy);
    QDir().rmdir(QFileInfo(copy).path());
}

} // namespace

double DeviceScreenServices::steadySeconds() {
    return hostTimeInSeconds(hostTimeNow()); // the clock the unit stamps its steps with
}

std::vector<float> DeviceScreenServices::lastPadPeaks(const QString& path) {
    return SampleEditView::amplitudes(path, Q27DeviceScreen::peakCount, 0, 1);
}

Q27DeviceScreen::Q27DeviceScreen(Q27Model& model, PadBackend& audio, bool isPlugin,
                                 std::shared_ptr<UserDefaults> defaults, Services services, QObject* parent)
    : QObject(parent), model_(model), audio_(audio), isPlugin_(isPlugin), defaults_(std::move(defaults)),
      patternPresets_(std::make_shared<PatternPresetStore>()), services_(std::move(services)),
      transport_(*defaults_), playback_(services_.now()), settings_(defaults_) {
    if (!services_.samples) services_.samples = &SampleStore::shared();
}

Q27DeviceScreen::~Q27DeviceScreen() {
    if (stepHandlerInstalled_) audio_.setOnSixteenth(nullptr);
}

void Q27DeviceScreen::openExportFromTape() {
    setShowTape(false);
    afterOnMain(exportAfterTapeSeconds, [screen = QPointer<Q27DeviceScreen>(this)] {
        if (screen) screen->openExport();
    });
}

void Q27DeviceScreen::setFx(bool (FaceSettings::*set)(double), double value) {
    if ((settings_.*set)(value)) applyFX();
}

bool Q27DeviceScreen::fxActive() const {
    return q27::fxActive(fxFilter(), fxCrush(), fxDelay(), fxReverb(), fxComp());
}

PadSlot& Q27DeviceScreen::pad(std::int64_t index) const {
    return *model_.banks().at(std::size_t(model_.currentBankIndex())).at(std::size_t(index));
}

void Q27DeviceScreen::padPressed(PadSlot& pad, float velocity) {
    if (tempoLearn()) tapTempo();
    if (pad.hasSample()) {
        if (recArmed()) {
            transport_.setRecArmed(false);
            transport_.setPatternRecording(true);
            trigger(pad, std::nullopt, velocity);
            startPattern();
            // After the first stage: the unit plays this hit from the next restage on.
            model_.addEvent(model_.currentBankIndex(), 0, pad.padIndex());
        } else if (pad.isLooping() && pad.isPlaying() && !pad.gate()) {
            // A latched loop stops on its second press, and the press selects nothing.
            audio_.release(int(pad.padIndex()));
            pad.setIsPlaying(false);
            return;
        } else {
            trigger(pad, std::nullopt, velocity);
            if (isPatternRecording()) recordHit(pad);
        }
    }
    select(pad);
}

void Q27DeviceScreen::padReleased(PadSlot& pad) {
    if (!pad.gate() || !pad.hasSample()) return;
    audio_.release(int(pad.padIndex()));
    pad.setIsPlaying(false);
}

void Q27DeviceScreen::trigger(PadSlot& pad, std::optional<bool>, float velocity) {
    if (!pad.hasSample()) return;
    audio_.trigger(pad, velocity);
    pad.setIsPlaying(true); // also without a unit: the face behaves as if the pad played
    pad.flash();
}

void Q27DeviceScreen::select(PadSlot& pad) {
    lastPad_.setLastPad(&pad);
    if (!pad.sampleURL()) {
        lastPad_.setLastWaveform({});
        return;
    }
    const QString key = *pad.sampleURL();
    if (const auto cached = waveformCache().find(key); cached != waveformCache().end()) {
        lastPad_.setLastWaveform(cached->second);
        return;
    }
    // The old waveform stays until the peaks arrive; a result for a pad no longer the last pad is
    // cached but not shown.
    runInBackground([peaks = services_.peaks, key, screen = QPointer<Q27DeviceScreen>(this)] {
        std::vector<float> values = peaks(key);
        postToMain([screen, key, values = std::move(values)] {
            if (!screen) return;
            LastPadState& last = screen->lastPad_;
            last.cacheWaveform(key, values);
            if (last.lastPad() && last.lastPad()->sampleURL() == key) last.setLastWaveform(values);
        });
    });
}

void Q27DeviceScreen::recordHit(PadSlot& pad) {
    const std::int64_t bank = model_.currentBankIndex();
    const std::int64_t bars = model_.patternStore().bars(bank);
    // The step that plays, at the host's tempo; the face's tempo only until the unit has announced one.
    const double stepSeconds = playback_.stepSeconds().value_or(sixteenthSeconds(model_.bpm()));
    const std::int64_t step = quantisedStep(services_.now() - stepStartDate(), stepSeconds, bars);
    model_.addEvent(bank, step, pad.padIndex());
}

void Q27DeviceScreen::tapTempo() {
    TapTempo tempo = tempoFromTaps(tapTimes(), services_.now());
    transport_.setTapTimes(std::move(tempo.taps));
    if (!tempo.bpm) return;
    model_.setBpm(*tempo.bpm);
    defaults_->set("bpm", model_.bpm());
}

QString Q27DeviceScreen::dropFailureLine(const QString& fileName, const QString& reason) {
    return QStringLiteral("Q27EVT pad drop could not read %1 — %2").arg(fileName, reason);
}

void Q27DeviceScreen::dropSample(const QString& url, PadSlot& pad, bool temporaryCopy) {
    const auto fail = [url, temporaryCopy](const QString& reason) {
        console().error("%s", qUtf8Printable(dropFailureLine(QFileInfo(url).fileName(), reason)));
        if (temporaryCopy) removeTemporaryCopy(url);
    };
    // The file is another program's: it is checked off the main thread before anything is copied.
    runInBackground([url, fail, samples = services_.samples, screen = QPointer<Q27DeviceScreen>(this),
                     target = QPointer<PadSlot>(&pad), temporaryCopy] {
        const QString problem = unusableSampleReason(url);
        postToMain([=] {
            if (!problem.isEmpty()) return fail(problem);
            if (!screen || !target) return fail(QStringLiteral("the pad is gone"));
            samples->importSample(url, *target, [=](const SampleStore::ImportResult& result) {
                if (!result.copy) return fail(result.error);
                if (temporaryCopy) removeTemporaryCopy(url);
                if (screen && target) screen->assignDroppedSample(*result.copy, url, *target);
            });
        });
    });
}

void Q27DeviceScreen::assignDroppedSample(const QString& copy, const QString& droppedName, PadSlot& pad) {
    pad.setSampleURL(copy);
    pad.setSampleName(nameWithoutExtension(droppedName));
    pad.setStartPoint(0);
    pad.setEndPoint(1);
    model_.saveState();
    // A new file may reuse the copy's name: its old peaks must not be shown for it.
    lastPad_.forgetWaveform(copy);
    if (lastPad() == &pad) select(pad);
    pad.flash();
}

void Q27DeviceScreen::auditionOnToggle(std::int64_t, std::int64_t padIndex, bool on) {
    PadSlot& target = pad(padIndex);
    if (on && target.hasSample()) trigger(target, false, touchVelocity);
}

void Q27DeviceScreen::auditionRow(std::int64_t padIndex) {
    PadSlot& target = pad(padIndex);
    if (!target.hasSample()) return;
    trigger(target, false, touchVelocity);
    select(target);
}

} // namespace q27
