#pragma once
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

namespace q27 {

// A cell of the pattern grid's canvas: 16 step columns by 16 pad rows, row 0 at the top.
struct GridCell {
    int column = 0;
    int row = 0;
    bool operator==(const GridCell&) const = default;
};

// The three gestures of the pattern grid's canvas, recognised together from one touch and fed
// with its events and their times (seconds on one clock):
// - tap: released within 0.32 s, having moved under 12 points on each axis; toggles the cell where
//   the touch went down;
// - hold: 0.35 s without moving more than 10 points holds the cell under the touch (creating its
//   hit), then vertical movement sets its level; the end saves it, and taps are ignored for 0.25 s;
// - swipe: a touch that moved 28 points or more, ending with its horizontal travel over 1.5 times
//   its vertical, steps the shown bar (+1 to the left, −1 to the right), never while a hold is on.
// A touch that is lost (cancel(), or a new press while one is down) ends a hold as a release does,
// saving it. Every call first catches up on the time that has passed, so a late timer changes nothing.
class GridGestures {
public:
    static constexpr double tapSeconds = 0.32;
    static constexpr double tapTravel = 12;
    static constexpr double holdSeconds = 0.35;
    static constexpr double holdSlop = 10;
    static constexpr double swipeDistance = 28;
    static constexpr double swipeRatio = 1.5;
    static constexpr double lockOutSeconds = 0.25;

    struct Callbacks {
        std::function<void(GridCell)> tap;         // toggle the cell's hit and save
        std::function<float(GridCell)> beginHold;  // create a missing hit; answer its level
        std::function<void(float level)> setLevel; // store the held hit's level without saving
        std::function<void()> endHold;             // save
        std::function<void(int delta)> stepBar;
    };

    explicit GridGestures(Callbacks callbacks);

    // The canvas the touches land on: its width (the grid's width less the label column) and the
    // height of one row. A canvas without width or row height has no cells.
    void setCanvas(double width, double rowHeight);

    void press(QPointF at, double time);
    void move(QPointF at, double time);
    void release(QPointF at, double time);
    void cancel(double time);
    // For the widget's timer: recognises the hold when its time has come.
    void advance(double time);

    std::optional<double> holdDue() const; // when advance() should next be called
    bool isHolding() const { return holding_; }

    // The cell under a point of a canvas `width` wide with rows `rowHeight` high; none outside the
    // 16 × 16 cells or on a canvas without cells.
    static std::optional<GridCell> cellAt(QPointF at, double width, double rowHeight);
    // The held hit's level after a vertical drag of dy (down positive) from where the hold began:
    // 140 points up add 1.15; limited to 0.15…1.3. In 32-bit floats, as the level is stored.
    static float levelFromDrag(float base, double dy);
    // The level to store: none (full level) within 0.02 of 1.
    static std::optional<float> storedVelocity(float level);
    // "LVL 42%": the level in percent, its fraction dropped.
    static QString levelReadout(float level);

private:
    void endTouch(double time);

    Callbacks callbacks_;
    double canvasWidth_ = 0;
    double rowHeight_ = 0;

    bool down_ = false;
    QPointF start_;
    double startTime_ = 0;
    QPointF last_;
    bool holdPending_ = false; // within the slop so far, and the hold not due yet
    bool swiped_ = false;      // has moved the swipe distance
    bool holding_ = false;
    float holdBase_ = 1;
    QPointF levelOrigin_;
    std::optional<double> lockedUntil_;
};

} // namespace q27
