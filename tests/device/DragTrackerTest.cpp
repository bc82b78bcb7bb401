/*
 * Plays scripted presses, moves, releases and cancels into a drag tracker and compares the whole
 * list of callbacks that come out. Each case gets a new tracker whose three callbacks write into
 * one shared list, so a missing, extra or misplaced call fails the case. The table covers the
 * tempo and knob start distances as well as touches whose release or ending is lost.
 */
#include "Q27AU/device/DragTracker.h"

#include <QString>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using q27::DragTracker;

namespace {

struct Event {
    enum Kind { press, move, release, cancel } kind;
    // The default lets a cancel be written without a point, since run() passes it none.
    QPointF at = {};
};

struct DragCase {
    const char* name;
    double startDistance;
    std::vector<Event> events;
    // Callbacks in the order they are due; an empty list means the tracker must stay silent.
    std::vector<std::string> expected;
};

// Turns a callback into text such as "changed 8,0", which is what a press at 50,50 and a move to
// 58,50 give. Whole numbers print without decimals, so the expected strings can be typed by hand.
std::string describe(const char* what, QPointF translation) {
    return QStringLiteral("%1 %2,%3").arg(what).arg(translation.x()).arg(translation.y()).toStdString();
}

std::vector<std::string> run(double startDistance, const std::vector<Event>& events) {
    std::vector<std::string> seen;
    // The callbacks hold a reference to the list, which is declared before the tracker and so
    // outlives it.
    DragTracker tracker(startDistance, {[&](QPointF t) { seen.push_back(describe("changed", t)); },
                                        [&](QPointF t) { seen.push_back(describe("ended", t)); },
                                        [&] { seen.push_back("tap"); }});
    for (const Event& e : events) {
        switch (e.kind) {
        case Event::press:
            tracker.press(e.at);
            break;
        case Event::move:
            tracker.move(e.at);
            break;
        case Event::release:
            tracker.release(e.at);
            break;
        case Event::cancel:
            tracker.cancel();
            break;
        }
    }
    return seen;
}

// The distance is inclusive: 7.9 points stay a tap and 8 start a drag. Movement counts from the
// press, not from where the drag began: from y 50, a move to 45 is silent and the next to 10
// reports -40, not -35.
TEST(DragTracker, StartsAtItsDistanceAndTapsOtherwise) {
    const double tempo = DragTracker::tempoStartDistance;
    const double knob = DragTracker::knobStartDistance;
    // Away from the origin on purpose, so a position reported in place of a translation would show
    // up as a wrong number.
    const QPointF down(50, 50);
    const std::vector<DragCase> cases{
        {"under 8 points is a tap",
         tempo,
         {{Event::press, down}, {Event::move, {50, 57.9}}, {Event::release, {50, 57.9}}},
         {"tap"}},
        {"8 points sideways start the drag",
         tempo,
         {{Event::press, down}, {Event::move, {58, 50}}, {Event::release, {58, 50}}},
         {"changed 8,0", "ended 8,0"}},
        {"the first change already carries the whole movement",
         tempo,
         {{Event::press, down},
          {Event::move, {50, 45}},
          {Event::move, {50, 10}},
          {Event::move, {50, 20}},
          {Event::release, {50, 20}}},
         {"changed 0,-40", "changed 0,-30", "ended 0,-30"}},
        {"a release away from the last move moves there first",
         tempo,
         {{Event::press, down}, {Event::release, {50, 450}}},
         {"changed 0,400", "ended 0,400"}},
        {"a lost touch ends its drag where it was, without a tap",
         tempo,
         {{Event::press, down}, {Event::move, {50, 30}}, {Event::cancel}, {Event::release, {50, 0}}},
         {"changed 0,-20", "ended 0,-20"}},
        {"a lost touch before the drag is nothing", tempo, {{Event::press, down}, {Event::cancel}}, {}},
        {"a new press ends the drag whose release was lost",
         tempo,
         {{Event::press, down}, {Event::move, {50, 30}}, {Event::press, {0, 0}}, {Event::release, {0, 0}}},
         {"changed 0,-20", "ended 0,-20", "tap"}},
        {"the knob's drag starts at touch-down",
         knob,
         {{Event::press, down}, {Event::release, down}},
         {"changed 0,0", "ended 0,0"}},
        {"and follows every move",
         knob,
         {{Event::press, down}, {Event::move, {50, -20}}, {Event::release, {50, 100}}},
         {"changed 0,0", "changed 0,-70", "changed 0,50", "ended 0,50"}},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.startDistance, c.events), c.expected);
    }
}

} // namespace
