/*
 * Turns presses, pinches and Ctrl + wheel into controller calls, and paints the bars, the shades
 * and the two trim flags from what the controller says at paint time. The view's own state covers
 * only the input under way: whether a drag or a pinch is running, and the touchpad scale gathered
 * so far. Touch and touchpad pinches meet in pinchTo() and endPinch(), so the controller sees one
 * kind of pinch. Nothing here asks for a repaint after input; that has to come from outside.
 */
#include "Q27AU/editor/views/TrimWaveformView.h"

#include "Q27AU/editor/SampleEditController.h"
#include "Q27AU/editor/TrimGeometry.h"
#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/model/PadSlot.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QWheelEvent>

#include <cmath>

namespace q27 {

namespace {
constexpr double kCornerRadius = 4;
constexpr double kBarRadius = 1.5;
constexpr double kBarOpacity = 0.85;
constexpr double kShadeOpacity = 0.55;
constexpr double kTabRadius = 2;
using Handle = TrimGesture::Handle;
} // namespace

TrimWaveformView::TrimWaveformView(SampleEditController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Trim waveform"));
    // Qt delivers touch pinches as gesture events only to widgets that ask for them; the
    // touchpad's native gestures need no such request.
    grabGesture(Qt::PinchGesture);
}

// QWidget has no separate handlers for these two event types, so they are picked out here. The
// base class must get the rest, as it calls the mouse, wheel and paint handlers.
bool TrimWaveformView::event(QEvent* event) {
    if (event->type() == QEvent::Gesture) return gesture(static_cast<QGestureEvent*>(event));
    if (event->type() == QEvent::NativeGesture)
        return nativeGesture(static_cast<QNativeGestureEvent*>(event));
    return QWidget::event(event);
}

// A touch screen's two fingers: the gesture reports the scale since it began.
bool TrimWaveformView::gesture(QGestureEvent* event) {
    auto* pinch = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture));
    if (!pinch) return false;
    event->accept(pinch);
    if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled)
        endPinch();
    else
        pinchTo(pinch->totalScaleFactor());
    return true;
}

// A touchpad's pinch reports each step's change; gathered from its start it is the same scale.
bool TrimWaveformView::nativeGesture(QNativeGestureEvent* event) {
    switch (event->gestureType()) {
    case Qt::BeginNativeGesture:
        // Starts again from a scale of 1, and closes an earlier pinch whose end never arrived.
        endPinch();
        break;
    case Qt::ZoomNativeGesture:
        // Each step multiplies the scale: two steps of 0.1 give 1.1 and then 1.21.
        touchpadScale_ *= 1 + event->value();
        pinchTo(touchpadScale_);
        break;
    case Qt::EndNativeGesture:
        endPinch();
        break;
    default:
        return QWidget::event(event);
    }
    event->accept();
    return true;
}

void TrimWaveformView::pinchTo(double scale) {
    pinching_ = true;
    controller_.pinchChanged(scale);
}

// May be called with no pinch running, as the start of a touchpad gesture does: the scale is reset
// either way, but pinchEnded() follows only after a pinchChanged().
void TrimWaveformView::endPinch() {
    touchpadScale_ = 1;
    if (!pinching_) return;
    pinching_ = false;
    controller_.pinchEnded();
}

void TrimWaveformView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    dragging_ = true;
    // The press itself counts as the first drag step, so a click without movement also reaches the
    // controller. The current width goes along with each step.
    controller_.dragChanged(event->position().x(), width());
}

void TrimWaveformView::mouseMoveEvent(QMouseEvent* event) {
    // Qt keeps sending moves to the pressed widget when the pointer leaves it, so x can be below 0
    // or beyond the width.
    if (dragging_) controller_.dragChanged(event->position().x(), width());
}

void TrimWaveformView::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button in the middle of a drag does not end it.
    if (event->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    controller_.dragEnded();
}

void TrimWaveformView::wheelEvent(QWheelEvent* event) {
    // An ignored wheel event goes on to the parent, which lets the column scroll when Ctrl is not
    // held.
    if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) return event->ignore();
    // One notch of 120 gives 2^0.5, about 1.41; 240 gives 2 and -240 gives 0.5, so equal turns
    // back and forth cancel out.
    controller_.zoomBy(std::exp2(event->angleDelta().y() / kWheelPerDoubling));
    event->accept();
}

void TrimWaveformView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(continuousRoundedRect(QRectF(rect()), kCornerRadius));
    painter.fillRect(rect(), QColor(Color(u"121417")));

    const QSizeF size(width(), height());
    QPainterPath bars;
    for (const QRectF& bar : trim_geometry::trimBars(controller_.trimAmplitudes(), size))
        bars.addPath(continuousRoundedRect(bar, kBarRadius));
    painter.fillPath(bars, withOpacity(Palette::accent(), kBarOpacity));

    // Painted after the bars, so that the shades dim the bars outside the trim.
    paintFlags(painter);
}

void TrimWaveformView::paintFlags(QPainter& painter) {
    // Read once, so that both flags are drawn at the same stage of the highlight.
    const double progress = controller_.flagHighlight().value();
    const TrimGesture& gesture = controller_.trimGesture();
    const TrimGesture::Points points = controller_.trimPoints();
    const VisibleWindow window = controller_.visibleWindow();
    const double w = width(), h = height();
    const auto xOf = [&](Handle handle, float value) {
        return trim_geometry::pointX(gesture.shownValue(handle, value, progress), window, w);
    };
    const double startX = xOf(Handle::start, points.start), endX = xOf(Handle::end, points.end);

    // The shades use the mapped points directly, while the flags below take their x and opacity
    // from flagPlacement().
    const trim_geometry::Shades shades = trim_geometry::shades(startX, endX, QSizeF(w, h));
    const QColor shade = withOpacity(Palette::chassis(), kShadeOpacity);
    painter.fillRect(shades.left, shade);
    painter.fillRect(shades.right, shade);

    // Each flag: a line on its point and a tab reaching from it into the trimmed stretch.
    painter.setFont(systemFont(9, QFont::Bold));
    for (const Handle handle : {Handle::start, Handle::end}) {
        const bool start = handle == Handle::start;
        const auto [x, opacity] = trim_geometry::flagPlacement(start ? startX : endX, w);
        const double line = gesture.lineWidth(handle, progress);
        painter.setOpacity(opacity);
        painter.fillRect(QRectF(x - line / 2, 0, line, h), Palette::accent());
        // With a height of 84 the tab runs from y = 34 to 50. For a flag at x = 100 it covers 100
        // to 112 at the start and 88 to 100 at the end.
        const QRectF tab(start ? x : x - kHandleWidth, (h - kTabHeight) / 2, kHandleWidth, kTabHeight);
        painter.fillPath(continuousRoundedRect(tab, kTabRadius), Palette::accent());
        painter.setPen(Palette::chassis());
        painter.drawText(tab, Qt::AlignCenter, start ? QStringLiteral("▸") : QStringLiteral("◂"));
    }
    painter.setOpacity(1);
}

} // namespace q27
