#pragma once
#include <QPointF>

#include <functional>
#include <optional>

namespace q27 {

// One press on a button, fed with the press's events and their times (seconds on one clock). The
// tap fires when the press is released inside the button. The long press fires once the press has
// lasted its duration without moving more than the slop from where it went down; it is recognised
// together with the tap, so a release inside after a long press still taps. Every call first
// catches up on the time that has passed, so a late timer changes nothing.
class PressTracker {
public:
    static constexpr double transportLongPressSeconds = 0.5; // PLAY clears the lit slot
    static constexpr double slotHoldSeconds = 0.45;          // holding a slot copies the lit slot onto it
    static constexpr double slop = 10;

    struct Callbacks {
        std::function<void()> tap;
        std::function<void()> longPress;
    };

    PressTracker(double longPressSeconds, Callbacks callbacks);

    // A press while another is down ends the earlier one as cancelled.
    void press(QPointF at, double time);
    void move(QPointF at, double time);
    void release(double time, bool inside);
    // The press ends without a tap (focus lost, widget hidden).
    void cancel(double time);
    // For the widget's timer: fires the long press when its time has come.
    void advance(double time);

    // When advance() should next be called; none while no long press is pending.
    std::optional<double> longPressDue() const;
    bool isDown() const { return down_; }

private:
    double longPressSeconds_;
    Callbacks callbacks_;
    bool down_ = false;
    bool longPressPending_ = false;
    QPointF start_;
    double startTime_ = 0;
};

} // namespace q27
