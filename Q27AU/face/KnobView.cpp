/*
 * Implements a rotary knob whose value lives outside the widget: painting reads it through one
 * callback, and dragging writes it through another. A press records where the drag began, and each
 * move computes the value afresh from that start and the total vertical travel. Geometry and mouse
 * positions are handled in unscaled points, with the scale applied once when painting and divided
 * out of the input.
 */
#include "Q27AU/face/KnobView.h"

#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace q27 {

namespace {
constexpr double pointsPerRange = 140;
}

float knobValueFromDrag(float dragStart, double dy) {
    // Screen y grows downwards, hence the minus: from 0.5, moving 35 points up makes dy -35 and
    // the value 0.75.
    return std::clamp(float(dragStart - dy / pointsPerRange), 0.0f, 1.0f);
}

double pointerAngle(float value) {
    return double(value) * 270 - 135;
}

double captionPointSize(double size) {
    // The floor of 7 takes over for knobs under 35 points across.
    return std::max(7.0, 0.2 * size);
}

// Both callbacks must be callable, as painting and dragging invoke them without a test; `home` may
// be absent.
KnobView::KnobView(QString label, std::function<float()> value, std::function<void(float)> setValue,
                   double size, std::optional<float> home, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), value_(std::move(value)), setValue_(std::move(setValue)),
      size_(size), home_(home) {}

QSize KnobView::sizeHint() const {
    const double caption =
        label_.isEmpty()
            ? 0
            : captionGap + QFontMetricsF(monoFont(captionPointSize(size_), QFont::Medium)).height();
    return QSize(int(std::ceil(size_ * scale_)), int(std::ceil((size_ + caption) * scale_)));
}

// The scale must be above zero, because face() and toPoints() divide by it.
void KnobView::setScale(double scale) {
    scale_ = scale;
    updateGeometry();
    update();
}

void KnobView::setSize(double size) {
    size_ = size;
    updateGeometry();
    update();
}

// The knob sits at the top, centred across the widget: 100 pixels wide at scale 2 with size 40
// leaves 5 points on each side.
QRectF KnobView::face() const {
    return QRectF((width() / scale_ - size_) / 2, 0, size_, size_);
}

QPointF KnobView::toPoints(const QMouseEvent& event) const {
    return event.position() / scale_;
}

void KnobView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale_, scale_);
    const double width = this->width() / scale_, height = this->height() / scale_;
    const QRectF frame = face();
    const QPointF centre = frame.center();

    painter.setPen(QPen(Palette::knobRing(), 1.5));
    painter.setBrush(Qt::NoBrush);
    // Insetting by half the pen's width keeps the whole ring inside the frame.
    painter.drawEllipse(frame.adjusted(0.75, 0.75, -0.75, -0.75));

    // The shadow's radius is divided by 1.28 because continuousRoundedRect() multiplies by it:
    // each corner then runs half the width and the shape comes out nearly round.
    const QRectF body = frame.adjusted(2, 2, -2, -2);
    // The body's shadow: black at 0.8, blurred 3 points, 2 points down.
    drawBlurredRoundedRect(painter, body.translated(0, 2), body.width() / 2 / 1.28, 3, QColor(0, 0, 0, 204));
    QRadialGradient gradient(body.left() + 0.38 * body.width(), body.top() + 0.35 * body.height(),
                             0.55 * size_);
    gradient.setColorAt(0, Color(u"2A2E34"));
    gradient.setColorAt(1, Color(u"212429"));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(body);

    painter.save();
    painter.translate(centre);
    painter.rotate(pointerAngle(value_()));
    const double length = 0.28 * size_;
    // Drawn above the origin, so angle 0 points straight up. At size 50 it spans from 9 to 23
    // points from the centre.
    painter.fillRect(QRectF(-0.75, -0.32 * size_ - length / 2, 1.5, length), Palette::knobPointer());
    painter.restore();

    const double cap = 0.18 * size_;
    painter.setBrush(QColor(Color(u"17191C")));
    painter.drawEllipse(QRectF(centre.x() - cap / 2, centre.y() - cap / 2, cap, cap));

    if (!label_.isEmpty())
        drawLabel(painter, QRectF(0, size_ + captionGap, width, height - size_ - captionGap), label_,
                  {captionPointSize(size_), QFont::Medium, 0, 0.5}, Palette::knobLabel(),
                  Qt::AlignHCenter | Qt::AlignTop);
}

void KnobView::dragTo(double y) {
    // The start is read once per drag; later moves measure from it, so rounding does not build up
    // over many small moves.
    if (!dragStart_) dragStart_ = value_();
    setValue_(knobValueFromDrag(*dragStart_, y - pressY_));
    update();
}

void KnobView::mousePressEvent(QMouseEvent* event) {
    // The hit area is the square around the knob, without the caption. Ignored presses pass on to
    // the parent.
    if (event->button() != Qt::LeftButton || !face().contains(toPoints(*event))) return event->ignore();
    pressY_ = toPoints(*event).y();
    dragStart_.reset();
    dragTo(pressY_); // the drag's first change comes at the press: an outside value is clamped
}

void KnobView::mouseMoveEvent(QMouseEvent* event) {
    // A drag that began with an ignored press has no start value, so its moves change nothing.
    if (event->buttons() & Qt::LeftButton && dragStart_) dragTo(toPoints(*event).y());
}

void KnobView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragStart_.reset();
}

void KnobView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !face().contains(toPoints(*event))) return;
    // Qt sends press, release, double click: the second press goes on dragging from home.
    pressY_ = toPoints(*event).y();
    if (home_) {
        // The home value is written as given, unclamped, and becomes the new drag start. Without a
        // home, the double click acts as an ordinary press.
        setValue_(*home_);
        dragStart_ = *home_;
    } else {
        dragTo(pressY_);
    }
    update();
}

} // namespace q27
