// The tape deck on the real tape sheet as a person uses it: drags on the well and the ruler, the
// buttons found by their hints, close and Esc, the narrow controls, the 0.1 s refresh while shown, and
// the colours only pixels show (the live line, the selection band, the ruler's span, the peaks).
#include "Q27AU/tape/views/TapeDeckWidget.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/face/SheetParts.h"
#include "Q27AU/tape/views/DeckControls.h"
#include "Q27AU/tape/views/TapeDeckParts.h"
#include "tests/support/MouseInput.h"
#include "tests/tape/TapeFiller.h"
#include "tests/tape/views/TapeSheetFixture.h"

#include <QImage>

#include <cmath>
#include <optional>

using namespace q27;
using namespace q27::test;

namespace {

QColor pixel(QWidget& widget, double x, double y) {
    return widget.grab().toImage().pixelColor(int(x), int(y));
}

} // namespace

TEST_F(TapeSheetTest, DragsOnTheWellSetInAndDragsOnTheRulerMoveTheNearerPoint) {
    auto sheet = open();
    TapeDeckState& state = sheet->deckState();
    TapeWell& well = *sheet->deck()->well();
    DeckControls& controls = *sheet->deck()->controls();
    const double w = well.width();
    const double middle = well.height() / 2.0;

    // The empty tape shows ten seconds, live on the right.
    const struct {
        double x, in;
        const char* length;
    } wellDrags[] = {{0, 10, "10.0s"}, {w, 0.05, "0.1s"}, {w / 4, 7.5, "7.5s"}};
    Mouse wellMouse(well);
    wellMouse.press({w / 2, middle});
    for (const auto& drag : wellDrags) {
        SCOPED_TRACE(drag.x);
        wellMouse.move({drag.x, middle});
        EXPECT_NEAR(state.inBehind(), drag.in, 1e-9);
        EXPECT_EQ(controls.lengthLabel()->text(), drag.length);
    }
    wellMouse.release({w / 4, middle});
    EXPECT_EQ(state.outBehind(), 0);

    // In stands a quarter along the track, out at its right end.
    TapeRuler& ruler = *sheet->deck()->ruler();
    const double track = ruler.trackWidth();
    EXPECT_NEAR(ruler.xOf(state.inBehind()), TapeRuler::overhang + track / 4, 1e-9);
    const struct {
        double along; // of the track
        double in, out;
    } rulerDrags[] = {
        {0.8, 7.5, 2.0}, // nearer out
        {0.1, 9.0, 2.0}, // nearer in
        {0.6, 9.0, 4.0}, // out again, the drag asking anew which is nearer
    };
    Mouse rulerMouse(ruler);
    rulerMouse.press({TapeRuler::overhang + track * rulerDrags[0].along, ruler.height() / 2.0});
    for (const auto& drag : rulerDrags) {
        SCOPED_TRACE(drag.along);
        rulerMouse.move({TapeRuler::overhang + track * drag.along, ruler.height() / 2.0});
        EXPECT_NEAR(state.inBehind(), drag.in, 1e-9);
        EXPECT_NEAR(state.outBehind(), drag.out, 1e-9);
    }
    EXPECT_EQ(controls.lengthLabel()->text(), "5.0s");
}

TEST_F(TapeSheetTest, TheLiveLineTheBandAndTheSpanInTheirColours) {
    auto sheet = open();
    const TapeTheme& theme = sheet->deck()->theme();
    TapeWell& well = *sheet->deck()->well();
    const double w = well.width();
    const double middle = well.height() / 2.0;

    // Live: the red line in the rightmost column inside the border, the well's colour elsewhere.
    EXPECT_TRUE(near(pixel(well, w - 2, middle), theme.red));
    EXPECT_TRUE(near(pixel(well, w / 2, middle), theme.well));

    Mouse(well).click({w / 4, middle});
    const QColor band = blended(withOpacity(theme.accent, 0.13), theme.well);
    EXPECT_TRUE(near(pixel(well, w / 2, middle), band));
    EXPECT_TRUE(near(pixel(well, w / 8, middle), theme.well)) << "older than the in point";
    EXPECT_TRUE(near(pixel(well, w - 2, middle), theme.red));

    TapeRuler& ruler = *sheet->deck()->ruler();
    const double between = (ruler.xOf(sheet->deckState().inBehind()) + ruler.xOf(0)) / 2;
    EXPECT_TRUE(near(pixel(ruler, between, ruler.height() / 2.0),
                     blended(withOpacity(theme.accent, 0.6), theme.well)));
}

