/*
 * Sorts one touch into a drag or a tap and reports it through callbacks, any of which may be
 * empty.
 */
#include "Q27AU/device/DragTracker.h"

#include <QLineF>

namespace q27 {

DragTracker::DragTracker(double startDistance, Callbacks callbacks)
    : startDistance_(startDistance), callbacks_(std::move(callbacks)) {}

void DragTracker::press(QPointF at) {
    if (down_) cancel();
    down_ = true;
    start_ = last_ = at;
    // With a start distance of 0 this reports a zero translation at once; with 8 it returns early.
    move(at);
}

void DragTracker::move(QPointF at) {
    if (!down_) return;
    last_ = at;
    if (!dragging_ && QLineF(start_, at).length() < startDistance_) return;
    dragging_ = true;
    if (callbacks_.changed) callbacks_.changed(at - start_);
}

void DragTracker::release(QPointF at) {
    if (!down_) return;
    if (at != last_) move(at);
    if (!end() && callbacks_.tap) callbacks_.tap();
}

void DragTracker::cancel() {
    if (down_) end();
}

bool DragTracker::end() {
    down_ = false;
    if (!dragging_) return false;
    // Both flags are cleared before the callback, so a call back into the tracker finds the touch
    // already over.
    dragging_ = false;
    if (callbacks_.ended) callbacks_.ended(last_ - start_);
    return true;
}

} // namespace q27
