// The screen core's controls around the pads: the status line, the touch-velocity switch, the tempo
// readout's tap and drag, the stored flags, the bank switcher, the sheets' flags and LEVEL.
#include "Q27AU/face/Palette.h"
#include "tests/device/DeviceScreenFixture.h"

#include <gtest/gtest.h>

using namespace q27;
using namespace q27::test;

TEST_F(DeviceScreenTest, StatusLineTable) {
    enum class Run { idle, armed, playing, recording };
    // A case names only what differs from rest. The texts also rank the states: the fixed level
    // hides everything else, REC READY hides the learn prompt, and the prompt hides position and
    // flags. The colour keeps following the run state, apart from the fixed level being dim while
    // playing.
    const struct {
        const char* name;
        Run run = Run::idle;
        bool learning = false;
        bool fixedLevel = false; // one tap on the status line
        // The step counts sixteenths from 0 over the whole pattern and is shown as bar and beat,
        // both from 1. Step 12 is bar 1, beat 4, so 1.4/2; step 31 of two bars is 2.4/2.
        std::int64_t bars = 1, step = 0;
        bool gate = false, loop = false, reverse = false;
        double bpm = 120;
        QString text;
        QColor colour;
    } cases[] = {
        {.name = "rest", .text = "♩120", .colour = Palette::inkDim()},
        {.name = "fraction dropped", .bpm = 96.7, .text = "♩96", .colour = Palette::inkDim()},
        {.name = "recording a loop",
         .run = Run::recording,
         .bars = 2,
         .step = 12,
         .loop = true,
         .text = "♩120 ● 1.4/2 LOOP",
         .colour = Palette::red()},
        {.name = "first step", .run = Run::playing, .text = "♩120 ▶ 1.1/1", .colour = Palette::accent()},
        {.name = "last step of two bars",
         .run = Run::playing,
         .bars = 2,
         .step = 31,
         .text = "♩120 ▶ 2.4/2",
         .colour = Palette::accent()},
        {.name = "every flag",
         .gate = true,
         .loop = true,
         .reverse = true,
         .text = "♩120 GATE LOOP REV",
         .colour = Palette::inkDim()},
        {.name = "armed",
         .run = Run::armed,
         .loop = true,
         .text = "● REC READY — HIT A PAD",
         .colour = Palette::red()},
        {.name = "learning at rest",
         .learning = true,
         .text = "♩120 — PLAY A PAD IN TIME",
         .colour = Palette::inkDim()},
        {.name = "learning while playing",
         .run = Run::playing,
         .learning = true,
         .text = "♩120 — PLAY A PAD IN TIME",
         .colour = Palette::accent()},
        {.name = "armed while learning",
         .run = Run::armed,
         .learning = true,
         .text = "● REC READY — HIT A PAD",
         .colour = Palette::red()},
        // The switch's readout stays for good, dim while the level is fixed, red while recording.
        {.name = "fixed level while playing",
         .run = Run::playing,
         .fixedLevel = true,
         .text = "FIXED LEVEL",
         .colour = Palette::inkDim()},
        {.name = "fixed level while armed",
         .run = Run::armed,
         .fixedLevel = true,
         .text = "FIXED LEVEL",
         .colour = Palette::red()},
    };
    PadSlot& last = loaded(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->setBpm(c.bpm);
        // Model and defaults outlive the turns, so the values are set anew. A fixed level stored
        // by one case would otherwise carry over into the next screen.
        defaults->remove("velocitySense");
        model->patternStore().setPatternBars("0_0", c.bars);
        last.setGate(c.gate);
        last.setIsLooping(c.loop);
        last.setReverse(c.reverse);
        const auto screen = makeScreen();
        if (c.gate || c.loop || c.reverse) {
            screen->select(last);
            settle(); // its peaks arrive before the screen goes
        }
        if (c.run == Run::armed) screen->recButtonTapped();
        // The order decides the state: REC at rest arms, while REC after play records. Recording
        // therefore presses play first and REC second.
        if (c.run == Run::playing || c.run == Run::recording) screen->playButtonTapped();
        if (c.run == Run::recording) screen->recButtonTapped();
        if (c.step) screen->followSixteenth(c.step, clock, stepAt120);
        if (c.learning) screen->toggleTempoLearn();
        if (c.fixedLevel) screen->toggleTouchVelocity();
        EXPECT_EQ(screen->statusText(), c.text);
        EXPECT_EQ(screen->statusColor(), c.colour);
        // Playback is ended before the screen is destroyed at the end of the turn.
        screen->stopPattern();
    }
}

