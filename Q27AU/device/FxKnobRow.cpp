/*
 * Places the knobs as child widgets and paints their names and readouts around them. setScale(),
 * setRow() and resizeEvent() all lead to relayout(), which measures the cells in points, decides
 * between texts beside and under the knobs, stores each shown knob's cell and sets the knob
 * widgets' pixel geometry. paintEvent() draws only the texts, in rectangles that captionRect()
 * derives from those stored cells and captionsUnder_. Knob movements pass through bindings to the
 * screen, and changes announced by the settings or the model repaint the readouts.
 */
#include "Q27AU/device/FxKnobRow.h"

#include "Q27AU/device/ControlFaces.h"
#include "Q27AU/device/StackLayout.h"
#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/KnobView.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/model/Q27Model.h"

#include <QPainter>

namespace q27 {

namespace {
// Points at size factor 1. The knob and its gap grow with the factor, the space between the two
// texts does not: at 1.2 they are 36, 8.4 and still 1.
constexpr double knobDiameter = 30;
constexpr double captionGap = 7;
constexpr double nameToReadout = 1;

LabelStyle nameStyle(double s) {
    return {8 * s, QFont::DemiBold, 1.5, 0.7};
}
LabelStyle readoutStyle(double s) {
    return {8 * s, QFont::Medium, 0, 0.7};
}

// The widest of a knob's two texts in the given styles: its name, or the widest readout it shows,
// so the row never shifts while a knob turns.
double captionWidth(const QString& name, bool filter, const LabelStyle& nameLook,
                    const LabelStyle& readoutLook) {
    // Measured on a fixed text, not on the current value; only the filter knob is measured by OFF.
    return std::max(labelWidth(name, nameLook),
                    labelWidth(filter ? QStringLiteral("OFF") : QStringLiteral("100%"), readoutLook));
}
} // namespace

FxKnobRow::FxKnobRow(Q27DeviceScreen& screen, double scale, QWidget* parent)
    : QWidget(parent), screen_(screen), scale_(scale) {
    // The bindings hold the screen by reference, so it must outlive the row; the member pointers
    // are copied because the parameters end with the call.
    const auto fx = [&screen](double (Q27DeviceScreen::*get)() const, void (Q27DeviceScreen::*set)(double)) {
        return Binding<double>{[&screen, get] { return (screen.*get)(); },
                               [&screen, set](double v) { (screen.*set)(v); }};
    };
    // LEVEL has to stay last, since knobCount() hides it by leaving off the final entry.
    knobs_ = {
        {"FILTER", true, fx(&Q27DeviceScreen::fxFilter, &Q27DeviceScreen::setFxFilter), 0.5f, nullptr, {}},
        {"CRUSH", false, fx(&Q27DeviceScreen::fxCrush, &Q27DeviceScreen::setFxCrush), 0, nullptr, {}},
        {"DELAY", false, fx(&Q27DeviceScreen::fxDelay, &Q27DeviceScreen::setFxDelay), 0, nullptr, {}},
        {"VERB", false, fx(&Q27DeviceScreen::fxReverb, &Q27DeviceScreen::setFxReverb), 0, nullptr, {}},
        {"COMP", false, fx(&Q27DeviceScreen::fxComp, &Q27DeviceScreen::setFxComp), 0, nullptr, {}},
        {"LEVEL", false, screen_.masterVolumeBinding(), 0.8f, nullptr, {}},
    };
    for (Knob& knob : knobs_) {
        const Binding<float> value = Q27DeviceScreen::floatBinding(knob.value);
        // The row is the parent, so Qt deletes the views with it. The view works in float while
        // the row keeps the double binding for its readout.
        knob.view = new KnobView(QString(), value.get, value.set, knobDiameter, knob.home, this);
        knob.view->setScale(scale);
    }
    // The readouts: the screen's settings and the model's levels.
    connect(&screen_.settings(), &ScreenPart::changed, this, qOverload<>(&QWidget::update));
    connect(&screen_.model(), &Q27Model::changed, this, qOverload<>(&QWidget::update));
}

void FxKnobRow::setScale(double scale) {
    scale_ = scale;
    relayout();
}

void FxKnobRow::setRow(double spacing, double sizeFactor, bool showLevel) {
    spacing_ = spacing;
    sizeFactor_ = sizeFactor;
    showLevel_ = showLevel;
    relayout();
}

int FxKnobRow::knobCount() const {
    // Six knobs with LEVEL, five without.
    return int(knobs_.size()) - (showLevel_ ? 0 : 1);
}

double FxKnobRow::captionHeight() const {
    return labelHeight(nameStyle(sizeFactor_)) + nameToReadout + labelHeight(readoutStyle(sizeFactor_));
}

std::vector<layout::StackChild> FxKnobRow::besideCells() const {
    const double s = sizeFactor_;
    const double knobAndGap = (knobDiameter + captionGap) * s;
    std::vector<layout::StackChild> cells;
    for (int i = 0; i < knobCount(); ++i) {
        const Knob& k = knobs_[std::size_t(i)];
        const double full = captionWidth(k.name, k.filter, nameStyle(s), readoutStyle(s));
        // The smallest style depends on the scale as well as the size factor, so a change of
        // either needs a new layout.
        const double smallest = captionWidth(k.name, k.filter, smallestStyle(nameStyle(s), scale_),
                                             smallestStyle(readoutStyle(s), scale_));
        // With texts 30 points wide at full size and 24 at the smallest, a cell at factor 1 wants
        // 67 points and needs 61.
        cells.push_back(layout::StackChild::ideal(knobAndGap + full, knobAndGap + smallest));
    }
    return cells;
}

void FxKnobRow::relayout() {
    const double s = sizeFactor_;
    const double knob = knobDiameter * s;
    const QSizeF row(width() / scale_, height() / scale_);
    std::vector<layout::StackChild> cells = besideCells();
    // The small allowance keeps a rounding error from rejecting a row that is filled exactly.
    const auto besideFits = [&](double spacing) {
        return layout::stackLength(layout::stack(row.width(), cells, spacing)) <= row.width() + 1e-9;
    };
    double spacing = spacing_;
    // Going under takes both a row too narrow and enough height: at factor 1, 37 points plus the
    // two texts.
    captionsUnder_ = !besideFits(spacing) && row.height() >= knob + captionGap * s + captionHeight();
    if (captionsUnder_) {
        // Under the knobs the texts have the cell's width.
        for (layout::StackChild& cell : cells)
            cell = layout::StackChild::flexible(knob);
    } else if (!besideFits(spacing)) {
        // In a row too low for that the cells close up, though never nearer than a knob is to its
        // texts, so that each text stays nearest its own knob; where even that is too narrow, a knob
        // keeps its place and its texts are cut short.
        double least = 0;
        for (const layout::StackChild& cell : cells)
            least += cell.minimum;
        // Shares what the smallest cells leave among the gaps, one fewer than the cells. With six
        // cells needing 370 points, a row of 405 gives 7; a row of 400 would give 6 and is held at
        // 7 for factor 1. There are at least five cells, so the divisor is never zero.
        spacing = std::max(captionGap * s, (row.width() - least) / double(cells.size() - 1));
        // The minimum falls to the knob and its gap, so all the shrinking is taken from the text.
        if (!besideFits(spacing))
            for (layout::StackChild& cell : cells)
                cell = layout::StackChild::ideal(cell.maximum, (knobDiameter + captionGap) * s);
    }
    const auto spans = layout::stack(row.width(), cells, spacing);
    const double groupHeight = captionsUnder_ ? knob + captionGap * s + captionHeight() : knob;
    // Centres the knob, together with its texts when they are under it; a row lower than the group
    // overflows equally above and below.
    const double knobTop = (row.height() - groupHeight) / 2;
    for (std::size_t i = 0; i < knobs_.size(); ++i) {
        Knob& k = knobs_[i];
        const bool shown = int(i) < knobCount();
        k.view->setVisible(shown);
        // The cells were built for the shown knobs only, so a hidden LEVEL must be skipped before
        // spans is indexed.
        if (!shown) continue;
        k.cell = QRectF(spans[i].start, 0, spans[i].length, row.height());
        // Under-texts centre the knob in its cell: a cell from 100 to 150 puts a 30-point knob at
        // 110.
        const double knobLeft = captionsUnder_ ? k.cell.center().x() - knob / 2 : k.cell.left();
        k.view->setSize(knob);
        k.view->setScale(scale_);
        k.view->setGeometry(toPixels(QRectF(knobLeft, knobTop, knob, knob), scale_));
    }
    update();
}

QRectF FxKnobRow::captionRect(const Knob& knob) const {
    const double s = sizeFactor_;
    if (!captionsUnder_) {
        const QRectF beside = knob.cell.adjusted((knobDiameter + captionGap) * s, 0, 0, 0);
        return {beside.left(), beside.center().y() - captionHeight() / 2, beside.width(), captionHeight()};
    }
    // The same height as groupHeight in relayout(); the two must change together or the texts
    // drift away from the knobs.
    const double group = (knobDiameter + captionGap) * s + captionHeight();
    const double top = (knob.cell.height() - group) / 2 + (knobDiameter + captionGap) * s;
    return {knob.cell.left(), top, knob.cell.width(), captionHeight()};
}

void FxKnobRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale_, scale_);
    const LabelStyle name = nameStyle(sizeFactor_), readout = readoutStyle(sizeFactor_);
    const double nameHeight = labelHeight(name), readoutHeight = labelHeight(readout);
    const Qt::Alignment alignment = (captionsUnder_ ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
    for (int i = 0; i < knobCount(); ++i) {
        const Knob& k = knobs_[std::size_t(i)];
        const QRectF caption = captionRect(k);
        // The value is read at each paint, so a repaint is enough to bring a readout up to date.
        const FxReadout shown = fxReadout(k.filter, k.value.get());
        drawLabel(painter, QRectF(caption.left(), caption.top(), caption.width(), nameHeight), k.name, name,
                  Palette::inkDim(), alignment);
        drawLabel(painter,
                  QRectF(caption.left(), caption.top() + nameHeight + nameToReadout, caption.width(),
                         readoutHeight),
                  shown.text, readout, shown.lit ? Palette::accent() : withOpacity(Palette::inkDim(), 0.5),
                  alignment);
    }
}

void FxKnobRow::resizeEvent(QResizeEvent*) {
    relayout();
}

} // namespace q27
