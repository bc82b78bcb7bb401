// The transport row and the FX knob row as widgets: clicks and holds reach the screen core, spoken
// names follow its state, drags are measured in points at a scale other than 1, and a lit button is
// filled with its tint.
#include "Q27AU/device/TransportRowView.h"
#include "Q27AU/device/FxKnobRow.h"
#include "Q27AU/face/KnobView.h"
#include "Q27AU/face/Palette.h"
#include "tests/device/DeviceScreenFixture.h"
#include "tests/support/MouseInput.h"

#include <gtest/gtest.h>

using namespace q27;
using namespace q27::test;
using Control = TransportRowView::Control;
using Transport = Q27DeviceScreen::Transport;

namespace {

constexpr double k = 0.8; // the desk's scale is about 0.85; presses are mapped back by 1/k

// Members are built in the order written and destroyed in reverse: the row needs the screen, and
// the mouse needs the row, so moving one above what it is built from would use it before it
// exists.
class TransportRowViewTest : public DeviceScreenTest {
protected:
    std::unique_ptr<Q27DeviceScreen> screen = makeScreen();
    std::unique_ptr<TransportRowView> row = [this] {
        auto view = std::make_unique<TransportRowView>(*screen, k);
        view->resize(int(500 * k), int(44 * k));
        view->setSpacing(11.2);
        return view;
    }();
    Mouse mouse{*row};

    // A control's centre in the widget's pixels.
    QPointF centre(Control control) const { return row->items()[control].center() * k; }
    // Finds a control by its rectangle, because the spoken controls leave out the tempo readout
    // and so cannot be indexed by Control. A control without a spoken name gives an empty string.
    QString name(Control control) const {
        for (const auto& c : row->accessibleControls())
            if (c.rect == row->items()[control]) return c.name;
        return {};
    }
    // Moves the clock and the scheduler by the same amount, so a delayed wake that runs finds the
    // clock at the time it was waiting for.
    void hold(double seconds) {
        clock += seconds;
        main.advance(seconds);
    }
    // Fills the slot that hasPattern(0, 0) asks about; a hold on PLAY has something to clear only
    // after this.
    void fillSlot() const {
        model->patternStore().setPattern("0_0", {PatternEvent{0, 12, std::nullopt, std::nullopt}});
    }
};

} // namespace

TEST_F(TransportRowViewTest, ClicksReachTheCoreAndNamesFollow) {
    // The clicks build on each other, so their order matters: REC is clicked while the pattern
    // plays and therefore records at once instead of arming, and the second PLAY click brings the
    // transport back to idle.
    const struct {
        Control control;
        QString name; // of the clicked button afterwards
    } clicks[] = {
        {Control::play, "Stop the pattern"},   {Control::rec, "Stop recording"},
        {Control::rec, "Record a pattern"},    {Control::play, "Play the pattern"},
        {Control::metronome, "Metronome on"},  {Control::familySync, "Family sync on — the synth follows"},
        {Control::metronome, "Metronome off"},
    };
    EXPECT_EQ(name(Control::play), "Play the pattern");
    EXPECT_EQ(row->accessibleControls().size(), 4u) << "the readout has no name of its own";
    for (const auto& c : clicks) {
        mouse.click(centre(c.control));
        EXPECT_EQ(name(c.control), c.name);
    }
    EXPECT_EQ(screen->transport(), Transport::idle);
    EXPECT_EQ(defaults->boolValue("metroOn.v2"), false);
    EXPECT_EQ(defaults->boolValue("familySync.v1"), true);
}

