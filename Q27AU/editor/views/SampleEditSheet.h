#pragma once
#include "Q27AU/editor/WaveformJobs.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace q27 {

class PadBackend;
class PadSlot;
class PadView;
class Q27Model;
class SampleEditController;
class TextLine;

// The sample editor sheet for one pad: a grab handle, the header with Cancel, the title and Done, a
// scrolling column of cards (SAMPLE always; START / END, SOUND, PLAYBACK, CHOP and the remove button
// while the pad holds a sample) and the preview pad at the bottom. It paints what its controller and
// the pad say and hands every input to the controller; `dismiss` runs when the controller closes the
// sheet (Cancel, Done, a chop), from inside the controller's signal, so it must not delete the sheet
// there and then (deleteLater does). Esc and closing the sheet's window are Cancel: its presenter
// calls cancel(). Each showing of the sheet is an appearance (the first one takes the snapshot).
class SampleEditSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kMinimumSize{940, 700};

    SampleEditSheet(Q27Model& model, PadSlot& pad, PadBackend* audio, std::function<void()> dismiss,
                    WaveformJobs::Readers readers = {}, WaveformJobs::Executor executor = runInBackground,
                    QWidget* parent = nullptr);
    ~SampleEditSheet() override;

    SampleEditController& controller() const { return *controller_; }
    // Esc and the window's close.
    void cancel();

    // The "Remove Sample?" alert while it is open.
    QMessageBox* removeAlert() const { return alert_; }
    PadView* previewPad() const { return previewPad_; }

    QSize sizeHint() const override { return kMinimumSize; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* header();
    QWidget* sections();
    QWidget* previewStrip();
    void refresh();
    void followAlert();

    SampleEditController* controller_;
    std::function<void()> dismiss_;
    std::vector<std::function<void()>> refreshSteps_;
    QList<TextLine*> lines_;
    // Shown only while the pad holds a sample.
    std::vector<QWidget*> sampleParts_;
    PadView* previewPad_ = nullptr;
    QWidget* strip_ = nullptr;
    QPointer<QMessageBox> alert_;
};

// The sheet its presenter shows for a pad, reading the pad's file with libsndfile on the thread pool.
SampleEditSheet* makeSampleEditSheet(Q27Model& model, PadSlot& pad, PadBackend* audio,
                                     std::function<void()> dismiss);

} // namespace q27
