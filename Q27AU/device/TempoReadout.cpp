/*
 * Paints the tempo in a rounded face and turns left-button input into tempo changes or a learn
 * toggle. The tempo and the learn flag are read from the screen at each paint, so the widget
 * itself holds just its scale and the drag. Mouse positions pass through drag_, whose callbacks
 * call the screen.
 */
#include "Q27AU/device/TempoReadout.h"

#include "Q27AU/device/ControlFaces.h"
#include "Q27AU/device/FacePainting.h"
#include "Q27AU/device/Palette.h"
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/model/Q27Model.h"

#include <QMouseEvent>
#include <QPainter>

namespace q27 {

// The screen is held by reference and used by the callbacks, so it must outlive this widget.
TempoReadout::TempoReadout(Q27DeviceScreen& screen, double scale, QWidget* parent)
    : QWidget(parent), screen_(screen), scale_(scale),
      drag_(DragTracker::tempoStartDistance,
            {[this](QPointF t) { screen_.tempoDragChanged(t); },
             [this](QPointF t) { screen_.tempoDragEnded(t); }, [this] { screen_.toggleTempoLearn(); }}) {}

// Painting and mouse mapping both divide by the scale, so it must not be zero.
void TempoReadout::setScale(double scale) {
    scale_ = scale;
    update();
}

void TempoReadout::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale_, scale_);
    // The widget's size in points: 120 wide at scale 1.5 is 80, which the painter scales back to
    // 120.
    const QRectF face(0, 0, width() / scale_, height() / scale_);
    const bool lit = screen_.tempoLearn();
    const QPainterPath shape = continuousRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius);
    if (lit) painter.fillPath(shape, Palette::accent());
    painter.strokePath(shape, QPen(lit ? Palette::accent() : Palette::hairline(), 1));
    drawLabel(painter, face, tempoReadoutText(screen_.model().bpm()),
              {11, lit ? QFont::DemiBold : QFont::Medium, 2, 0.5},
              lit ? Palette::chassis() : Palette::inkDim());
}

void TempoReadout::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    drag_.press(event->position() / scale_);
}

void TempoReadout::mouseMoveEvent(QMouseEvent* event) {
    drag_.move(event->position() / scale_);
}

void TempoReadout::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button leaves the drag running.
    if (event->button() == Qt::LeftButton) drag_.release(event->position() / scale_);
}

void TempoReadout::hideEvent(QHideEvent*) {
    drag_.cancel(); // a drag in progress keeps and stores the tempo it reached
}

} // namespace q27
