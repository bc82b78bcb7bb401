/*
 * Tracks one touch on the trim view and answers each event with the trim points it leads to. A
 * drag's first change latches the points and picks a flag, later changes move that flag, and a
 * pinch answers with the latched points and drops the flag. The caller must report both ends,
 * because the pinch flag blocks drags until pinchEnded() and the latch stays until dragEnded().
 */
#include "Q27AU/editor/TrimGesture.h"

#include "Q27AU/editor/TrimGeometry.h"

#include <algorithm>
#include <cmath>

namespace q27 {

namespace {
constexpr float kLeastGap = 0.00001f;
constexpr float kGapShare = 0.01f;
} // namespace

TrimGesture::Handle TrimGesture::nearestHandle(double x, double width, Points points, VisibleWindow window) {
    // The inner std::max keeps the upper bound at 0 or more, as std::clamp requires low ≤ high.
    const auto drawnAt = [&](float value) {
        return std::clamp(trim_geometry::pointX(value, window, width), 0.0, std::max(0.0, width));
    };
    const double startX = drawnAt(points.start), endX = drawnAt(points.end);
    const double toStart = std::fabs(x - startX), toEnd = std::fabs(x - endX);
    if (toEnd < toStart) return Handle::end;
    // Flags on top of each other (both pinned to the left edge, say): the start flag could only
    // collapse the region against the end flag, so a touch right of them takes the end flag.
    if (startX == endX && x > startX) return Handle::end;
    return Handle::start;
}

TrimGesture::Points TrimGesture::dragChanged(double x, double width, Points points, VisibleWindow window) {
    if (pinchActive_) return points;
    const auto fraction = float(width > 0 ? std::clamp(x / width, 0.0, 1.0) : 0.0);
    const float span = window.end - window.start;
    const float value = window.start + fraction * span;
    // Also entered when a drag goes on after a pinch has ended: the flag was dropped, so the
    // current points are latched and a flag is picked anew.
    if (!dragging_) {
        latched_ = points;
        const Handle picked = nearestHandle(x, width, points, window);
        setDragging(picked, picked == Handle::start ? points.start : points.end);
    }
    // A window of 0.4 to 0.6 gives a gap of 0.002, so an end flag dragged left past a start of
    // 0.45 stops at 0.452. The fixed minimum takes over for spans under 0.001.
    const float gap = std::max(kLeastGap, kGapShare * span);
    if (*dragging_ == Handle::end)
        points.end = std::max(value, points.start + gap);
    else
        points.start = std::min(value, points.end - gap);
    return points;
}

void TrimGesture::dragEnded() {
    if (dragging_) setDragging(std::nullopt, std::nullopt);
    latched_.reset();
}

TrimGesture::Points TrimGesture::pinchChanged(Points points) {
    if (pinchActive_) return points;
    pinchActive_ = true;
    if (latched_) points = *latched_;
    if (dragging_) setDragging(std::nullopt, std::nullopt);
    return points;
}

void TrimGesture::pinchEnded() {
    pinchActive_ = false;
}

TrimGesture::State TrimGesture::state() const {
    if (pinchActive_) return State::pinching;
    if (dragging_) return State::dragging;
    return latched_ ? State::latched : State::idle;
}

float TrimGesture::shownValue(Handle handle, float value, double progress) const {
    if (dragging_ != handle || !pickedUpFrom_) return value;
    // Picked up at 0.2 with the value now 0.3, the flag is drawn at 0.25 when progress is 0.5.
    return *pickedUpFrom_ + (value - *pickedUpFrom_) * float(progress);
}

double TrimGesture::lineWidth(Handle handle, double progress) const {
    const auto width = [&](std::optional<Handle> highlighted) {
        return highlighted == handle ? kHighlightedLineWidth : kLineWidth;
    };
    return width(previous_) + (width(dragging_) - width(previous_)) * progress;
}

void TrimGesture::setDragging(std::optional<Handle> handle, std::optional<float> from) {
    // Saved before dragging_ is overwritten, since lineWidth() blends from the old highlight to
    // the new one.
    previous_ = dragging_;
    dragging_ = handle;
    pickedUpFrom_ = from;
}

} // namespace q27
