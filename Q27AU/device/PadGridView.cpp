/*
 * Paints a panel with its screws and the glows of sixteen pads, and owns the child views that pass
 * presses, releases and drops on to the screen. setArea() plans the grid in points and stores
 * geometry_, origin_ and scale_; the child views are placed from these, and paintEvent() draws
 * from the same values, so glows and pads line up. A change of the model points the views at the
 * current bank's pads.
 */
#include "Q27AU/device/PadGridView.h"

#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/engine/realtime/PadGrid.h"
#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/PadView.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/Q27Model.h"

#include <QPainter>
#include <QRadialGradient>

#include <utility>

namespace q27 {

namespace {
constexpr double panelRadius = 14;
constexpr double screwSize = 7;
} // namespace

PadGridView::PadGridView(Q27DeviceScreen& screen, QWidget* parent) : QWidget(parent), screen_(screen) {
    for (int index = 0; index < 16; ++index) {
        // The actions look the pad up when they run: the view may show another bank by then.
        auto* view = new PadView(
            &screen_.pad(index),
            [this, index] { screen_.padPressed(screen_.pad(index), Q27DeviceScreen::touchVelocity); },
            [this, index] { screen_.padReleased(screen_.pad(index)); }, 0, std::nullopt,
            printedPadNumber(index),
            [this, index](const QString& file, bool temporaryCopy) {
                screen_.dropSample(file, screen_.pad(index), temporaryCopy);
            },
            this);
        // The glows are painted here, under the pads: whatever changes a face repaints them.
        view->setGlowPaintedByOwner(true);
        connect(view, &PadView::faceChanged, this, qOverload<>(&QWidget::update));
        pads_[std::size_t(index)] = view;
    }
    showCurrentBank();
    connect(&screen_.model(), &Q27Model::changed, this, &PadGridView::showCurrentBank);
}

void PadGridView::showCurrentBank() {
    for (int index = 0; index < 16; ++index)
        pads_[std::size_t(index)]->setPad(&screen_.pad(index));
}

void PadGridView::setArea(const QRectF& area, bool square, double scale) {
    scale_ = scale;
    // An area of 600 × 600 pixels at scale 1.5 is planned as 400 × 400 points.
    const QSizeF points = area.size() / scale;
    geometry_ = layout::padGridGeometry(points, square);
    // The widget has to cover the panel as well as the area, since painting is clipped to its
    // bounds.
    const QRectF covered = geometry_.panel.united(QRectF(QPointF(0, 0), points));
    const QRect bounds =
        QRectF(area.topLeft() + covered.topLeft() * scale, covered.size() * scale).toAlignedRect();
    // toAlignedRect() rounds outwards, which can shift the top left. For an area at x = 10.5 with
    // nothing further left, the bounds start at 10, and at scale 2 origin_.x() is 0.25 points.
    origin_ = (area.topLeft() - QPointF(bounds.topLeft())) / scale;
    setGeometry(bounds);
    for (int index = 0; index < 16; ++index) {
        const QRectF frame = geometry_.padFrames[std::size_t(index)].translated(origin_);
        PadView* view = pads_[std::size_t(index)];
        view->setFaceSize(geometry_.cell.width(), geometry_.cell.height());
        view->setScale(scale);
        view->setGeometry(QRectF(frame.topLeft() * scale, frame.size() * scale).toRect());
    }
    update();
}

void PadGridView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale_, scale_);
    const QRectF panel = geometry_.panel.translated(origin_);
    // Half a point in on each side keeps the outline, 1 point wide, inside the panel's rect.
    const QPainterPath shape = continuousRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), panelRadius);
    painter.fillPath(shape, Palette::panel());
    painter.strokePath(shape, QPen(Palette::hairline(), 1));
    // After the panel's fill, which would cover the glows, and before the screws, which lie on
    // top. The child views are painted after this widget.
    for (int index = 0; index < 16; ++index)
        pads_[std::size_t(index)]->paintGlow(painter, geometry_.padFrames[std::size_t(index)].translated(origin_));
    for (const QPointF& screw : geometry_.screws) {
        const QPointF centre = screw + origin_;
        const QRectF box(centre.x() - screwSize / 2, centre.y() - screwSize / 2, screwSize, screwSize);
        // Centred up and to the left in the box, so the lighter colour sits there.
        QRadialGradient gradient(box.left() + 0.35 * box.width(), box.top() + 0.3 * box.height(), screwSize);
        gradient.setColorAt(0, Color(u"3A3E45"));
        gradient.setColorAt(1, Color(u"16181B"));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(box);
    }
}

} // namespace q27
