/*
 * Replays timed presses, moves, releases and timer ticks against a PressTracker and checks which
 * callbacks fire and in what order. Each table case goes through run(), which builds a fresh
 * tracker, feeds it the events one by one and returns the names of what fired as one string. Times
 * are plain seconds passed in with each event, so no clock or sleep is involved. A separate test
 * reads the due time that a real timer would be set to.
 */
#include "Q27AU/device/PressTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using q27::PressTracker;

namespace {

// Only press and move read the position; the other kinds leave it at the origin.
struct Event {
    enum Kind { press, move, releaseInside, releaseOutside, cancel, timer } kind;
    double time;
    QPointF at = {};
};

struct PressCase {
    const char* name;
    double longPressSeconds;
    std::vector<Event> events;
    std::string expected; // what fired, in order
};

std::string run(double longPressSeconds, const std::vector<Event>& events) {
    std::string fired;
    // A blank goes between names only, so one callback gives "tap", two give "long tap" and none
    // gives an empty string.
    const auto note = [&](const char* what) { fired += fired.empty() ? what : std::string(" ") + what; };
    PressTracker tracker(longPressSeconds, {[&] { note("tap"); }, [&] { note("long"); }});
    for (const Event& e : events) {
        switch (e.kind) {
        case Event::press:
            tracker.press(e.at, e.time);
            break;
        case Event::move:
            tracker.move(e.at, e.time);
            break;
        case Event::releaseInside:
            tracker.release(e.time, true);
            break;
        case Event::releaseOutside:
            tracker.release(e.time, false);
            break;
        case Event::cancel:
            tracker.cancel(e.time);
            break;
        case Event::timer:
            // Stands for the timer firing, which may also come too early, as at 0.449 s for a hold
            // of 0.45 s.
            tracker.advance(e.time);
            break;
        }
    }
    return fired;
}

TEST(PressTracker, TapAndLongPressTogether) {
    const double play = PressTracker::transportLongPressSeconds;
    const double slot = PressTracker::slotHoldSeconds;
    // The move limit is a distance that includes 10: (6, 8) is exactly 10 away and keeps the long
    // press, 10.1 loses it, and coming back to the start does not restore it. With presses at 0
    // and 0.3, the tick at 0.6 is only 0.3 s into the second press and fires nothing; the one at
    // 0.8 completes its 0.5 s.
    const std::vector<PressCase> cases{
        {"a short press released inside taps", play, {{Event::press, 0}, {Event::releaseInside, 0.1}}, "tap"},
        {"released outside it does nothing", play, {{Event::press, 0}, {Event::releaseOutside, 0.1}}, ""},
        {"held 0.5 s the long press fires, and the release still taps",
         play,
         {{Event::press, 0}, {Event::timer, 0.5}, {Event::releaseInside, 0.7}},
         "long tap"},
        {"held 0.49 s it only taps",
         play,
         {{Event::press, 0}, {Event::timer, 0.49}, {Event::releaseInside, 0.49}},
         "tap"},
        {"a long press released outside fires alone",
         play,
         {{Event::press, 0}, {Event::timer, 0.6}, {Event::releaseOutside, 0.7}},
         "long"},
        {"moving 10 points keeps the long press",
         play,
         {{Event::press, 0, {100, 100}},
          {Event::move, 0.2, {106, 108}},
          {Event::timer, 0.5},
          {Event::releaseInside, 0.6}},
         "long tap"},
        {"moving further loses it, not the tap",
         play,
         {{Event::press, 0, {100, 100}},
          {Event::move, 0.2, {110.1, 100}},
          {Event::move, 0.3, {100, 100}},
          {Event::timer, 0.5},
          {Event::releaseInside, 0.6}},
         "tap"},
        {"moving after it fired changes nothing",
         play,
         {{Event::press, 0}, {Event::timer, 0.5}, {Event::move, 0.6, {50, 0}}, {Event::releaseInside, 0.7}},
         "long tap"},
        {"a late timer: the release catches up first",
         play,
         {{Event::press, 0}, {Event::releaseInside, 0.8}},
         "long tap"},
        {"a cancel before its time fires nothing",
         play,
         {{Event::press, 0}, {Event::cancel, 0.3}, {Event::timer, 0.5}},
         ""},
        {"the slot's hold is 0.45 s",
         slot,
         {{Event::press, 0}, {Event::timer, 0.449}, {Event::timer, 0.45}, {Event::releaseInside, 0.5}},
         "long tap"},
        {"a new press drops the one whose release was lost",
         play,
         {{Event::press, 0},
          {Event::press, 0.3},
          {Event::timer, 0.6},
          {Event::timer, 0.8},
          {Event::releaseInside, 0.9}},
         "long tap"},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.longPressSeconds, c.events), c.expected);
    }
}

TEST(PressTracker, TellsTheTimerWhenTheLongPressIsDue) {
    // No callbacks are given, yet the long press falls due and the release is inside, so the
    // tracker has to cope with unset ones.
    PressTracker tracker(PressTracker::transportLongPressSeconds, {});
    EXPECT_FALSE(tracker.longPressDue());
    tracker.press({}, 10);
    EXPECT_TRUE(tracker.isDown());
    // An absolute time on the caller's clock, 10 + 0.5, not a remaining wait.
    EXPECT_EQ(tracker.longPressDue(), 10.5);
    tracker.advance(10.5);
    // Once fired there is nothing left to wait for, although the press is still down.
    EXPECT_FALSE(tracker.longPressDue());
    tracker.release(10.6, true);
    EXPECT_FALSE(tracker.isDown());
}

} // namespace