TEST_F(DeviceScreenTest, TouchVelocitySwitchKeepsItsReadout) {
    const auto screen = makeScreen();
    screen->toggleTouchVelocity();
    EXPECT_EQ(screen->velocitySense(), 0);
    // The level is written to the defaults at the switch itself, not when the screen closes.
    EXPECT_EQ(defaults->number("velocitySense"), 0);
    screen->playButtonTapped();
    screen->followSixteenth(5, clock, stepAt120);
    EXPECT_EQ(screen->statusText(), "FIXED LEVEL") << "tempo and position stay hidden";

    screen->toggleTouchVelocity();
    EXPECT_EQ(screen->velocitySense(), 0.9);
    EXPECT_EQ(defaults->number("velocitySense"), 0.9);
    EXPECT_EQ(screen->statusText(), "TOUCH VELOCITY ON");
    EXPECT_EQ(screen->statusColor(), Palette::accent());
    screen->stopPattern();

    // The value is changed behind the screen, and the next switch goes by it: 0.005 counts as off,
    // so the switch turns velocity on at 0.9 instead of storing 0.
    defaults->set("velocitySense", 0.005); // at or below 0.01 counts as off
    screen->toggleTouchVelocity();
    EXPECT_EQ(screen->velocitySense(), 0.9);
}

TEST_F(DeviceScreenTest, TempoDragTable) {
    // Four points of height make one BPM, up being faster: 40 points up add 10. The result is
    // rounded and kept within 40 to 200, so 120 - 100 ends at 40 and 190 + 20 at 200. In the last
    // case each change counts from the start at 100, giving 95; adding them up would give 105.
    const struct {
        const char* name;
        double bpm;
        std::vector<QPointF> changes; // translations from the touch-down point
        double after;
    } cases[] = {
        {"up 40", 120, {{0, -8}, {0, -40}}, 130},
        {"down 400", 120, {{0, 8}, {0, 400}}, 40},
        {"up past the top", 190, {{0, -80}}, 200},
        {"sideways rounds a fraction", 120.4, {{8, 0}}, 120},
        {"halves away from zero", 120.5, {{8, 0}}, 121},
        {"the first change jumps at once", 120, {{0, -8}}, 122},
        {"from the drag's start, not the last change", 100, {{0, -20}, {0, -20}, {0, 20}}, 95},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before stored its tempo at the end of its drag, which would break the check
        // that nothing is stored yet.
        defaults->remove("bpm");
        model->setBpm(c.bpm);
        const auto screen = makeScreen();
        screen->toggleTempoLearn();
        for (const QPointF& t : c.changes)
            screen->tempoDragChanged(t);
        EXPECT_EQ(model->bpm(), c.after);
        // The start is kept unrounded, 120.4 for example, and stays put while the tempo moves.
        EXPECT_EQ(screen->dragStartBPM(), c.bpm);
        EXPECT_FALSE(screen->tempoLearn()) << "a drag switches tempo learn off";
        EXPECT_FALSE(defaults->number("bpm")) << "stored only at the end";
        screen->tempoDragEnded(c.changes.back());
        EXPECT_EQ(defaults->number("bpm"), c.after);
        // Clearing the start lets the next drag begin from the tempo of that moment.
        EXPECT_FALSE(screen->dragStartBPM());
    }
}

TEST_F(DeviceScreenTest, TempoLearnTapsForgetOnlyWhenSwitchedOn) {
    const auto screen = makeScreen();
    // Old taps from before the switch would spoil the first interval, so switching on empties the
    // list; switching off leaves the 3 in place.
    screen->setTapTimes({1, 2});
    screen->toggleTempoLearn();
    EXPECT_TRUE(screen->tempoLearn());
    EXPECT_TRUE(screen->tapTimes().empty());
    screen->setTapTimes({3});
    screen->toggleTempoLearn();
    EXPECT_FALSE(screen->tempoLearn());
    EXPECT_EQ(screen->tapTimes(), std::vector<double>{3});
}