TEST_F(TransportRowViewTest, HoldingPlayClearsTheLitSlotAndStillTaps) {
    // The movement limit is a straight-line distance in points. {6, 7.9} is about 9.92 points long
    // and still counts as held, though its parts add up to 13.9. The 11 points of the other row
    // are only 8.8 pixels at this scale, so a limit of 10 compared with raw pixels would wrongly
    // let that hold clear the slot.
    const struct {
        const char* name;
        Control control;
        double heldSeconds;
        QPointF movedPoints;
        bool cleared;
        Transport after;
    } cases[] = {
        {"PLAY held", Control::play, 0.5, {}, true, Transport::playing},
        {"PLAY released early", Control::play, 0.45, {}, false, Transport::playing},
        {"PLAY moved 11 points", Control::play, 0.5, {11, 0}, false, Transport::playing},
        {"PLAY moved under 10 points", Control::play, 0.5, {6, 7.9}, true, Transport::playing},
        {"REC held", Control::rec, 0.5, {}, false, Transport::armed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled again for each case, since an earlier hold may have cleared it.
        fillSlot();
        const QPointF at = centre(c.control);
        mouse.press(at);
        mouse.move(at + c.movedPoints * k);
        hold(c.heldSeconds);
        // Checked before the release: the hold itself clears the slot, while the button is still
        // down.
        EXPECT_EQ(model->patternStore().hasPattern(0, 0), !c.cleared);
        mouse.release(at + c.movedPoints * k);
        EXPECT_EQ(screen->transport(), c.after) << "the tap comes with the hold";
        screen->stopPattern();
        // A tap on an armed REC disarms it, but on an idle one it would arm, hence the condition.
        if (screen->recArmed()) screen->recButtonTapped();
        hold(1); // a wake left from an early release finds nothing due
        EXPECT_EQ(model->patternStore().hasPattern(0, 0), !c.cleared);
    }
}

TEST_F(TransportRowViewTest, TempoReadoutTapsAndDragsInPoints) {
    // The row must be visible first, so that the hide() at the end is a real change of visibility
    // during a drag.
    row->show();
    const QPointF at = centre(Control::tempo);
    mouse.press(at);
    mouse.release(at + QPointF(0, 7.9 * k)); // under 8 points: a tap
    EXPECT_TRUE(screen->tempoLearn());

    mouse.press(at);
    mouse.move(at + QPointF(0, -20 * k));
    mouse.move(at + QPointF(0, -40 * k));
    EXPECT_EQ(model->bpm(), 130);
    // The tap above switched tempo learning on; a drag switches it off again.
    EXPECT_FALSE(screen->tempoLearn());
    EXPECT_FALSE(defaults->number("bpm")) << "stored only when the drag ends";
    mouse.release(at + QPointF(0, -40 * k));
    EXPECT_EQ(defaults->number("bpm"), 130);

    mouse.press(at);
    mouse.move(at + QPointF(0, 400 * k));
    row->hide(); // the drag is lost: the tempo it reached stays and is stored
    EXPECT_EQ(defaults->number("bpm"), 40);
    EXPECT_FALSE(screen->dragStartBPM());
}

TEST_F(TransportRowViewTest, ALitButtonIsFilledWithItsTint) {
    // Reads one pixel from a rendering of the row. The button's rectangle is in points, so the
    // position is multiplied by k before it is looked up in the image.
    const auto fillAt = [this](Control control) {
        const QRectF button = row->items()[control];
        // Inside the outline, beside the symbol.
        return row->grab().toImage().pixelColor(QPointF(button.left() + 5, button.center().y()).toPoint() *
                                                k);
    };
    EXPECT_NE(fillAt(Control::play), Palette::accent());
    screen->playButtonTapped();
    // REC after PLAY records at once, so both buttons are lit together; the metronome stays off
    // and serves as the unlit comparison.
    screen->recButtonTapped();
    screen->toggleTempoLearn();
    EXPECT_EQ(fillAt(Control::play), Palette::accent());
    EXPECT_EQ(fillAt(Control::rec), Palette::red());
    EXPECT_EQ(fillAt(Control::tempo), Palette::accent());
    EXPECT_NE(fillAt(Control::metronome), Palette::accent());
    screen->stopPattern();
}

TEST_F(DeviceScreenTest, FxKnobRowKnobsWriteTheirSettings) {
    const auto screen = makeScreen();
    FxKnobRow row(*screen, k);
    row.resize(int(560 * k), int(60 * k));
    row.setRow(16.8, 1.2, false);
    EXPECT_EQ(row.knobCount(), 5);
    // The sixth knob can still be reached while the row counts five; it is hidden, not removed.
    EXPECT_TRUE(row.knob(5).isHidden()) << "no LEVEL";
    row.setRow(16.8, 1.2, true);
    EXPECT_EQ(row.knobCount(), 6);
    // 30 x 1.2 = 36 points, which is 28.8 pixels at 0.8 and rounds to 29.
    EXPECT_EQ(row.knob(0).width(), qRound(36 * k)) << "30 s points, s = 1.2";

    const struct {
        int knob;
        const char* key;
        double value; // after 70 points up from the knob's resting value
    } cases[] = {{0, "q27.fxFilter", 1}, {2, "q27.fxDelay", 0.5}, {5, "masterVolume", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        KnobView& knob = row.knob(c.knob);
        Mouse mouse(knob);
        const QPointF at = knob.rect().center();
        mouse.press(at);
        // 70 points are 56 pixels here, so a knob that took pixels for points would turn too
        // little.
        mouse.move(at - QPointF(0, 70 * k));
        mouse.release(at - QPointF(0, 70 * k));
        // A key that was never written reads as -1, which matches none of the expected values.
        EXPECT_NEAR(defaults->number(c.key).value_or(-1), c.value, 1e-6);
    }
    EXPECT_EQ(model->masterVolume(), 1.0f);
}
