/*
 * Builds the sample editor sheet from top to bottom and keeps it in step with one pad. Its buttons
 * and preview pad call the controller, whose changed signal, like the pad's, leads back to
 * refresh(): that sets visibility, runs the cards' steps, refreshes the text lines, settles the
 * alert and repaints. Closing goes the same way round, with the controller's dismissed signal
 * running the presenter's callback. The parts must be in the layout before the constructor
 * collects the text lines and refreshes for the first time.
 */
#include "Q27AU/editor/views/SampleEditSheet.h"

#include "Q27AU/editor/SampleEditController.h"
#include "Q27AU/editor/views/EditorParts.h"
#include "Q27AU/editor/views/SampleEditSections.h"
#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/PadView.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/face/SheetParts.h"
#include "Q27AU/model/PadSlot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace q27 {

namespace {

constexpr int kSideInset = 20;
constexpr QSizeF kGrabHandle{36, 4};
constexpr int kAboveHandle = 10, kBelowHandle = 6;
constexpr double kPreviewPadSize = 92;

} // namespace

// The controller is made first, as a child of the sheet, because the title and the parts built
// below read it or connect to it.
SampleEditSheet::SampleEditSheet(Q27Model& model, PadSlot& pad, PadBackend* audio,
                                 std::function<void()> dismiss, WaveformJobs::Readers readers,
                                 WaveformJobs::Executor executor, QWidget* parent)
    : QWidget(parent),
      controller_(new SampleEditController(model, pad, audio, std::move(readers), std::move(executor), this)),
      dismiss_(std::move(dismiss)) {
    setMinimumSize(kMinimumSize);
    setWindowTitle(controller_->title());
    useSheetBackground(*this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Keeps 10 + 4 + 6 = 20 pixels free above the header; paintEvent() draws the handle from y =
    // 10 to y = 14.
    column->addSpacing(kAboveHandle + int(kGrabHandle.height()) + kBelowHandle); // the handle is painted
    column->addWidget(header());
    column->addWidget(sections(), 1);
    column->addWidget(previewStrip());

    // The search finds only lines already in the widget tree, so a TextLine added after this is
    // not refreshed.
    lines_ = findChildren<TextLine*>();
    connect(controller_, &SampleEditController::changed, this, &SampleEditSheet::refresh);
    connect(&pad, &PadSlot::changed, this, &SampleEditSheet::refresh);
    // An alert still open is closed before the callback puts the sheet away. The callback may be
    // empty.
    connect(controller_, &SampleEditController::dismissed, this, [this] {
        followAlert();
        if (dismiss_) dismiss_();
    });
    refresh();
}

SampleEditSheet::~SampleEditSheet() = default;

void SampleEditSheet::cancel() {
    controller_->cancel();
}

QWidget* SampleEditSheet::header() {
    auto* widget = new QWidget;
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(kSideInset, 0, kSideInset, 12);
    row->setSpacing(0);
    auto* cancel = new TextButton(QStringLiteral("Cancel"), systemFont(15, QFont::Normal), Palette::inkDim());
    auto* done = new TextButton(QStringLiteral("Done"), systemFont(15, QFont::DemiBold), Palette::accent());
    connect(cancel, &QAbstractButton::clicked, controller_, &SampleEditController::cancel);
    connect(done, &QAbstractButton::clicked, controller_, &SampleEditController::done);
    row->addWidget(cancel);
    // The two equal stretches centre the title between the buttons, which is the sheet's own
    // middle only when the buttons are equally wide.
    row->addStretch();
    row->addWidget(
        sheetLabel(controller_->title(), monoFont(15, QFont::DemiBold, 1), Palette::ink(), nullptr));
    row->addStretch();
    row->addWidget(done);
    return widget;
}

QWidget* SampleEditSheet::sections() {
    namespace s = sample_edit_sections;
    auto* content = new QWidget;
    auto* cards = new QVBoxLayout(content);
    cards->setContentsMargins(kSideInset, 4, kSideInset, 0);
    cards->setSpacing(20);
    cards->addWidget(s::sampleCard(*controller_));
    // A braced list is evaluated left to right, so the trim card adds its refresh steps before the
    // playback card. The sample card stays out of this list and so remains visible on an empty
    // pad.
    for (QWidget* part : {s::trimCard(*controller_, refreshSteps_), s::soundCard(*controller_),
                          s::playbackCard(*controller_, refreshSteps_), s::chopCard(*controller_),
                          s::removeButton(*controller_)}) {
        cards->addWidget(part);
        sampleParts_.push_back(part);
    }
    // Takes up the spare height, so that a short column stays at the top when the cards are
    // hidden.
    cards->addStretch();
    cards->addSpacing(20);
    return plainScrollArea(content, nullptr);
}

QWidget* SampleEditSheet::previewStrip() {
    strip_ = new QWidget;
    auto* column = new QVBoxLayout(strip_);
    column->setContentsMargins(0, 10 + 1, 0, 6); // 1 for the hairline along its top
    column->setSpacing(6);
    // The engine plays its own pad of the same index; the touch-up sends nothing.
    previewPad_ = new PadView(
        controller_->pad(), [c = controller_] { c->preview(); }, [] {}, kPreviewPadSize, std::nullopt, 0);
    previewPad_->setFixedSize(previewPad_->sizeHint());
    column->addWidget(previewPad_, 0, Qt::AlignHCenter);
    QLabel* caption = sheetLabel(QStringLiteral("TAP TO PREVIEW"), monoFont(9, QFont::DemiBold, 2),
                                 Palette::inkDim(), nullptr);
    column->addWidget(caption, 0, Qt::AlignHCenter);
    // Only the caption is hidden on an empty pad; the preview pad and its strip stay.
    sampleParts_.push_back(caption);
    return strip_;
}

// Qt also sends a show event when a minimised window is restored, so onAppear() can run more than
// once for a sheet.
void SampleEditSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    controller_->onAppear();
}

void SampleEditSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF handle((width() - kGrabHandle.width()) / 2, kAboveHandle, kGrabHandle.width(),
                        kGrabHandle.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::hairline());
    painter.drawRoundedRect(handle, handle.height() / 2, handle.height() / 2);
    // The strip lies directly in the sheet's layout, so its y() is already in the sheet's
    // coordinates.
    painter.fillRect(QRectF(0, strip_->y(), width(), 1), Palette::hairline());
}

// Everything shown follows the controller and the pad.
void SampleEditSheet::refresh() {
    const bool hasSample = controller_->hasSample();
    for (QWidget* part : sampleParts_)
        part->setVisible(hasSample);
    for (const auto& step : refreshSteps_)
        step();
    for (TextLine* line : lines_)
        line->refresh();
    followAlert();
    update(); // the knobs, the waveforms and the painted buttons read what they show as they paint
}

// The "Remove Sample?" alert is open exactly while the controller asks for it.
void SampleEditSheet::followAlert() {
    const bool wanted = controller_->showDeleteAlert() && !controller_->isDismissed();
    // The pointer is cleared first, so that a nested call finds no alert to close. The box's
    // connections to the sheet are cut before close(), since closing a dialog reports a result
    // that could pass for the user's answer.
    if (!wanted && alert_) {
        QMessageBox* box = alert_;
        alert_ = nullptr;
        box->disconnect(this);
        box->close();
    }
    // A refresh while the alert is open and still wanted must not open a second one.
    if (!wanted || alert_) return;
    alert_ = askToConfirm(this, QStringLiteral("Remove Sample?"), {}, QStringLiteral("Remove"),
                          [this](bool remove) {
                              // Cleared before the controller hears the answer: its changed signal
                              // can lead back here, and the box being answered must not be closed
                              // again.
                              alert_ = nullptr;
                              if (remove)
                                  controller_->removeSample();
                              else
                                  controller_->dismissDeleteAlert();
                          });
}

// Passes no parent, so the caller has to see to the sheet's deletion.
SampleEditSheet* makeSampleEditSheet(Q27Model& model, PadSlot& pad, PadBackend* audio,
                                     std::function<void()> dismiss) {
    return new SampleEditSheet(model, pad, audio, std::move(dismiss));
}

} // namespace q27
