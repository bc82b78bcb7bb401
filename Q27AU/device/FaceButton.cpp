#include "Q27AU/device/FaceButton.h"

#include "platform/Dispatch.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <limits>

namespace q27 {

namespace {
// Event times in seconds; presses, moves and releases of one button share the clock.
double seconds(const QInputEvent& event) {
    return double(event.timestamp()) / 1000;
}
} // namespace

FaceButton::FaceButton(Face face, double scale, QWidget* parent)
    : QAbstractButton(parent), face_(std::move(face)), scale_(scale),
      tracker_(PressTracker::transportLongPressSeconds, callbacks()) {
    // Like a touch face, a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

PressTracker::Callbacks FaceButton::callbacks() {
    return {[this] { click(); },
            [this] {
                if (longPress_) longPress_();
            }};
}

void FaceButton::setLongPress(double seconds, std::function<void()> action) {
    longPress_ = std::move(action);
    tracker_ = PressTracker(seconds, callbacks());
}

void FaceButton::setScale(double scale) {
    scale_ = scale;
    update();
}

void FaceButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale_, scale_);
    face_(painter, QRectF(0, 0, width() / scale_, height() / scale_));
}

void FaceButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    tracker_.press(event->position() / scale_, seconds(*event));
    if (const auto due = tracker_.longPressDue(); due && longPress_) {
        // A timer left from an earlier press catches up to its own time and finds nothing due.
        afterOnMain(*due - seconds(*event), [button = QPointer<FaceButton>(this), at = *due] {
            if (button) button->tracker_.advance(at);
        });
    }
}

void FaceButton::mouseMoveEvent(QMouseEvent* event) {
    tracker_.move(event->position() / scale_, seconds(*event));
}

void FaceButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    tracker_.release(seconds(*event), rect().contains(event->position().toPoint()));
}

void FaceButton::hideEvent(QHideEvent*) {
    // The press is lost with the button: no tap, and no catching up on a long press either.
    tracker_.cancel(std::numeric_limits<double>::lowest());
}

} // namespace q27
