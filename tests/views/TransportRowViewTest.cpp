// The transport row and the FX knob row as widgets: clicks and holds reach the screen core, spoken
// names follow its state, drags are measured in points at a scale other than 1, and a lit button is
// filled with its tint.
#include "Q27AU/device/TransportRowView.h"
#include "Q27AU/device/FaceButton.h"
#include "Q27AU/device/FxKnobRow.h"
#include "Q27AU/device/KnobView.h"
#include "Q27AU/device/Palette.h"
#include "Q27AU/device/TempoReadout.h"
#include "tests/views/DeviceScreenFixture.h"
#include "tests/views/MouseInput.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace q27;
using namespace q27::test;

namespace {

// A point is k pixels here, so a widget that forgot to divide by k would measure 10 points of
// travel as 8.
constexpr double k = 0.8; // the desk's scale is about 0.85; presses are mapped back by 1/k

// Holds one screen core and one row built on it. The row refers to the screen, so `screen` has to
// be declared first: it is then made before the row's initialiser uses it and destroyed after the
// row.
class TransportRowViewTest : public DeviceScreenTest {
protected:
    std::unique_ptr<Q27DeviceScreen> screen = makeScreen();
    std::unique_ptr<TransportRowView> row = [this] {
        auto view = std::make_unique<TransportRowView>(*screen, k);
        view->resize(int(500 * k), int(44 * k));
        view->setSpacing(11.2);
        return view;
    }();

    FaceButton& button(TransportRowView::Button which) const { return row->button(which); }
    QPoint centre(QWidget& w) const { return w.rect().center(); }
    // The names are set once the change has landed, on the event loop.
    void land() const { QCoreApplication::processEvents(); }
    // Puts a one-event pattern in the slot that hasPattern(0, 0) reads, so that a clear can be
    // seen.
    void fillSlot() const {
        model->patternStore().setPattern("0_0", {PatternEvent{0, 12, std::nullopt, std::nullopt}});
    }
};

} // namespace

TEST_F(TransportRowViewTest, ClicksReachTheCoreAndNamesFollow) {
    using B = TransportRowView::Button;
    // The clicks run in order on one screen, so each name depends on the clicks before it;
    // reordering the entries changes what is expected.
    const struct {
        B button;
        QString name; // of the clicked button afterwards
    } clicks[] = {
        {B::play, "Stop the pattern"},   {B::rec, "Stop recording"},
        {B::rec, "Record a pattern"},    {B::play, "Play the pattern"},
        {B::metronome, "Metronome on"},  {B::familySync, "Family sync on — the synth follows"},
        {B::metronome, "Metronome off"},
    };
    EXPECT_EQ(button(B::play).accessibleName(), "Play the pattern");
    for (const auto& c : clicks) {
        QTest::mouseClick(&button(c.button), Qt::LeftButton, {}, centre(button(c.button)));
        land();
        EXPECT_EQ(button(c.button).accessibleName(), c.name);
    }
    // PLAY and REC were each clicked twice, which leaves nothing running. The metronome was also
    // clicked twice and stores false, while family sync was clicked once and stores true.
    EXPECT_EQ(screen->transport(), Q27DeviceScreen::Transport::idle);
    EXPECT_EQ(defaults->boolValue("metroOn.v2"), false);
    EXPECT_EQ(defaults->boolValue("familySync.v1"), true);
}

