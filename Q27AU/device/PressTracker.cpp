/*
 * Turns one press's events into a tap, a long press or both, by comparing the times passed in; it
 * has no clock or timer of its own.
 */
#include "Q27AU/device/PressTracker.h"

#include <QLineF>

namespace q27 {

PressTracker::PressTracker(double longPressSeconds, Callbacks callbacks)
    : longPressSeconds_(longPressSeconds), callbacks_(std::move(callbacks)) {}

void PressTracker::press(QPointF at, double time) {
    if (down_) cancel(time);
    down_ = true;
    longPressPending_ = true;
    start_ = at;
    startTime_ = time;
}

void PressTracker::move(QPointF at, double time) {
    advance(time);
    // Once past the slop the long press is lost for this press, even if the pointer returns; the
    // tap is still possible.
    if (longPressPending_ && QLineF(start_, at).length() > slop) longPressPending_ = false;
}

void PressTracker::release(double time, bool inside) {
    // With a 0.45 s hold, a press at 10.0 released at 10.5 fires the long press first and then the
    // tap.
    advance(time);
    if (!down_) return;
    down_ = false;
    longPressPending_ = false;
    if (inside && callbacks_.tap) callbacks_.tap();
}

void PressTracker::cancel(double time) {
    advance(time);
    down_ = false;
    longPressPending_ = false;
}

void PressTracker::advance(double time) {
    if (!longPressPending_ || time < startTime_ + longPressSeconds_) return;
    // Cleared before the callback, so a call back into the tracker cannot fire it twice.
    longPressPending_ = false;
    if (callbacks_.longPress) callbacks_.longPress();
}

std::optional<double> PressTracker::longPressDue() const {
    if (!longPressPending_) return std::nullopt;
    return startTime_ + longPressSeconds_;
}

} // namespace q27
