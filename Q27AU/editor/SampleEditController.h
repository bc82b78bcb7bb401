#pragma once
#include "Q27AU/editor/KnobMapping.h"
#include "Q27AU/editor/TrimGesture.h"
#include "Q27AU/editor/TrimZoom.h"
#include "Q27AU/editor/WaveformJobs.h"
#include "platform/Animation.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace q27 {

class PadBackend;
class PadSlot;
class Q27Model;

// The sample editor sheet without its pixels: one presentation of the editor for one pad. The sheet
// edits the live pad; a snapshot taken when it first appears lets Cancel put every setting back.
// Done and Cancel save the state file; a chop saves through the model. Removing the sample clears the
// pad at once but its file waits: it is removed when the sheet closes without Cancel, and only when
// no pad of any bank uses it then, so that Cancel can bring the sample back whole.
//
// The sheet's widgets read what they draw from here and from the pad, and hand every input over;
// changed() asks them to redraw for the sheet's own state (the pad announces its own changes),
// dismissed() to close. Once dismissed every action does nothing, and
// no waveform result lands any more. Main thread only.
class SampleEditController : public QObject {
    Q_OBJECT

public:
    static constexpr std::array<int, 4> kChopCounts{4, 8, 12, 16};

    // One switch of the PLAYBACK card.
    struct PlaybackSwitch {
        const char* label;
        const char* hint;
        bool (PadSlot::*get)() const;
        void (PadSlot::*set)(bool);
    };
    static const std::array<PlaybackSwitch, 3>& playbackSwitches(); // GATE, LOOP, REVERSE

    // `audio` may be absent: then there is no preview and removal sends no release. The readers are
    // the sample file's peaks and duration; the executor runs them off the main thread.
    SampleEditController(Q27Model& model, PadSlot& pad, PadBackend* audio, WaveformJobs::Readers readers,
                         WaveformJobs::Executor executor = runInBackground, QObject* parent = nullptr);
    ~SampleEditController() override;

    // The edited pad; null once the model that holds it is gone.
    PadSlot* pad() const { return pad_; }
    bool isDismissed() const { return dismissed_; }

    // --- the sheet
    QString title() const; // "SAMPLE EDIT · A13"
    // The cards below SAMPLE, the remove button and the preview caption show only while this holds.
    bool hasSample() const;
    // The SAMPLE card's two lines: the name and file name; for a pad whose file is missing its name
    // and that; else "Empty pad" and its hint.
    QStringList sampleCardLines() const;

    // Each time the sheet is shown: the first time takes the snapshot; then the waveforms are read.
    void onAppear();
    // Puts the snapshot back into the pad, saves, closes.
    void cancel();
    // Saves, removes a sample file the sheet removed from the pad if no pad uses it any more, closes.
    void done();
    // Lays `count` slices of the trimmed region over the bank's first pads, then closes.
    void chop(int count);
    // The pad's touch-down: the engine plays its pad of the same index (any bank) at the pad's volume,
    // limited to 0...1. Nothing without a sample or without a backend.
    void preview();

    // "Remove Sample from Pad" asks first; "Remove" removes, the alert's "Cancel" only closes it.
    bool showDeleteAlert() const { return showDeleteAlert_; }
    void confirmRemove();
    void dismissDeleteAlert();
    // Silences the pad, clears it and saves; the sheet stays open on the empty pad.
    void removeSample();

    // --- SOUND and PLAYBACK: positions, read-outs and lit states of soundKnobs(), read from the pad
    float knobPosition(const SoundKnob& knob) const;
    void setKnobPosition(const SoundKnob& knob, float position);
    QString knobReadout(const SoundKnob& knob) const;
    bool knobLit(const SoundKnob& knob) const;
    bool isOn(const PlaybackSwitch& playback) const;
    void setOn(const PlaybackSwitch& playback, bool on);

    // --- START / END
    double zoom() const { return zoom_; }
    double viewCenter() const { return viewCenter_; }
    VisibleWindow visibleWindow() const;
    QString rangeLabel() const;
    QString zoomReadout() const;
    TrimGesture::Points trimPoints() const;
    const TrimGesture& trimGesture() const { return gesture_; }

    bool canZoomOut() const; // "−" and "ALL"
    bool canZoomIn() const;  // "+"
    void zoomOut();
    void zoomIn();
    void zoomToFit();
    void zoomReset();
    // Ctrl + wheel: zoom × factor.
    void zoomBy(double factor);
    // A pinch on the trim view (two fingers on a touch screen or a touchpad), with its cumulative
    // scale since it began.
    void pinchChanged(double scale);
    void pinchEnded();
    // A drag on the trim view at x in a view `width` wide.
    void dragChanged(double x, double width);
    void dragEnded();
    // Each change of the flag being dragged runs this from 0 to 1 (eased); the trim view draws the
    // flags that far from their last change (TrimGesture::shownValue and lineWidth).
    const EasedValue& flagHighlight() const { return flagHighlight_; }
    EasedValue& flagHighlight() { return flagHighlight_; }
    // The overview strip: centres the window on the fraction.
    void scrub(float to);

    // --- waveforms
    const std::vector<float>& waveformAmps() const { return waveformAmps_; } // 80 of the whole file
    const std::vector<float>& windowAmps() const { return windowAmps_; }     // 200 of the window
    // The whole file's peaks as drawn: when new peaks land they grow from the bars shown before them
    // (none: from nothing) over a 0.3 s ease-in, stepped by wholeFilePeaks().
    const std::vector<float>& shownWaveformAmps() const { return shownWaveformAmps_; }
    EasedValue& wholeFilePeaks() { return wholeFilePeaks_; }
    static constexpr int kWholeFilePeaksMilliseconds = 300;
    // What the trim view draws: the window's peaks once they exist, else the whole file's as shown.
    const std::vector<float>& trimAmplitudes() const;
    double sampleDuration() const { return sampleDuration_; }

signals:
    void changed();
    void dismissed();

private:
    PadSlot* livePad() const;
    void loadWaveform();
    void reloadWindow();
    void setZoom(double zoom, double centre);
    void writeTrim(TrimGesture::Points points);
    void dismiss();
    void removeRemovedSamples();
    void followSampleChange();
    void wholeFileLanded(const QString& url, std::vector<float> peaks, double duration);
    void windowLanded(const QString& url, std::vector<float> peaks);
    void followHighlight(std::optional<TrimGesture::Handle> before);
    void showWaveformAmps();

    QPointer<Q27Model> model_;
    QPointer<PadSlot> pad_;
    PadBackend* audio_;

    std::unique_ptr<PadSlot> snapshot_;
    bool showDeleteAlert_ = false;
    bool dismissed_ = false;
    // Files the sheet took off the pad; removed only when the sheet closes without Cancel.
    QStringList removedSamples_;

    double zoom_ = 1;
    double viewCenter_ = 0.5;
    std::optional<double> pinchStartZoom_;
    TrimGesture gesture_;
    EasedValue flagHighlight_{TrimGesture::kAnimationMilliseconds, easing::easeOut(), 1};

    std::vector<float> waveformAmps_;
    std::vector<float> shownWaveformAmps_;
    std::vector<float> waveformAmpsBefore_; // as drawn when the present peaks landed
    EasedValue wholeFilePeaks_{kWholeFilePeaksMilliseconds, easing::easeIn(), 1};
    std::vector<float> windowAmps_;
    double sampleDuration_ = 0;
    // The file the waveforms stand for; a pad that takes another file (a kit loaded into its bank)
    // has them read again.
    std::optional<QString> shownSample_;
    WaveformJobs jobs_;
};

} // namespace q27
