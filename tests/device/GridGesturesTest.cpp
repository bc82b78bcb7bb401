/*
 * Feeds scripted touches to the gesture recogniser and checks what it reports, with times given as
 * plain numbers so that no test waits on a clock. A script is a list of events, which run plays in
 * order into a fresh recogniser whose callbacks write short strings. The tests compare that whole
 * list with the expected one, so an extra, lost or misplaced callback fails. The static helpers
 * that find a cell, change a level and print it are checked directly from values.
 */
#include "Q27AU/device/GridGestures.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using q27::GridCell;
using q27::GridGestures;

namespace {

// A canvas of 16 columns 20 wide and rows 20 high; the touch goes down in cell (2, 3).
constexpr double canvasWidth = 320;
constexpr double rowHeight = 20;
// 50 / 20 = 2.5 and 70 / 20 = 3.5: the middle of the cell, so 11 points right and down already lie
// over cell (3, 4) while the tap still names (2, 3).
const QPointF down(50, 70);

// One step of a script. The position is not carried over from the event before: a release that
// leaves it out happens at the starting point, so a script that moved must repeat where it ended.
// A cancel or a timer passes on its time alone.
struct Event {
    enum Kind { press, move, release, cancel, timer } kind;
    double time;
    QPointF at = down;
};

// A script and the exact list of callbacks it must cause; an empty list means that nothing may be
// reported.
struct GestureCase {
    const char* name;
    std::vector<Event> events;
    std::vector<std::string> expected;
    float heldLevel = 1.0f; // the level of the hit a hold finds
};

std::string cellText(const char* what, GridCell cell) {
    return std::string(what) + " " + std::to_string(cell.column) + "," + std::to_string(cell.row);
}

// Plays a script and returns the callbacks in the order they came. They are matched by position:
// tap, hold, level, save, bar. The hold callback also hands back heldLevel, which is where a
// following drag starts. Bar steps are told apart by sign alone, so a delta of 2 would still read
// as +1.
std::vector<std::string> run(const std::vector<Event>& events, float heldLevel, double width = canvasWidth) {
    std::vector<std::string> seen;
    GridGestures gestures({
        [&](GridCell cell) { seen.push_back(cellText("tap", cell)); },
        [&](GridCell cell) {
            seen.push_back(cellText("hold", cell));
            return heldLevel;
        },
        [&](float level) { seen.push_back(GridGestures::levelReadout(level).toStdString()); },
        [&] { seen.push_back("save"); },
        [&](int delta) { seen.push_back(delta > 0 ? "bar +1" : "bar -1"); },
    });
    // The canvas is set before the first event because a press finds its cell from the width and
    // the row height.
    gestures.setCanvas(width, rowHeight);
    for (const Event& e : events) {
        switch (e.kind) {
        case Event::press:
            gestures.press(e.at, e.time);
            break;
        case Event::move:
            gestures.move(e.at, e.time);
            break;
        case Event::release:
            gestures.release(e.at, e.time);
            break;
        case Event::cancel:
            gestures.cancel(e.time);
            break;
        case Event::timer:
            gestures.advance(e.time);
            break;
        }
    }
    return seen;
}

// A point measured from the starting point, not from the last event: by(6, 78) after by(6, 8) is a
// drag of 70. Y grows downward, so a negative dy is a move up, which raises the level.
QPointF by(double dx, double dy) {
    return down + QPointF(dx, dy);
}

// Times are exact on purpose. In doubles 5.35 - 5 falls just short of 0.35, while 5 + 0.35 equals
// 5.35, so a hold found by elapsed time instead of by its due time would miss these cases. The
// pause after a hold is judged at the release: both taps go down at 5.6, 0.1 s after the hold
// ended, and the one released at 5.75 counts.
TEST(GridGestures, TapHoldAndSwipeTable) {
    using E = Event;
    // A tap measures each axis by itself: 11 right and 11 down is 15.6 in a straight line and
    // still taps. Between 12 and 28 points sideways a touch is neither tap nor swipe. Where a new
    // press ends a hold at 5.5, its own release at 5.7 falls within the 0.25 s pause, so only the
    // touch at 6 taps.
    const std::vector<GestureCase> cases{
        {"a tap of 0.31 s toggles the cell it went down on",
         {{E::press, 5}, {E::release, 5.31}},
         {"tap 2,3"}},
        {"0.33 s is no tap", {{E::press, 5}, {E::release, 5.33}}, {}},
        {"11 points right and down still tap",
         {{E::press, 5}, {E::move, 5.1, by(11, 11)}, {E::release, 5.2, by(11, 11)}},
         {"tap 2,3"}},
        {"12 points right do not", {{E::press, 5}, {E::release, 5.2, by(12, 0)}}, {}},
        {"12 points up do not", {{E::press, 5}, {E::release, 5.2, by(0, -12)}}, {}},

        {"held still for 0.35 s: hold (creating the hit) and save at the end",
         {{E::press, 5}, {E::timer, 5.35}, {E::release, 5.6}},
         {"hold 2,3", "save"}},
        {"0.34 s is not yet a hold", {{E::press, 5}, {E::timer, 5.34}, {E::release, 5.345}}, {}},
        {"up 140 points: level 2.15, held at 1.3",
         {{E::press, 5}, {E::timer, 5.35}, {E::move, 5.5, by(0, -140)}, {E::release, 5.6, by(0, -140)}},
         {"hold 2,3", "LVL 130%", "save"}},
        {"down 70 points from 1.0: 0.425",
         {{E::press, 5}, {E::timer, 5.35}, {E::move, 5.5, by(0, 70)}, {E::release, 5.6, by(0, 70)}},
         {"hold 2,3", "LVL 42%", "save"}},
        {"the level starts from the held hit's own",
         {{E::press, 5}, {E::timer, 5.35}, {E::move, 5.5, by(0, -70)}, {E::release, 5.6, by(0, -70)}},
         {"hold 2,3", "LVL 107%", "save"},
         0.5f},
        {"10 points of wobble keep the hold; the drag counts from where it began",
         {{E::press, 5},
          {E::move, 5.1, by(6, 8)},
          {E::timer, 5.35},
          {E::move, 5.5, by(6, 78)},
          {E::release, 5.6, by(6, 78)}},
         {"hold 2,3", "LVL 42%", "save"}},
        {"more than 10 points lose it",
         {{E::press, 5}, {E::move, 5.1, by(10.1, 0)}, {E::timer, 5.35}, {E::release, 5.6, by(10.1, 0)}},
         {}},
        {"a late timer: the release catches up first",
         {{E::press, 5}, {E::release, 5.5}},
         {"hold 2,3", "save"}},

        {"a tap within 0.25 s of a hold's end does nothing",
         {{E::press, 5}, {E::timer, 5.35}, {E::release, 5.5}, {E::press, 5.6}, {E::release, 5.7}},
         {"hold 2,3", "save"}},
        {"after 0.25 s taps work again",
         {{E::press, 5}, {E::timer, 5.35}, {E::release, 5.5}, {E::press, 5.6}, {E::release, 5.75}},
         {"hold 2,3", "save", "tap 2,3"}},

        {"40 left and 10 down show the next bar",
         {{E::press, 5}, {E::move, 5.1, by(-40, 10)}, {E::release, 5.2, by(-40, 10)}},
         {"bar +1"}},
        {"40 right and 10 up the previous one", {{E::press, 5}, {E::release, 5.2, by(40, -10)}}, {"bar -1"}},
        {"40 right and 30 down are no swipe", {{E::press, 5}, {E::release, 5.2, by(40, 30)}}, {}},
        {"28 points are a swipe", {{E::press, 5}, {E::release, 5.2, by(-28, 0)}}, {"bar +1"}},
        {"27.9 are not", {{E::press, 5}, {E::release, 5.2, by(-27.9, 0)}}, {}},
        {"the end of a hold that moved sideways is no swipe",
         {{E::press, 5}, {E::timer, 5.35}, {E::move, 5.5, by(-60, 0)}, {E::release, 5.6, by(-60, 0)}},
         {"hold 2,3", "LVL 100%", "save"}},

        {"a lost release ends the hold as one that saves, and taps work after it",
         {{E::press, 5},
          {E::timer, 5.35},
          {E::move, 5.4, by(0, 70)},
          {E::cancel, 5.5},
          {E::press, 6},
          {E::release, 6.1}},
         {"hold 2,3", "LVL 42%", "save", "tap 2,3"}},
        {"so does a new press while a hold is down",
         {{E::press, 5},
          {E::timer, 5.35},
          {E::press, 5.5, by(100, 0)},
          {E::release, 5.7, by(100, 0)},
          {E::press, 6},
          {E::release, 6.1}},
         {"hold 2,3", "save", "tap 2,3"}},
        {"a lost touch taps and swipes nothing",
         {{E::press, 5}, {E::move, 5.1, by(-40, 0)}, {E::cancel, 5.2}},
         {}},
    };
    for (const GestureCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.events, c.heldLevel), c.expected);
    }
}