TEST_F(TransportRowViewTest, HoldingPlayClearsTheLitSlotAndStillTaps) {
    using B = TransportRowView::Button;
    // The cases sit on both sides of each limit: 0.45 s is too short and 0.5 s is enough, 11
    // points is too far and 10 is still a hold. The distance is the straight line, since (6, 8) is
    // 10 points long.
    const struct {
        const char* name;
        B button;
        double heldSeconds;
        QPointF movedPoints;
        bool cleared;
        Q27DeviceScreen::Transport after;
    } cases[] = {
        {"PLAY held", B::play, 0.5, {}, true, Q27DeviceScreen::Transport::playing},
        {"PLAY released early", B::play, 0.45, {}, false, Q27DeviceScreen::Transport::playing},
        {"PLAY moved 11 points", B::play, 0.5, {11, 0}, false, Q27DeviceScreen::Transport::playing},
        {"PLAY moved 10 points", B::play, 0.5, {6, 8}, true, Q27DeviceScreen::Transport::playing},
        {"REC held", B::rec, 0.5, {}, false, Q27DeviceScreen::Transport::armed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fillSlot();
        Mouse mouse(button(c.button));
        const QPointF at = centre(button(c.button));
        mouse.press(at);
        // Points become pixels: 11 points are 8.8 pixels. A row that compared raw pixels with its
        // 10-point limit would clear the slot in the third case.
        mouse.move(at + c.movedPoints * k);
        main.advance(c.heldSeconds);
        // Checked while the button is still down, because the clear comes from the hold and not
        // from the release.
        EXPECT_EQ(model->patternStore().hasPattern(0, 0), !c.cleared);
        mouse.release(at + c.movedPoints * k);
        EXPECT_EQ(screen->transport(), c.after) << "the tap comes with the hold";
        // The cases share one screen, so each must leave it idle. The REC tap toggles, hence the
        // check that it is armed.
        screen->stopPattern();
        if (screen->recArmed()) screen->recButtonTapped();
        main.advance(1); // a timer left from an early release finds nothing due
        EXPECT_EQ(model->patternStore().hasPattern(0, 0), !c.cleared);
    }
}

TEST_F(TransportRowViewTest, TempoReadoutTapsAndDragsInPoints) {
    // Qt sends a hide event only to a widget that was visible, and the last part of this test
    // hides the readout.
    row->show();
    TempoReadout& tempo = row->tempoReadout();
    const QPointF at = centre(tempo);
    Mouse mouse(tempo);
    mouse.press(at);
    mouse.release(at + QPointF(0, 7.9 * k)); // under 8 points: a tap
    EXPECT_TRUE(screen->tempoLearn());

    mouse.press(at);
    mouse.move(at + QPointF(0, -20 * k));
    mouse.move(at + QPointF(0, -40 * k));
    EXPECT_EQ(model->bpm(), 130);
    // The tap above turned learning on, so this shows that a drag turns it off.
    EXPECT_FALSE(screen->tempoLearn());
    EXPECT_FALSE(defaults->number("bpm")) << "stored only when the drag ends";
    mouse.release(at + QPointF(0, -40 * k));
    EXPECT_EQ(defaults->number("bpm"), 130);

    mouse.press(at);
    mouse.move(at + QPointF(0, 400 * k));
    tempo.hide(); // the drag is lost: the tempo it reached stays and is stored
    // No release was sent, and 130 was stored before, so 40 can only have been written when the
    // readout was hidden.
    EXPECT_EQ(defaults->number("bpm"), 40);
    EXPECT_FALSE(screen->dragStartBPM());
}

TEST_F(TransportRowViewTest, ALitButtonIsFilledWithItsTint) {
    using B = TransportRowView::Button;
    // grab() paints the button as it is now, so the row need not be shown and no events need to
    // run before the colour is read.
    const auto fillAt = [this](B which) {
        FaceButton& b = button(which);
        return b.grab().toImage().pixelColor(4, b.height() / 2); // inside the outline, beside the symbol
    };
    EXPECT_NE(fillAt(B::play), Palette::accent());
    screen->playButtonTapped();
    screen->recButtonTapped();
    EXPECT_EQ(fillAt(B::play), Palette::accent());
    EXPECT_EQ(fillAt(B::rec), Palette::red());
    EXPECT_NE(fillAt(B::metronome), Palette::accent());
    screen->stopPattern();
}

TEST_F(DeviceScreenTest, FxKnobRowKnobsWriteTheirSettings) {
    const auto screen = makeScreen();
    FxKnobRow row(*screen, k);
    row.resize(int(560 * k), int(60 * k));
    row.setRow(16.8, 1.2, false);
    EXPECT_EQ(row.knobCount(), 5);
    // The sixth knob still exists without LEVEL; it is hidden and left out of the count.
    EXPECT_TRUE(row.knob(5).isHidden()) << "no LEVEL";
    row.setRow(16.8, 1.2, true);
    EXPECT_EQ(row.knobCount(), 6);
    // 36 * 0.8 = 28.8, which rounds to 29 pixels.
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
        mouse.move(at - QPointF(0, 70 * k));
        mouse.release(at - QPointF(0, 70 * k));
        // A key that was never written reads as -1, which matches none of the expected values.
        EXPECT_NEAR(defaults->number(c.key).value_or(-1), c.value, 1e-6);
    }
    EXPECT_EQ(model->masterVolume(), 1.0f);
}