TEST_F(DeviceScreenTest, MetronomeAndFamilySyncAreStoredAndSurviveANewScreen) {
    {
        // This screen is gone before the next one is made, so the flags can reach the second
        // screen only through the defaults.
        const auto screen = makeScreen();
        screen->toggleMetronome();
        screen->toggleFamilySync();
        EXPECT_EQ(defaults->boolValue("metroOn.v2"), true);
        EXPECT_EQ(defaults->boolValue("familySync.v1"), true);
        EXPECT_TRUE(backend.calls.isEmpty()) << "no click, nothing sent";
    }
    const auto next = makeScreen();
    EXPECT_TRUE(next->metroOn());
    EXPECT_TRUE(next->familySync());
    next->toggleMetronome();
    EXPECT_EQ(defaults->boolValue("metroOn.v2"), false);
}

TEST_F(DeviceScreenTest, ChevronsWrapAroundTheTenBanks) {
    const auto screen = makeScreen();
    // One step back from 0 lands on 9 and one step on from 9 lands on 0; the pairs from 4 show the
    // plain step in both directions.
    const struct {
        std::int64_t from;
        bool next;
        std::int64_t to;
    } cases[] = {{0, false, 9}, {9, true, 0}, {4, true, 5}, {4, false, 3}};
    for (const auto& c : cases) {
        model->setCurrentBankIndex(c.from);
        c.next ? screen->nextBank() : screen->previousBank();
        EXPECT_EQ(model->currentBankIndex(), c.to) << c.from << (c.next ? " next" : " previous");
    }
}

TEST_F(DeviceScreenTest, ActionsOpenTheirSheets) {
    const auto screen = makeScreen();
    screen->openPresets(false);
    EXPECT_TRUE(screen->showPresets());
    EXPECT_FALSE(screen->presetsFocusName()) << "the bank chip";
    // The presets sheet is still open from the call before, and the focus flag is updated all the
    // same.
    screen->openPresets(true);
    EXPECT_TRUE(screen->presetsFocusName()) << "the kit button";
    screen->openTape();
    screen->openManual();
    screen->openExport();
    // Each sheet has a flag of its own, so opening one does not close another.
    EXPECT_TRUE(screen->showTape() && screen->showManual() && screen->showExport());

    // With no last pad this does nothing; it does not fall back to some first pad.
    screen->editLastPad();
    EXPECT_EQ(screen->selectedPad(), nullptr) << "no pad touched yet";
    screen->select(pad(7)); // a pad without a sample: no peaks to wait for
    screen->editLastPad();
    EXPECT_EQ(screen->selectedPad(), &pad(7));
}

TEST_F(DeviceScreenTest, BindingsOfTheKnobs) {
    const auto screen = makeScreen();
    // The knob works in 32 bits and the screen in 64, and floatBinding converts both ways. 0.3f
    // widened is not the double 0.3, so the stored value has to be compared with double(0.3f).
    const Binding<float> level = Q27DeviceScreen::floatBinding(screen->masterVolumeBinding());
    level.set(0.3f);
    EXPECT_EQ(model->masterVolume(), 0.3f);
    EXPECT_EQ(defaults->number("masterVolume"), double(0.3f)) << "stored as the 32-bit value";
    EXPECT_EQ(level.get(), 0.3f);

    // The same wrapper around a getter and setter pair written on the spot, which captures the
    // screen by reference and so must not outlive it.
    const Binding<float> filter = Q27DeviceScreen::floatBinding(
        {[&] { return screen->fxFilter(); }, [&](double v) { screen->setFxFilter(v); }});
    filter.set(0.7f);
    EXPECT_EQ(defaults->number("q27.fxFilter"), double(0.7f)) << "widened back to 64 bits";
    EXPECT_EQ(filter.get(), 0.7f);
}

TEST_F(DeviceScreenTest, TheOutputPortStepperHasNoPortsToStep) {
    const auto screen = makeScreen();
    screen->stepOutputPort(); // no ports: no modulo by zero, nothing stored
    // The port keeps its starting value of 1, and the missing key shows that the step ended before
    // storing.
    EXPECT_EQ(screen->outPort(), 1);
    EXPECT_FALSE(defaults->integer("q27.outPort.v1"));
}
