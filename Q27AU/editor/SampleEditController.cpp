/*
 * Runs one editing session on a pad, from the first onAppear() to dismissal. Edits go straight to
 * the live pad, while the zoom, the running gesture and the waveforms are kept here. onAppear()
 * has to come first, since it takes the snapshot that cancel() restores, and pad changes are not
 * followed before it. Waveform requests go out through jobs_ and come back in wholeFileLanded()
 * and windowLanded(), which compare the file with the pad's present one. cancel(), done() and
 * chop() all end in dismiss().
 */
#include "Q27AU/editor/SampleEditController.h"

#include "Q27AU/model/PadBackend.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/Q27Model.h"

#include <QFileInfo>

namespace q27 {

namespace {
constexpr double kZoomStep = 2;
} // namespace

const std::array<SampleEditController::PlaybackSwitch, 3>& SampleEditController::playbackSwitches() {
    static const std::array<PlaybackSwitch, 3> switches{{
        {"GATE", "Plays only while held", &PadSlot::gate, &PadSlot::setGate},
        {"LOOP", "Plays until tapped again", &PadSlot::isLooping, &PadSlot::setIsLooping},
        {"REVERSE", "Plays backwards", &PadSlot::reverse, &PadSlot::setReverse},
    }};
    return switches;
}

// The callbacks given to jobs_ use this object's other members. jobs_ is declared last in the
// class and so is destroyed first, while those members still exist; keep it last.
SampleEditController::SampleEditController(Q27Model& model, PadSlot& pad, PadBackend* audio,
                                           WaveformJobs::Readers readers, WaveformJobs::Executor executor,
                                           QObject* parent)
    : QObject(parent), model_(&model), pad_(&pad), audio_(audio),
      jobs_(std::move(readers),
            {[this](const QString& url, std::vector<float> peaks, double duration) {
                 wholeFileLanded(url, std::move(peaks), duration);
             },
             [this](const QString& url, std::vector<float> peaks) { windowLanded(url, std::move(peaks)); },
             [this] { reloadWindow(); }},
            std::move(executor)) {
    connect(&pad, &PadSlot::changed, this, &SampleEditController::followSampleChange);
    connect(&flagHighlight_, &EasedValue::changed, this, &SampleEditController::changed);
    // The drawn bars are recomputed before changed() goes out, so a redraw it causes reads the
    // heights of the present animation step.
    connect(&wholeFilePeaks_, &EasedValue::changed, this, [this] {
        showWaveformAmps();
        emit changed();
    });
}

// Defined here because destroying the snapshot's unique_ptr needs the complete PadSlot, which the
// header only declares.
SampleEditController::~SampleEditController() = default;

// Gives null when either the model or the pad is gone. Callers that get a pad may therefore use
// model_ without a check of its own.
PadSlot* SampleEditController::livePad() const {
    return model_ ? pad_.data() : nullptr;
}

// --- the sheet

QString SampleEditController::title() const {
    const PadSlot* pad = livePad();
    return QStringLiteral("SAMPLE EDIT · ") + (pad ? pad->label() : QString());
}

bool SampleEditController::hasSample() const {
    const PadSlot* pad = livePad();
    return pad && pad->hasSample();
}

QStringList SampleEditController::sampleCardLines() const {
    const PadSlot* pad = livePad();
    // Reads the URL without a check, so hasSample() must hold only for a pad that has one.
    if (pad && pad->hasSample()) return {pad->sampleName(), QFileInfo(*pad->sampleURL()).fileName()};
    // A pad whose file could not be found keeps its name and settings: it is not empty.
    if (pad && pad->missingSampleBookmark())
        return {pad->sampleName().isEmpty() ? pad->label() : pad->sampleName(),
                QStringLiteral("The sample file is missing")};
    return {QStringLiteral("Empty pad"), QStringLiteral("Load a file, or record the input")};
}

void SampleEditController::onAppear() {
    PadSlot* pad = livePad();
    if (dismissed_ || !pad) return;
    // Taken once per session: a snapshot renewed at a later showing would hold edited settings,
    // and cancel() could no longer undo them.
    if (!snapshot_) {
        snapshot_ = std::make_unique<PadSlot>(pad->bankIndex(), pad->padIndex());
        snapshot_->copySettings(*pad);
    }
    loadWaveform();
    reloadWindow();
}

void SampleEditController::cancel() {
    if (dismissed_) return;
    if (PadSlot* pad = livePad()) {
        // The settings go back before the save, so that the state written is the restored one.
        if (snapshot_) pad->copySettings(*snapshot_);
        model_->saveState();
    }
    removedSamples_.clear(); // the snapshot holds them again
    dismiss();
}

void SampleEditController::done() {
    if (dismissed_) return;
    // The state is saved before any removed file is deleted. If the model is gone there is nothing
    // to save, but the sheet still closes.
    if (model_) model_->saveState();
    removeRemovedSamples();
    dismiss();
}

void SampleEditController::chop(int count) {
    if (dismissed_) return;
    // Chopping comes before the clean-up, so whether a removed file is still in use is judged by
    // the pads as the chop left them.
    if (PadSlot* pad = livePad()) model_->chop(*pad, count);
    removeRemovedSamples();
    dismiss();
}

void SampleEditController::preview() {
    PadSlot* pad = livePad();
    if (dismissed_ || !audio_ || !pad || !pad->hasSample()) return;
    audio_->trigger(*pad, 1); // at velocity 1 the level is the pad's volume, limited to 0...1
}

void SampleEditController::confirmRemove() {
    if (dismissed_) return;
    showDeleteAlert_ = true;
    emit changed();
}

void SampleEditController::dismissDeleteAlert() {
    showDeleteAlert_ = false;
    emit changed();
}

void SampleEditController::removeSample() {
    PadSlot* pad = livePad();
    if (dismissed_ || !pad) return;
    showDeleteAlert_ = false;
    if (audio_) audio_->release(int(pad->padIndex()));
    // The file is only noted here; its fate is decided when the sheet closes.
    if (const auto url = model_->clearPadKeepingSample(*pad)) removedSamples_.append(*url);
    waveformAmps_.clear();
    windowAmps_.clear();
    zoom_ = 1;
    viewCenter_ = 0.5;
    sampleDuration_ = 0;
    // Matches a pad without a file, so later changes to the empty pad do not make
    // followSampleChange() load again.
    shownSample_.reset();
    emit changed();
}

// The flag is set and the jobs are stopped before the signal, so a slot that calls back into the
// controller already finds it closed.
void SampleEditController::dismiss() {
    dismissed_ = true;
    showDeleteAlert_ = false;
    jobs_.stop();
    emit dismissed();
}

void SampleEditController::removeRemovedSamples() {
    if (model_)
        for (const QString& url : removedSamples_)
            model_->removeSampleIfUnused(url);
    removedSamples_.clear();
}

// --- SOUND and PLAYBACK

float SampleEditController::knobPosition(const SoundKnob& knob) const {
    const PadSlot* pad = livePad();
    return pad ? knob.position(*pad) : knob.home;
}

void SampleEditController::setKnobPosition(const SoundKnob& knob, float position) {
    if (PadSlot* pad = livePad(); pad && !dismissed_) knob.setPosition(*pad, position);
}

QString SampleEditController::knobReadout(const SoundKnob& knob) const {
    const PadSlot* pad = livePad();
    return pad ? knob.readout((pad->*knob.get)()) : QString();
}

bool SampleEditController::knobLit(const SoundKnob& knob) const {
    const PadSlot* pad = livePad();
    return pad && knob.lit((pad->*knob.get)());
}

bool SampleEditController::isOn(const PlaybackSwitch& playback) const {
    const PadSlot* pad = livePad();
    return pad && (pad->*playback.get)();
}

void SampleEditController::setOn(const PlaybackSwitch& playback, bool on) {
    if (PadSlot* pad = livePad(); pad && !dismissed_) (pad->*playback.set)(on);
}

// --- START / END

VisibleWindow SampleEditController::visibleWindow() const {
    // The q27:: prefix is needed: inside the class the bare name finds this member, which takes no
    // arguments.
    return q27::visibleWindow(zoom_, viewCenter_);
}

QString SampleEditController::rangeLabel() const {
    const auto points = trimPoints();
    return q27::rangeLabel(points.start, points.end, sampleDuration_);
}

QString SampleEditController::zoomReadout() const {
    return q27::zoomReadout(zoom_);
}

TrimGesture::Points SampleEditController::trimPoints() const {
    const PadSlot* pad = livePad();
    return pad ? TrimGesture::Points{pad->startPoint(), pad->endPoint()} : TrimGesture::Points{};
}

bool SampleEditController::canZoomOut() const {
    return zoom_ > trim_zoom::kLeast;
}

bool SampleEditController::canZoomIn() const {
    return zoom_ < trim_zoom::kMost;
}

void SampleEditController::zoomOut() {
    setZoom(zoomedBy(zoom_, 1 / kZoomStep), viewCenter_);
}

void SampleEditController::zoomIn() {
    setZoom(zoomedBy(zoom_, kZoomStep), viewCenter_);
}

void SampleEditController::zoomToFit() {
    const auto points = trimPoints();
    const ZoomFit fit = fitZoom(points.start, points.end);
    setZoom(fit.zoom, fit.centre);
}

void SampleEditController::zoomReset() {
    setZoom(1, 0.5);
}

void SampleEditController::zoomBy(double factor) {
    setZoom(zoomedBy(zoom_, factor), viewCenter_);
}

void SampleEditController::pinchChanged(double scale) {
    if (dismissed_) return;
    // Has to be read before the gesture is told, because that call may change which flag is being
    // dragged.
    const auto before = gesture_.dragging();
    writeTrim(gesture_.pinchChanged(trimPoints()));
    followHighlight(before);
    // The scale is cumulative, so it is applied to the zoom at the start of the pinch. From zoom
    // 2, scales of 1.5 and then 2 ask for 3 and then 4; multiplying the current zoom each time
    // would ask for 3 and then 6.
    if (!pinchStartZoom_) pinchStartZoom_ = zoom_;
    setZoom(zoomedBy(*pinchStartZoom_, scale), viewCenter_);
    // setZoom() is silent when the zoom stays the same, but the gesture or the trim may have
    // changed all the same.
    emit changed();
}

void SampleEditController::pinchEnded() {
    gesture_.pinchEnded();
    // The next pinch then starts from the zoom this one reached.
    pinchStartZoom_.reset();
}

void SampleEditController::dragChanged(double x, double width) {
    if (dismissed_) return;
    const auto before = gesture_.dragging();
    // x is measured in the zoomed view, so the gesture needs the visible window as well as the
    // width to place it in the file.
    writeTrim(gesture_.dragChanged(x, width, trimPoints(), visibleWindow()));
    followHighlight(before);
    emit changed();
}

void SampleEditController::dragEnded() {
    const auto before = gesture_.dragging();
    gesture_.dragEnded();
    followHighlight(before);
    emit changed();
}

void SampleEditController::followHighlight(std::optional<TrimGesture::Handle> before) {
    // Without this check every move of a drag would restart the highlight from 0.
    if (gesture_.dragging() == before) return;
    flagHighlight_.jumpTo(0);
    flagHighlight_.animateTo(1);
}

void SampleEditController::scrub(float to) {
    setZoom(zoom_, double(to));
}

void SampleEditController::setZoom(double zoom, double centre) {
    // Repeated input that changes nothing, such as a scrub held at one fraction, causes neither a
    // read nor a redraw.
    if (dismissed_ || (zoom == zoom_ && centre == viewCenter_)) return;
    zoom_ = zoom;
    viewCenter_ = centre;
    reloadWindow(); // one request for both, where a change of each would ask twice
    emit changed();
}

// Calls a setter only for a point that differs, so dragging one flag leaves the other's setter
// alone.
void SampleEditController::writeTrim(TrimGesture::Points points) {
    PadSlot* pad = livePad();
    if (!pad) return;
    if (points.start != pad->startPoint()) pad->setStartPoint(points.start);
    if (points.end != pad->endPoint()) pad->setEndPoint(points.end);
}

// --- waveforms

const std::vector<float>& SampleEditController::trimAmplitudes() const {
    return windowAmps_.empty() ? shownWaveformAmps_ : windowAmps_;
}

// Blends each bar from its earlier height to the new one: from 0.2 to 0.8 at progress 0.5 it is
// drawn at 0.5. Bars without an earlier one grow from 0.
void SampleEditController::showWaveformAmps() {
    const double progress = wholeFilePeaks_.value();
    shownWaveformAmps_.resize(waveformAmps_.size());
    for (std::size_t i = 0; i < waveformAmps_.size(); ++i) {
        const float from = i < waveformAmpsBefore_.size() ? waveformAmpsBefore_[i] : 0.0f;
        shownWaveformAmps_[i] = from + (waveformAmps_[i] - from) * float(progress);
    }
}

void SampleEditController::loadWaveform() {
    const PadSlot* pad = livePad();
    // Recorded when the file is requested, not when its peaks land, so pad changes in the meantime
    // do not request it again.
    shownSample_ = pad ? pad->sampleURL() : std::nullopt;
    if (!shownSample_) {
        waveformAmps_.clear();
        wholeFilePeaks_.jumpTo(1);
        showWaveformAmps();
        windowAmps_.clear();
        sampleDuration_ = 0;
        emit changed();
        return;
    }
    jobs_.loadWholeFile(*shownSample_);
}

// The old window's peaks stay in place until the new ones land, so the trim view is not blank
// while a read runs.
void SampleEditController::reloadWindow() {
    const PadSlot* pad = livePad();
    if (!pad || !pad->sampleURL()) {
        windowAmps_.clear();
        emit changed();
        return;
    }
    const VisibleWindow window = visibleWindow();
    jobs_.requestWindow(*pad->sampleURL(), double(window.start), double(window.end));
}

// Another file in the pad (a drop, a removal, an undo) brings its waveform.
void SampleEditController::followSampleChange() {
    const PadSlot* pad = livePad();
    // The pad also signals changes of its settings; comparing the file keeps those from reading
    // the waveform again.
    if (dismissed_ || !snapshot_ || !pad || pad->sampleURL() == shownSample_) return;
    loadWaveform();
    reloadWindow();
}

// Results for a file the pad no longer holds are dropped.
void SampleEditController::wholeFileLanded(const QString& url, std::vector<float> peaks, double duration) {
    const PadSlot* pad = livePad();
    // An empty pad has no URL, which differs from any string, so its late results are dropped too.
    if (!pad || pad->sampleURL() != url) return;
    // Keeps the bars as drawn, possibly halfway through an earlier growth. With the progress set
    // back to 0, showWaveformAmps() then starts from these heights, and the picture does not jump
    // when new peaks land.
    waveformAmpsBefore_ = shownWaveformAmps_;
    waveformAmps_ = std::move(peaks);
    wholeFilePeaks_.jumpTo(0);
    showWaveformAmps();
    wholeFilePeaks_.animateTo(1);
    sampleDuration_ = duration;
    emit changed();
}

void SampleEditController::windowLanded(const QString& url, std::vector<float> peaks) {
    const PadSlot* pad = livePad();
    if (!pad || pad->sampleURL() != url) return;
    // From here on trimAmplitudes() returns these peaks in place of the whole file's, unless they
    // are empty.
    windowAmps_ = std::move(peaks);
    emit changed();
}

} // namespace q27
