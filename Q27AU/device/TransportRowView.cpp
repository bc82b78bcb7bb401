#include "Q27AU/device/TransportRowView.h"

#include "Q27AU/device/AfterChanges.h"
#include "Q27AU/device/ControlFaces.h"
#include "Q27AU/device/FaceButton.h"
#include "Q27AU/device/FacePainting.h"
#include "Q27AU/device/LayoutScreenPlans.h"
#include "Q27AU/device/Palette.h"
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/device/Symbols.h"
#include "Q27AU/device/TempoReadout.h"
#include "Q27AU/model/Q27Model.h"

#include <QPainter>

namespace q27 {

namespace {
constexpr double symbolSize = 13;
constexpr double cornerRadius = 7;

std::array<ButtonFace, 4> faces(const Q27DeviceScreen& screen) {
    return transportButtonFaces(screen.transport(), screen.metroOn(), screen.familySync());
}
} // namespace

void paintTransportButtonFace(QPainter& painter, const QRectF& face, QStringView symbol, bool lit,
                              const QColor& tint) {
    const QPainterPath shape = continuousRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius);
    if (lit) painter.fillPath(shape, tint);
    painter.strokePath(shape, QPen(lit ? tint : Palette::hairline(), 1));
    const QRectF box(face.center().x() - face.width() / 2, face.center().y() - symbolSize / 2, face.width(),
                     symbolSize);
    drawSymbol(painter, symbol, box, lit ? Palette::chassis() : Palette::inkDim(),
               lit ? QFont::Bold : QFont::DemiBold);
}

TransportRowView::TransportRowView(Q27DeviceScreen& screen, double scale, QWidget* parent)
    : QWidget(parent), screen_(screen), scale_(scale) {
    const std::array<QColor, 4> tints{Palette::accent(), Palette::red(), Palette::accent(),
                                      Palette::accent()};
    for (int which = play; which <= familySync; ++which) {
        buttons_[which] = new FaceButton(
            [this, which, tint = tints[which]](QPainter& painter, const QRectF& face) {
                const ButtonFace shown = faces(screen_)[which];
                paintTransportButtonFace(painter, face, shown.symbol, shown.lit, tint);
            },
            scale, this);
    }
    connect(buttons_[play], &FaceButton::clicked, this, [this] { screen_.playButtonTapped(); });
    connect(buttons_[rec], &FaceButton::clicked, this, [this] { screen_.recButtonTapped(); });
    connect(buttons_[metronome], &FaceButton::clicked, this, [this] { screen_.toggleMetronome(); });
    connect(buttons_[familySync], &FaceButton::clicked, this, [this] { screen_.toggleFamilySync(); });
    // Destructive and without undo, as designed: holding PLAY empties the lit slot.
    buttons_[play]->setLongPress(PressTracker::transportLongPressSeconds,
                                 [this] { screen_.clearSlotAction(); });
    tempo_ = new TempoReadout(screen, scale, this);

    auto* changes = new AfterChanges([this] { refresh(); }, this);
    changes->follow(&screen_);
    changes->follow(&screen_.model());
    refresh();
}

void TransportRowView::setScale(double scale) {
    scale_ = scale;
    for (FaceButton* button : buttons_)
        button->setScale(scale);
    tempo_->setScale(scale);
    relayout();
}

void TransportRowView::setSpacing(double points) {
    spacing_ = points;
    relayout();
}

void TransportRowView::refresh() {
    const auto shown = faces(screen_);
    for (int which = play; which <= familySync; ++which) {
        buttons_[which]->setAccessibleName(shown[which].accessibleName);
        buttons_[which]->update();
    }
    tempo_->update();
}

void TransportRowView::relayout() {
    const auto items =
        layout::transportRowItems({QRectF(0, 0, width() / scale_, height() / scale_), spacing_});
    buttons_[play]->setGeometry(toPixels(items[0], scale_));
    buttons_[rec]->setGeometry(toPixels(items[1], scale_));
    buttons_[metronome]->setGeometry(toPixels(items[2], scale_));
    tempo_->setGeometry(toPixels(items[3], scale_));
    buttons_[familySync]->setGeometry(toPixels(items[4], scale_));
}

void TransportRowView::resizeEvent(QResizeEvent*) {
    relayout();
}

} // namespace q27