TEST_F(TapeSheetTest, AReviewingTapeShowsItsTimePeaksAndHead) {
    TapeFiller filler(tape);
    filler.ring(48000 * 30).roll(48000 * 20).review();
    for (int stride = 0; stride < 200; ++stride)
        filler.peak(stride, 1);
    auto sheet = open();
    const TapeTheme& theme = sheet->deck()->theme();
    EXPECT_EQ(sheet->deck()->status()->text(), "−20.0s");

    // Twenty seconds of history fill the well; the head stands at its oldest end.
    TapeWell& well = *sheet->deck()->well();
    const double w = well.width();
    Mouse(well).click({w / 2, 42}); // in at 10 s
    const QImage picture = well.grab().toImage();
    // The head line, amber over the peaks under it (the live red has far less green).
    const QColor head = picture.pixelColor(1, 42);
    EXPECT_GT(head.red(), 190) << head.name().toStdString();
    EXPECT_GT(head.green(), 120) << head.name().toStdString();
    const auto brightest = [&](int from, int to) {
        int best = 0;
        for (int x = from; x < to; ++x)
            best = std::max(best, picture.pixelColor(x, 42).red());
        return best;
    };
    const int inside = brightest(int(w * 0.6), int(w * 0.7));
    const int outside = brightest(int(w * 0.2), int(w * 0.3));
    EXPECT_GT(inside, outside + 40) << "peaks in the selection are brighter";
    EXPECT_GT(outside, theme.well.red() + 20) << "peaks outside it still show";
}

TEST_F(TapeSheetTest, CloseAndEscapeDismissAndAskTheTapeBackToLive) {
    const struct {
        const char* name;
        std::function<void(TapeSheet&)> close;
    } closes[] = {
        {"close button",
         [](TapeSheet& sheet) { QTest::mouseClick(sheet.deck()->closeButton(), Qt::LeftButton); }},
        {"Escape",
         [](TapeSheet& sheet) {
             sheet.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
             QTest::keyClick(&sheet, Qt::Key_Escape);
         }},
    };
    for (const auto& close : closes) {
        SCOPED_TRACE(close.name);
        dismissed = 0;
        auto sheet = open();
        EXPECT_EQ(sheet->deck()->closeButton()->accessibleName(), "Close the tape");
        tape.liveRequest = false;
        close.close(*sheet);
        EXPECT_EQ(dismissed, 1);
        EXPECT_TRUE(tape.liveRequest);
    }
}

