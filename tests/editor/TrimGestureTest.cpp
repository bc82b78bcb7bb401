/*
 * Feeds TrimGesture touch positions and checks the trim points, the picked flag and the state that
 * come back. The caller keeps the points: dragChanged and pinchChanged take the current ones and
 * return the next, while the gesture remembers the picked flag and where the drag found it. A
 * plain drag ends in idle, but a pinch that interrupts one passes through pinching and latched.
 * The last test covers the animation values drawn for a flag when it is picked up and dropped.
 */
#include "Q27AU/editor/TrimGesture.h"

#include <gtest/gtest.h>

using namespace q27;
using Handle = TrimGesture::Handle;
using Points = TrimGesture::Points;
using State = TrimGesture::State;

namespace {
// With the whole file in view, a touch x reads as a percentage: 30 is the point 0.3.
constexpr double kWidth = 100;
const VisibleWindow kWholeFile{0, 1};
} // namespace

// The nearer flag wins and a tie goes to the start. When both flags are drawn at one x, the side
// of the touch decides: with both pinned at the right edge, a touch at 50 is left of them and
// moves the start to 0.5 * 0.25 = 0.125. A flag cannot cross the other but stops a small gap
// short, 0.01 with the whole file in view and less when zoomed in.
TEST(TrimGesture, ATouchMovesTheNearerFlag) {
    const struct {
        const char* what;
        Points before;
        VisibleWindow window;
        double at, to; // touch-down and the last move
        Handle picked;
        Points after;
    } cases[] = {
        {"nearer the start", {0.2f, 0.8f}, kWholeFile, 30, 30, Handle::start, {0.3f, 0.8f}},
        {"nearer the end", {0.2f, 0.8f}, kWholeFile, 70, 70, Handle::end, {0.2f, 0.7f}},
        {"half-way: the start", {0.2f, 0.8f}, kWholeFile, 50, 50, Handle::start, {0.5f, 0.8f}},
        {"start past the end", {0.2f, 0.8f}, kWholeFile, 20, 95, Handle::start, {0.8f - 0.01f, 0.8f}},
        {"end below the start", {0.2f, 0.8f}, kWholeFile, 80, 0, Handle::end, {0.2f, 0.2f + 0.01f}},
        {"gap at zoom 1024 is 0.00001",
         {0.5f, 0.5003f},
         {0.5f, 0.5f + float(1 / 1024.0)},
         99,
         0,
         Handle::end,
         {0.5f, 0.5f + 0.00001f}},
        {"both pinned right: the start follows",
         {0.5f, 0.9f},
         {0, 0.25f},
         50,
         50,
         Handle::start,
         {0.125f, 0.9f}},
        {"both pinned left: the end follows",
         {0.1f, 0.2f},
         {0.5f, 0.75f},
         50,
         50,
         Handle::end,
         {0.1f, 0.625f}},
        {"on one point, touched left", {0.5f, 0.5f}, kWholeFile, 30, 30, Handle::start, {0.3f, 0.5f}},
        {"on one point, touched right", {0.5f, 0.5f}, kWholeFile, 70, 70, Handle::end, {0.5f, 0.7f}},
        {"beyond the view: clamped", {0.2f, 0.8f}, kWholeFile, 90, 130, Handle::end, {0.2f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrimGesture gesture;
        EXPECT_EQ(TrimGesture::nearestHandle(c.at, kWidth, c.before, c.window), c.picked);
        Points points = gesture.dragChanged(c.at, kWidth, c.before, c.window);
        EXPECT_EQ(gesture.dragging(), c.picked);
        // The first call picked the flag, and this one must keep it even when the finger has
        // passed the other: from 20 to 95 the start is still held and stops at 0.79.
        points = gesture.dragChanged(c.to, kWidth, points, c.window);
        EXPECT_FLOAT_EQ(points.start, c.after.start);
        EXPECT_FLOAT_EQ(points.end, c.after.end);
        gesture.dragEnded();
        EXPECT_EQ(gesture.state(), State::idle);
    }
}

TEST(TrimGesture, APinchDuringADragPutsTheFlagBackAndZoomsInstead) {
    TrimGesture gesture;
    const Points before{0.2f, 0.8f};
    // Touches the start flag exactly where it stands, so the points are unchanged until the next
    // move.
    Points points = gesture.dragChanged(20, kWidth, before, kWholeFile);
    points = gesture.dragChanged(40, kWidth, points, kWholeFile);
    EXPECT_FLOAT_EQ(points.start, 0.4f);

    points = gesture.pinchChanged(points);
    EXPECT_EQ(points, before) << "the flag returns to where the drag found it";
    EXPECT_EQ(gesture.state(), State::pinching);
    EXPECT_EQ(gesture.dragging(), std::nullopt);
    // The finger at 60 would move a flag in any other state.
    EXPECT_EQ(gesture.dragChanged(60, kWidth, points, kWholeFile), before) << "ignored while pinching";
    EXPECT_EQ(gesture.pinchChanged(points), before);

    gesture.pinchEnded();
    EXPECT_EQ(gesture.state(), State::latched) << "the first finger is still down";
    // The earlier pick is forgotten: 75 is 5 points from the end flag and 55 from the start, so
    // the end moves this time.
    points = gesture.dragChanged(75, kWidth, points, kWholeFile);
    EXPECT_EQ(gesture.dragging(), Handle::end) << "it picks afresh";
    EXPECT_FLOAT_EQ(points.end, 0.75f);
    gesture.dragEnded();
    EXPECT_EQ(gesture.state(), State::idle);

    // A pinch alone has nothing to restore; a drag that ends during it clears the latches.
    EXPECT_EQ(gesture.pinchChanged(points), points);
    // No drag was under way, so the state goes straight to idle and not to latched.
    gesture.pinchEnded();
    EXPECT_EQ(gesture.state(), State::idle);
    points = gesture.dragChanged(10, kWidth, points, kWholeFile);
    gesture.pinchChanged(points);
    // The pinch goes on without the first finger. Since that drag is over, the end of the pinch
    // leads to idle and not to latched.
    gesture.dragEnded();
    EXPECT_EQ(gesture.state(), State::pinching);
    gesture.pinchEnded();
    EXPECT_EQ(gesture.state(), State::idle);
}

// The last argument is the animation's progress from 0 to 1. The touch at 40 picks the start,
// whose shown value runs from the old 0.2 to the finger's 0.4, so half-way is 0.3.
TEST(TrimGesture, APickedUpFlagEasesToTheFingerAndThickens) {
    TrimGesture gesture;
    const Points points = gesture.dragChanged(40, kWidth, {0.2f, 0.8f}, kWholeFile);
    EXPECT_FLOAT_EQ(gesture.shownValue(Handle::start, points.start, 0), 0.2f) << "still where it stood";
    EXPECT_FLOAT_EQ(gesture.shownValue(Handle::start, points.start, 0.5), 0.3f);
    EXPECT_FLOAT_EQ(gesture.shownValue(Handle::start, points.start, 1), 0.4f);
    // The flag that was not picked shows its value as given, whatever the progress.
    EXPECT_EQ(gesture.shownValue(Handle::end, 0.8f, 0), 0.8f);
    EXPECT_EQ(gesture.lineWidth(Handle::start, 0), TrimGesture::kLineWidth);
    EXPECT_EQ(gesture.lineWidth(Handle::start, 0.5), 2.0);
    EXPECT_EQ(gesture.lineWidth(Handle::start, 1), TrimGesture::kHighlightedLineWidth);
    EXPECT_EQ(gesture.lineWidth(Handle::end, 0.5), TrimGesture::kLineWidth);

    // After the drop, progress runs the width back from thick to thin, while the position is shown
    // as given from the first moment.
    gesture.dragEnded();
    EXPECT_EQ(gesture.lineWidth(Handle::start, 0), TrimGesture::kHighlightedLineWidth);
    EXPECT_EQ(gesture.lineWidth(Handle::start, 1), TrimGesture::kLineWidth);
    EXPECT_EQ(gesture.shownValue(Handle::start, 0.4f, 0), 0.4f) << "a dropped flag does not jump";
}
