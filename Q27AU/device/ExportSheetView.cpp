/*
 * Shows the transfer instructions with a count of loaded pads that stays current. The constructor
 * builds a scrolling column once; after that refresh() alone changes what it says. Texts and the
 * enabled state come from static functions of the count and the busy flag, so they can be worked
 * out without a widget. A pad change in the model leads back to refresh(), which counts again.
 */
#include "Q27AU/device/ExportSheetView.h"

#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/face/SheetParts.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/Q27Model.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace q27 {

namespace {

constexpr double stepsPadding = 16;
constexpr double stepsSpacing = 10;
constexpr double stepsRadius = 14;
constexpr double markWidth = 14;
constexpr double exportHeight = 46;
constexpr double exportRadius = 8;
// Added to the column's own spacing below EXPORT, so 22 + 30 = 52 stay free there.
constexpr double bottomSpace = 30;

// The instruction panel's card behind its rows.
class StepsPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintCard(painter, rect(), stepsRadius, Palette::panel(), Palette::hairline());
    }
};

// EXPORT: the full width, amber, its label asked for at every paint.
class ExportButton : public QAbstractButton {
public:
    // The label comes from a function, so the button cannot notice that its text has changed.
    // Whoever changes what the function reads has to call update().
    ExportButton(std::function<QString()> label, QWidget* parent)
        : QAbstractButton(parent), label_(std::move(label)) {
        setFixedHeight(int(exportHeight));
        // The button takes keyboard focus through Tab but not through a click.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A disabled EXPORT (no pad loaded) reads as out of reach.
        if (!isEnabled()) painter.setOpacity(0.4);
        // The opacity set above stays in force for the rest of the paint, so it fades the fill and
        // the label alike.
        painter.fillPath(continuousRoundedRect(rect(), exportRadius), Palette::accent());
        painter.setFont(monoFont(13, QFont::DemiBold, 2));
        painter.setPen(Palette::chassis());
        painter.drawText(rect(), Qt::AlignCenter, label_());
    }

private:
    std::function<QString()> label_;
};

} // namespace

// Rows appear in this order. The strings hold characters beyond ASCII, such as the arrows, which
// is why they are read as UTF-8 when the rows are built.
const std::array<ExportSheetView::Step, 4> ExportSheetView::steps{{
    {"1", "AirDrop or save the IMPORT folder, then copy it to the SD card's root."},
    {"2", "On the 404: UTILITY (SHIFT + PAD 13) → IMPORT → IMPORT from SD-CARD → SAMPLE."},
    {"3", "Pick an empty pad (blinking yellow), pick the sample. Set GATE/LOOP/REVERSE after assigning."},
    {"↩", "Coming back: pick WAVs off the SD card with the Q-27's sample picker (Files app + card reader)."},
}};

std::int64_t ExportSheetView::loadedPadCount(const Q27Model& model) {
    std::int64_t count = 0;
    for (std::int64_t bank = 0; bank < Q27Model::bankCount; ++bank)
        count += model.loadedPadCount(bank);
    return count;
}

QString ExportSheetView::description(std::int64_t count) {
    return QStringLiteral(
               "Exports all %1 loaded pads as 48 kHz / 16-bit WAVs — the unit's native format — into "
               "an IMPORT folder. Trim and envelope are baked in, so chopped slices arrive as their "
               "own samples.")
        .arg(count);
}

// Busy wins over the count, so the number is left out while exporting is set.
QString ExportSheetView::exportLabel(std::int64_t count, bool exporting) {
    return exporting ? QStringLiteral("EXPORTING…") : QStringLiteral("EXPORT %1 SAMPLES").arg(count);
}

// With no pad loaded there is nothing to export, so a count of 0 disables the button just as being
// busy does.
bool ExportSheetView::exportEnabled(std::int64_t count, bool exporting) {
    return !exporting && count > 0;
}

// The model is kept by reference and has to outlive the sheet. The dismiss function has to be set,
// as Done calls it without a check.
ExportSheetView::ExportSheetView(Q27Model& model, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), model_(model), dismiss_(std::move(dismiss)) {
    setWindowTitle(QStringLiteral("Export"));
    useSheetBackground(*this);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // The bottom margin is 0 because the space below EXPORT is added as a spacer at the column's
    // end.
    column->setContentsMargins(int(padding), int(padding), int(padding), 0);
    column->setSpacing(int(spacing));

    auto* header = new QHBoxLayout;
    done_ =
        new TextButton(QStringLiteral("Done"), systemFont(15, QFont::DemiBold), Palette::accent(), content);
    header->addWidget(sheetLabel(QStringLiteral("SYNC → SP-404MK2"), monoFont(15, QFont::DemiBold, 2),
                                 Palette::ink(), content));
    header->addStretch();
    header->addWidget(done_);
    column->addLayout(header);

    // Starts empty; the refresh() at the end of the constructor fills in the text.
    description_ = new WrappedText(QString(), monoFont(12.5, QFont::Normal), Palette::inkDim(), 3, content);
    column->addWidget(description_);

    auto* panel = new StepsPanel(content);
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(int(stepsPadding), int(stepsPadding), int(stepsPadding), int(stepsPadding));
    rows->setSpacing(int(stepsSpacing));
    for (const Step& step : steps) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        QLabel* mark =
            sheetLabel(QString::fromUtf8(step.mark), monoFont(11, QFont::DemiBold), Palette::accent(), panel);
        // One width for all marks lets the texts of all rows start at the same left edge. The
        // text's stretch of 1 then gives it the rest of the row.
        mark->setFixedWidth(int(markWidth));
        mark->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->addWidget(mark, 0, Qt::AlignTop);
        row->addWidget(new WrappedText(QString::fromUtf8(step.text), monoFont(11.5, QFont::Normal),
                                       Palette::inkDim(), 2, panel),
                       1);
        rows->addLayout(row);
    }
    column->addWidget(panel);

    // The label is worked out from the model and the busy flag at paint time, so no copy of it can
    // go stale.
    export_ = new ExportButton([this] { return exportLabel(loadedPadCount(model_), exporting_); }, content);
    column->addWidget(export_);
    // The box layout puts no spacing next to a spacer, so the column's own spacing is added here.
    column->addSpacing(int(spacing + bottomSpace));
    // Takes up spare height, so in a tall window the content stays at the top instead of spreading
    // out.
    column->addStretch();

    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(plainScrollArea(content, this));

    connect(done_, &QAbstractButton::clicked, this, [this] { dismiss_(); });
    connect(export_, &QAbstractButton::clicked, this, &ExportSheetView::exportAction);
    // The count follows the pads of every bank.
    connect(&model_, &Q27Model::padChanged, this, &ExportSheetView::refresh);
    refresh();
}

QString ExportSheetView::descriptionText() const {
    return description_->text();
}

void ExportSheetView::exportAction() {
    // Busy and done within the one action: nothing is written, the card only tells how to move the
    // samples, so EXPORTING… never shows.
    exporting_ = true;
    exporting_ = false;
    refresh();
}

void ExportSheetView::refresh() {
    // Counted once, so the description, the enabled state and the spoken name agree with each
    // other.
    const std::int64_t count = loadedPadCount(model_);
    description_->setText(description(count));
    export_->setEnabled(exportEnabled(count, exporting_));
    // The label is painted by hand and never set as the button's text, so the spoken name has to
    // be given separately.
    export_->setAccessibleName(exportLabel(count, exporting_));
    // Needed when only the number changes: going from 5 loaded pads to 4 leaves the button
    // enabled, and the painted label would otherwise still say 5.
    export_->update();
}

} // namespace q27
