/*
 * Turns one touch into a tap, a hold or a swipe, driven wholly by the times its caller passes in.
 * press() arms the hold; advance(), which move(), release() and cancel() run first, starts it once
 * due. release() then judges tap and swipe from the start and end points, and endTouch() clears
 * the touch. Cells are found only after setCanvas() has given a size.
 */
#include "Q27AU/device/GridGestures.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace q27 {

GridGestures::GridGestures(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

void GridGestures::setCanvas(double width, double rowHeight) {
    canvasWidth_ = width;
    rowHeight_ = rowHeight;
}

void GridGestures::press(QPointF at, double time) {
    if (down_) cancel(time);
    down_ = true;
    start_ = last_ = at;
    startTime_ = time;
    holdPending_ = true;
    swiped_ = false;
}

void GridGestures::move(QPointF at, double time) {
    // Comes before the new point is stored: a first move at 0.4 s, however far, still starts a
    // hold where the touch had rested.
    advance(time);
    if (!down_) return;
    last_ = at;
    const double travel = QLineF(start_, at).length();
    // Coming back within the slop does not arm the hold again.
    if (travel > holdSlop) holdPending_ = false;
    if (travel >= swipeDistance) swiped_ = true;
    if (holding_ && callbacks_.setLevel)
        callbacks_.setLevel(levelFromDrag(holdBase_, at.y() - levelOrigin_.y()));
}

void GridGestures::release(QPointF at, double time) {
    advance(time);
    if (!down_) return;
    // Lets the last stretch count towards the swipe distance or the held level.
    if (at != last_) move(at, time);

    const QPointF travel = at - start_;
    // A hold ended at 5.0 s blocks taps released before 5.25 s; swipes are not blocked.
    const bool lockedOut = holding_ || (lockedUntil_ && time < *lockedUntil_);
    if (!lockedOut && std::abs(travel.x()) < tapTravel && std::abs(travel.y()) < tapTravel &&
        time - startTime_ < tapSeconds) {
        if (const auto cell = cellAt(start_, canvasWidth_, rowHeight_); cell && callbacks_.tap)
            callbacks_.tap(*cell);
    }
    // Judged before the hold ends, so the end of a hold is never also a swipe.
    if (swiped_ && !holding_ && std::abs(travel.x()) > swipeRatio * std::abs(travel.y()) &&
        callbacks_.stepBar)
        callbacks_.stepBar(travel.x() < 0 ? +1 : -1);
    endTouch(time);
}

void GridGestures::cancel(double time) {
    advance(time);
    if (down_) endTouch(time);
}

void GridGestures::endTouch(double time) {
    down_ = false;
    holdPending_ = false;
    swiped_ = false;
    if (!holding_) return;
    holding_ = false;
    lockedUntil_ = time + lockOutSeconds;
    if (callbacks_.endHold) callbacks_.endHold();
}

void GridGestures::advance(double time) {
    if (!holdPending_ || time < startTime_ + holdSeconds) return;
    holdPending_ = false;
    const auto cell = cellAt(last_, canvasWidth_, rowHeight_);
    // Off the cells the hold is given up for this touch.
    if (!cell) return;
    holdBase_ = callbacks_.beginHold ? callbacks_.beginHold(*cell) : 1.0f;
    holding_ = true;
    // Level changes count from here, so drift before the hold has no effect.
    levelOrigin_ = last_;
}

std::optional<double> GridGestures::holdDue() const {
    if (!holdPending_) return std::nullopt;
    return startTime_ + holdSeconds;
}

std::optional<GridCell> GridGestures::cellAt(QPointF at, double width, double rowHeight) {
    if (!(width > 0) || !(rowHeight > 0)) return std::nullopt;
    // At width 320 a column is 20 wide: x = -5 gives -0.25 and so column 0, while x = 320 gives 16
    // and no cell.
    const double column = at.x() / (width / 16);
    const double row = at.y() / rowHeight;
    // Rounded toward zero, as a cell index is; anything else (NaN too) is no cell.
    if (!(column > -1 && column < 16 && row > -1 && row < 16)) return std::nullopt;
    return GridCell{int(column), int(row)};
}

float GridGestures::levelFromDrag(float base, double dy) {
    // From 0.5, a drag 70 points up adds 0.575 and gives 1.075.
    const float level = base + (float(dy) / -140.0f) * 1.15f;
    return std::min(1.3f, std::max(0.15f, level));
}

std::optional<float> GridGestures::storedVelocity(float level) {
    // 1.01 is stored as none, 0.95 as itself.
    if (std::abs(level - 1.0f) < 0.02f) return std::nullopt;
    return level;
}

QString GridGestures::levelReadout(float level) {
    // A held hit's level comes from the pattern file and can be any float; keep the cast defined.
    const float percent = std::fmin(std::fmax(level * 100.0f, -1e9f), 1e9f);
    return QStringLiteral("LVL %1%").arg(int(percent));
}

} // namespace q27
