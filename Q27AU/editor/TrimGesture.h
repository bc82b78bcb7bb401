#pragma once
#include "Q27AU/editor/TrimZoom.h"

#include <optional>

namespace q27 {

// The trim view's touch: a drag moves the flag nearer to where it began, and a pinch that arrives
// during the drag puts both flags back where the drag found them and zooms instead. Fed with the
// view's events; each call takes the trim points as they are and answers them as they should be, so
// the caller writes them to the pad.
//
// States over (flag being dragged, latched points, pinch active):
//   idle      (none, none, no)   latched (none, set, no)
//   dragging  (flag, set, no)    pinching (none, any, yes)
class TrimGesture {
public:
    enum class Handle { start, end };
    enum class State { idle, dragging, pinching, latched };

    struct Points {
        float start = 0;
        float end = 1;
        bool operator==(const Points&) const = default;
    };

    // A picked-up flag jumps to the finger and thickens, a dropped one thins, over this ease-out,
    // restarted at each change of the flag being dragged.
    static constexpr int kAnimationMilliseconds = 120;
    static constexpr double kLineWidth = 1.5;
    static constexpr double kHighlightedLineWidth = 2.5;

    // The flag a touch at x picks: the strictly nearer one, each measured where it is drawn (pinned to
    // the view's edges). A tie picks the start flag, except when both flags stand at one x and the
    // touch lies right of them: then the end flag, the one that can follow the touch there.
    static Handle nearestHandle(double x, double width, Points points, VisibleWindow window);

    // One change of the drag, at x in a view `width` wide showing `window`. The first change latches
    // the points and picks a flag, which holds for the rest of the drag. The flags keep a gap of 1 % of
    // the window (at least 0.00001) between them. Ignored while a pinch is on.
    Points dragChanged(double x, double width, Points points, VisibleWindow window);
    void dragEnded();

    // One change of the pinch. Its first change restores the latched points (a flag the drag had moved
    // goes back) and drops the flag; the zoom itself is the caller's.
    Points pinchChanged(Points points);
    // The latches outlive the pinch: only the drag's end clears them.
    void pinchEnded();

    State state() const;
    std::optional<Handle> dragging() const { return dragging_; }

    // How a flag is drawn `progress` (eased, 0…1) of the way through the animation of the last change
    // of the flag being dragged: its trim value, eased from where it stood when it was picked up, and
    // the width of its line.
    float shownValue(Handle handle, float value, double progress) const;
    double lineWidth(Handle handle, double progress) const;

private:
    void setDragging(std::optional<Handle> handle, std::optional<float> from);

    std::optional<Handle> dragging_;
    std::optional<Points> latched_;
    bool pinchActive_ = false;

    // The last change of the highlighted flag.
    std::optional<Handle> previous_;
    std::optional<float> pickedUpFrom_;
};

} // namespace q27
