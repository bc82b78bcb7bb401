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
constexpr double knobDiameter = 30;
constexpr double captionGap = 7;
constexpr double nameToReadout = 1;

LabelStyle nameStyle(double s) {
    return {8 * s, QFont::DemiBold, 1.5, 0.7};
}
LabelStyle readoutStyle(double s) {
    return {8 * s, QFont::Medium, 0, 0.7};
}
} // namespace

FxKnobRow::FxKnobRow(Q27DeviceScreen& screen, double scale, QWidget* parent)
    : QWidget(parent), screen_(screen), scale_(scale) {
    const auto fx = [&screen](double (Q27DeviceScreen::*get)() const, void (Q27DeviceScreen::*set)(double)) {
        return Binding<double>{[&screen, get] { return (screen.*get)(); },
                               [&screen, set](double v) { (screen.*set)(v); }};
    };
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
    return int(knobs_.size()) - (showLevel_ ? 0 : 1);
}

void FxKnobRow::relayout() {
    const double s = sizeFactor_;
    const double knob = knobDiameter * s, gap = captionGap * s;
    const QSizeF row(width() / scale_, height() / scale_);
    std::vector<layout::StackChild> cells;
    for (int i = 0; i < knobCount(); ++i) {
        const Knob& k = knobs_[std::size_t(i)];
        // Room for the widest readout, so the row never shifts while a knob turns.
        const double caption =
            std::max(labelWidth(k.name, nameStyle(s)),
                     labelWidth(k.filter ? QStringLiteral("OFF") : QStringLiteral("100%"), readoutStyle(s)));
        cells.push_back(layout::StackChild::ideal(knob + gap + caption, knob + gap));
    }
    const auto spans = layout::stack(row.width(), cells, spacing_);
    for (std::size_t i = 0; i < knobs_.size(); ++i) {
        Knob& k = knobs_[i];
        const bool shown = int(i) < knobCount();
        k.view->setVisible(shown);
        if (!shown) continue;
        k.cell = QRectF(spans[i].start, 0, spans[i].length, row.height());
        k.view->setSize(knob);
        k.view->setScale(scale_);
        k.view->setGeometry(toPixels(QRectF(k.cell.left(), (row.height() - knob) / 2, knob, knob), scale_));
    }
    update();
}

void FxKnobRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale_, scale_);
    const double s = sizeFactor_;
    const double offset = (knobDiameter + captionGap) * s;
    const LabelStyle name = nameStyle(s), readout = readoutStyle(s);
    const double nameHeight = labelHeight(name), readoutHeight = labelHeight(readout);
    for (int i = 0; i < knobCount(); ++i) {
        const Knob& k = knobs_[std::size_t(i)];
        const QRectF caption = k.cell.adjusted(offset, 0, 0, 0);
        const double top = caption.center().y() - (nameHeight + nameToReadout + readoutHeight) / 2;
        const FxReadout shown = fxReadout(k.filter, k.value.get());
        drawLabel(painter, QRectF(caption.left(), top, caption.width(), nameHeight), k.name, name,
                  Palette::inkDim(), Qt::AlignLeft | Qt::AlignVCenter);
        drawLabel(painter,
                  QRectF(caption.left(), top + nameHeight + nameToReadout, caption.width(), readoutHeight),
                  shown.text, readout, shown.lit ? Palette::accent() : withOpacity(Palette::inkDim(), 0.5),
                  Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void FxKnobRow::resizeEvent(QResizeEvent*) {
    relayout();
}

} // namespace q27
