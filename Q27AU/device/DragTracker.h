#pragma once
#include <QPointF>

#include <functional>

namespace q27 {

// A drag that starts once the touch has moved the start distance from where it went down: 0 for
// the knob (the drag starts at touch-down, with no movement), 8 for the tempo readout. Translations
// are measured from the touch-down point. A touch released before its drag started is a tap.
class DragTracker {
public:
    static constexpr double knobStartDistance = 0;
    static constexpr double tempoStartDistance = 8;

    struct Callbacks {
        std::function<void(QPointF translation)> changed; // the first one already at the start distance
        std::function<void(QPointF translation)> ended;
        std::function<void()> tap;
    };

    DragTracker(double startDistance, Callbacks callbacks);

    // A press while another is down ends the earlier one as cancelled.
    void press(QPointF at);
    void move(QPointF at);
    // A release away from the last move counts as a move there first.
    void release(QPointF at);
    // The touch is lost (focus lost, widget hidden): a drag ends where it was, so what it changed
    // is kept as at a release; there is no tap.
    void cancel();

private:
    // Ends the touch; true when it was dragging.
    bool end();

    double startDistance_;
    Callbacks callbacks_;
    bool down_ = false;
    bool dragging_ = false;
    QPointF start_;
    QPointF last_;
};

} // namespace q27