TEST(GridGestures, ACanvasWithoutCellsTakesNoTapAndNoHold) {
    // A grid narrower than its label column, or with rows of no height.
    for (double width : {0.0, -30.0}) {
        SCOPED_TRACE(width);
        EXPECT_TRUE(run({{Event::press, 5}, {Event::release, 5.1}}, 1, width).empty());
        // Without a cell there is no hit to hold, so the 50-point drag reports no level and the
        // release no save.
        EXPECT_TRUE(run({{Event::press, 5},
                         {Event::timer, 5.4},
                         {Event::move, 5.5, by(0, 50)},
                         {Event::release, 5.6, by(0, 50)}},
                        1, width)
                        .empty());
    }
    // Swipes need no cell.
    EXPECT_EQ(run({{Event::press, 5}, {Event::release, 5.1, by(-40, 0)}}, 1, 0.0),
              std::vector<std::string>{"bar +1"});
}

TEST(GridGestures, TellsTheTimerWhenTheHoldIsDue) {
    // No callbacks are passed, since this test reads only the recogniser's own state.
    GridGestures gestures({});
    gestures.setCanvas(canvasWidth, rowHeight);
    EXPECT_FALSE(gestures.holdDue());
    gestures.press(down, 2);
    // The due time is a point on the same clock as the press, 2 + 0.35, not a delay from now.
    EXPECT_EQ(gestures.holdDue(), 2.35);
    gestures.advance(2.35);
    // Once the hold has begun nothing is due any more, which tells the owner of the timer that it
    // can stop.
    EXPECT_FALSE(gestures.holdDue());
    EXPECT_TRUE(gestures.isHolding());
    gestures.release(down, 2.5);
    EXPECT_FALSE(gestures.isHolding());
}