TEST_F(TapeSheetTest, ButtonsFoundByTheirHintsDriveTheDeck) {
    auto sheet = open();
    TapeDeckWidget& deck = *sheet->deck();
    const auto press = [&](const char* hint) {
        TapeIconButton* found = button(deck, hint);
        ASSERT_NE(found, nullptr) << hint;
        QTest::mouseClick(found, Qt::LeftButton);
        settle();
    };

    EXPECT_TRUE(deck.toastLine()->isHidden());
    press("Stop the reels");
    EXPECT_FALSE(tape.capturing);
    EXPECT_FALSE(deck.toastLine()->isHidden());
    EXPECT_EQ(deck.toastLine()->text(), "REELS STOPPED — NOTHING LANDS");
    press("Roll the reels");
    EXPECT_TRUE(deck.toastLine()->isHidden());

    press("Export the selection");
    EXPECT_EQ(deck.toastLine()->text(), "DRAG BACK AND SET IN/OUT FIRST");

    EXPECT_TRUE(deck.controls()->zoomLabel()->isHidden());
    press("Zoom in");
    EXPECT_EQ(deck.controls()->zoomLabel()->text(), "×2");
    EXPECT_FALSE(deck.controls()->zoomLabel()->isHidden());

    press("Loop the selection");
    EXPECT_TRUE(tape.loopSelection);
    EXPECT_TRUE(button(deck, "Stop looping")->look().fill == deck.theme().accentSoft) << "lit while looping";

    // The sheet makes the shelf print default to on; the whole row flips it.
    ASSERT_NE(deck.shelfPrintToggle(), nullptr);
    EXPECT_TRUE(sheet->deckState().printsToShelf());
    QTest::mouseClick(deck.shelfPrintToggle(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_FALSE(sheet->deckState().printsToShelf());
}

TEST_F(TapeSheetTest, ControlsStandInOneRowOnlyWhileItFits) {
    auto sheet = open();
    DeckControls& controls = *sheet->deck()->controls();
    const auto layOutFor = [&](double controlsWidth) {
        sheet->resize(int(std::ceil(controlsWidth)) + 2 * TapeDeckWidget::inset, 620);
        settle();
    };
    const auto rowsApart = [&] {
        const QRect play = controls.transportButtons()[2]->geometry();
        const QRect exportTake = controls.actionButtons()[1]->geometry();
        return exportTake.top() > play.bottom();
    };

    layOutFor(controls.wideWidth());
    EXPECT_FALSE(controls.isNarrow());
    EXPECT_TRUE(controls.keepLabel()->isHidden());
    EXPECT_FALSE(rowsApart());

    layOutFor(controls.wideWidth() - 1);
    EXPECT_TRUE(controls.isNarrow());
    EXPECT_FALSE(controls.keepLabel()->isHidden());
    EXPECT_EQ(controls.keepLabel()->text(), "KEEP");
    EXPECT_TRUE(rowsApart());
    EXPECT_GE(controls.height(), controls.heightForWidth(controls.width()));

    // At the one row's width, the zoom label that zooming in adds no longer fits it.
    layOutFor(controls.wideWidth());
    ASSERT_FALSE(controls.isNarrow());
    sheet->deckState().zoomIn();
    settle();
    EXPECT_TRUE(controls.isNarrow());
    EXPECT_TRUE(rowsApart());
}

TEST_F(TapeSheetTest, TheDeckRefreshesWhileShownAndLeavesTheTapeLiveWhenHidden) {
    auto sheet = open();
    EXPECT_TRUE(sheet->deck()->isRefreshing());
    EXPECT_EQ(sheet->deck()->status()->text(), "ROLLING");
    // The tape moves on its own; the deck shows it at its next refresh.
    TapeFiller(tape).ring(48000 * 10).roll(48000 * 5).review();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->deck()->status()->text() == "−5.0s"; }, 5000));

    QTest::mouseClick(button(*sheet->deck(), "Loop the selection"), Qt::LeftButton);
    QTest::mouseClick(button(*sheet->deck(), "Stop the reels"), Qt::LeftButton);
    tape.liveRequest = false;
    sheet->hide();
    EXPECT_FALSE(sheet->deck()->isRefreshing());
    EXPECT_FALSE(tape.loopSelection);
    EXPECT_TRUE(tape.capturing);
    EXPECT_TRUE(tape.liveRequest);
}

// The IN and OUT labels under their handles: centred while the handles stand apart, pushed to
// either side of the point between them when closer (on an empty tape both handles stand at the
// right end), and kept inside the ruler.
TEST(TapeRulerLabels, StayApartAndInsideTheRuler) {
    constexpr double in = 10, out = 15, width = 200;
    const struct {
        const char* name;
        double xIn, xOut;
        std::optional<TapeRuler::LabelLefts> centred; // where the labels stand when centred
    } cases[] = {
        {"apart", 50, 150, TapeRuler::LabelLefts{45, 142.5}},
        {"close", 100, 108, std::nullopt},
        {"together in the middle", 100, 100, std::nullopt},
        {"together at the right end", 192, 192, std::nullopt},
        {"together at the left end", 8, 8, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TapeRuler::LabelLefts lefts = TapeRuler::labelLefts(c.xIn, in, c.xOut, out, width);
        EXPECT_LE(lefts.in + in, lefts.out - 1) << "IN ends before OUT starts";
        EXPECT_GE(lefts.in, 0);
        EXPECT_LE(lefts.out + out, width);
        if (c.centred) {
            EXPECT_DOUBLE_EQ(lefts.in, c.centred->in);
            EXPECT_DOUBLE_EQ(lefts.out, c.centred->out);
        } else {
            EXPECT_LE(lefts.in, c.xIn) << "IN starts left of its handle";
            EXPECT_GE(lefts.out + out, c.xOut) << "OUT ends right of its handle";
        }
    }
}