// A point, a canvas and the cell under it; nullopt stands for a point that hits none.
struct CellCase {
    QPointF at;
    double width;
    double rowHeight;
    std::optional<GridCell> cell;
};

TEST(GridGestures, CellUnderAPoint) {
    // The grid has 16 columns and 16 rows, so 319.9 / 20 = 15.995 is still cell 15 and 320 is
    // already outside. Rounding toward zero gives the left edge some tolerance: -0.5 counts as
    // column 0, -20 does not. NaN and 1e300 have to be turned away before they become an int, as
    // that conversion is undefined in C++.
    const std::vector<CellCase> cases{
        {{0, 0}, 320, 20, GridCell{0, 0}},    {{319.9, 319.9}, 320, 20, GridCell{15, 15}},
        {{-0.5, 5}, 320, 20, GridCell{0, 0}}, // rounded toward zero
        {{320, 5}, 320, 20, std::nullopt},    {{5, 320}, 320, 20, std::nullopt},
        {{-20, 5}, 320, 20, std::nullopt},    {{5, 5}, 0, 20, std::nullopt},
        {{5, 5}, -10, 20, std::nullopt},      {{5, 5}, 320, 0, std::nullopt},
        {{NAN, 5}, 320, 20, std::nullopt},    {{1e300, 5}, 320, 20, std::nullopt},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.at.x() << "," << c.at.y() << " on " << c.width << " x " << c.rowHeight);
        EXPECT_EQ(GridGestures::cellAt(c.at, c.width, c.rowHeight), c.cell);
    }
}

TEST(GridGestures, LevelsAndTheirReadout) {
    // 140 points cover the whole range from 0.15 to 1.3, which is 1.15. Up 140 from 1 gives 2.15,
    // held at 1.3; down 70 takes off 0.575; down 1000 would go far below zero and stops at 0.15.
    EXPECT_FLOAT_EQ(GridGestures::levelFromDrag(1, -140), 1.3f);
    EXPECT_FLOAT_EQ(GridGestures::levelFromDrag(1, 70), 0.425f);
    EXPECT_FLOAT_EQ(GridGestures::levelFromDrag(1, 1000), 0.15f);
    EXPECT_FLOAT_EQ(GridGestures::levelFromDrag(0.5f, -70), 1.075f);

    // Within 0.02 of 1 the hit keeps no velocity of its own.
    EXPECT_EQ(GridGestures::storedVelocity(0.97f), 0.97f);
    EXPECT_EQ(GridGestures::storedVelocity(0.99f), std::nullopt);
    EXPECT_EQ(GridGestures::storedVelocity(1.0f), std::nullopt);
    EXPECT_EQ(GridGestures::storedVelocity(1.01f), std::nullopt);
    EXPECT_EQ(GridGestures::storedVelocity(1.03f), 1.03f);

    // The fraction is dropped, so 42.5 reads 42. The huge level below would not fit an int as a
    // percentage, so its readout stops at 1000000000.
    EXPECT_EQ(GridGestures::levelReadout(1.0f), "LVL 100%");
    EXPECT_EQ(GridGestures::levelReadout(1.3f), "LVL 130%");
    EXPECT_EQ(GridGestures::levelReadout(0.425f), "LVL 42%");
    // A level from another program's file can be any float.
    EXPECT_EQ(GridGestures::levelReadout(3e38f), "LVL 1000000000%");
}

} // namespace
