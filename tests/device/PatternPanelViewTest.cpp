// The pattern panel's blocks as widgets: clicks by QTest through their scaled mapping, the slot
// hold with the screen's clock, which blocks a plan shows, and pixel probes of what only the picture
// tells (the lit slot, the expand symbol).
#include "Q27AU/device/PatternPanelView.h"
#include "Q27AU/device/PatternGridView.h"
#include "Q27AU/device/PatternPanelHeader.h"
#include "Q27AU/device/PatternSlotRow.h"
#include "Q27AU/device/PatternSlotStrip.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/patterns/PatternSection.h"
#include "tests/device/DeviceScreenFixture.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace q27;
using namespace q27::test;

namespace {

// Drives the header, slot row and strip each as a widget of its own, then the panel that puts
// blocks together by a plan. Clicks aim at rectangles from the same layout functions that give the
// blocks' items in points, and pixels() scales them to the widget. Results are read from the
// screen and the pattern store, which the blocks share, so a click on one control changes what the
// next one finds. Keys such as 0_4 name bank 0 and slot 4, counted from 0, while the painted and
// spoken names count from 1.
PatternEvent hit(std::int64_t step, std::int64_t pad) {
    return PatternEvent{step, pad, std::nullopt, std::nullopt};
}

// Not a whole number, so points can fall between pixels; toPoint() rounds them to the nearest.
constexpr double k = 1.5;

QPoint pixels(QPointF points) {
    return (points * k).toPoint();
}

class PatternPanelViewTest : public DeviceScreenTest {
protected:
    std::unique_ptr<Q27DeviceScreen> screen = makeScreen();
    PatternStore& store = model->patternStore();

    // A block 540 points wide on the chassis colour, shown.
    template <typename Block> std::unique_ptr<Block> shown(std::unique_ptr<Block> block, double height) {
        block->setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Palette::chassis());
        block->setPalette(palette);
        block->resize(int(540 * k), int(height * k));
        block->show();
        return block;
    }
};

} // namespace

TEST(PatternPanelTextsTest, ReadoutsAndBarCounts) {
    // Bars go in counted from 0 and come out from 1: 1 of 4 reads 2/4. The last flag picks between
    // the two hints while stopped and makes no difference to the readout while playing.
    EXPECT_EQ(patternHeaderReadout(true, 1, 4, false), "▶ BAR 2/4");
    EXPECT_EQ(patternHeaderReadout(true, 0, 1, true), "▶ BAR 1/1");
    EXPECT_EQ(patternHeaderReadout(false, 1, 4, true), "TAP STEPS · OR ● REC AND PLAY");
    EXPECT_EQ(patternHeaderReadout(false, 1, 4, false), "TAP TO EDIT · HOLD A SLOT TO COPY");
    EXPECT_EQ(barCountText(1), "1 BAR");
    EXPECT_EQ(barCountText(4), "4 BARS");
    // Rows count from the top and pads run backwards within each group of four: row / 4 * 4 + 3 -
    // row % 4 fits all three, as row 15 gives 12 + 3 - 3 = 12.
    EXPECT_EQ(patternGridRowPad(0), 3);
    EXPECT_EQ(patternGridRowPad(4), 7);
    EXPECT_EQ(patternGridRowPad(15), 12);
}

TEST_F(PatternPanelViewTest, HeaderOpensThePresetsAndExpandsUnlessLocked) {
    auto header =
        shown(std::make_unique<PatternPanelHeader>(*screen, false, false, k), PatternPanelHeader::height);
    // Laid out for 540 points, the width shown() gives the block; with another width the clicks
    // would miss.
    const PatternHeaderItems items = patternHeaderItems(540);
    QTest::mouseClick(header.get(), Qt::LeftButton, {}, pixels(items.patterns.center()));
    EXPECT_TRUE(screen->showPatterns());
    QTest::mouseClick(header.get(), Qt::LeftButton, {}, pixels(items.header.center()));
    EXPECT_TRUE(screen->patternExpanded());

    // The expand symbol, in the accent while expanded, sits at the right end; locked, it is gone (the
    // hint takes its place) and the tap does nothing.
    const QRect symbol(pixels(QPointF(540 - 9, 4.5)), pixels(QPointF(540, 13.5)));
    // Counts pixels of the exact accent colour in a fresh picture, so smoothed edges do not count
    // and zero means the symbol is gone.
    const auto accentIn = [&] {
        const QImage image = header->grab().toImage();
        int accent = 0;
        for (int y = symbol.top(); y < symbol.bottom(); ++y)
            for (int x = symbol.left(); x < symbol.right(); ++x)
                accent += image.pixelColor(x, y) == Palette::accent();
        return accent;
    };
    // The header stands alone here, so the test hands it the flags: first locked, then expanded.
    // The click above changed the screen, not these flags.
    header->setFlags(false, true);
    EXPECT_GT(accentIn(), 0);
    header->setFlags(true, true);
    EXPECT_EQ(accentIn(), 0);
    QTest::mouseClick(header.get(), Qt::LeftButton, {}, pixels(items.header.center()));
    // Still true from the first click: had the locked header taken this one, it would have folded
    // the pattern again.
    EXPECT_TRUE(screen->patternExpanded());
}

TEST_F(PatternPanelViewTest, SlotTapLightsAndHoldCopies) {
    auto row = shown(std::make_unique<PatternSlotRow>(*screen, false, k), PatternSlotRow::rowHeight(false));
    const auto cells = slotCellRects(540, false);
    // Slot 1 is the source of the copies below, with both a hit and a section name to carry over.
    store.setPattern("0_1", {hit(3, 4)});
    PatternSection::setSection("VRS", 0, 1, *defaults);
    // A pinned bar to lose: lighting a slot by tap must drop it.
    screen->setPinnedBar(0);

    QTest::mouseClick(row.get(), Qt::LeftButton, {}, pixels(cells[1].center()));
    EXPECT_EQ(store.currentSlot(0), 1);
    EXPECT_EQ(screen->pinnedBar(), std::nullopt);

    // A press short of 0.45 s only taps; one of 0.45 s copies the lit slot, and the release still taps.
    const struct {
        double seconds;
        bool copied;
    } holds[] = {{0.449, false}, {0.45, true}};
    for (const auto& h : holds) {
        SCOPED_TRACE(h.seconds);
        // Target emptied and slot 1 lit again, because the release in the turn before lit slot 4,
        // and a hold copies from the lit slot.
        store.setPattern("0_4", {});
        screen->selectSlot(1);
        QTest::mousePress(row.get(), Qt::LeftButton, {}, pixels(cells[4].center()));
        wait(h.seconds);
        // Checked before the release: the copy is made when the hold time is reached, not when the
        // button comes up.
        EXPECT_EQ(store.hasPattern(0, 4), h.copied);
        EXPECT_EQ(screen->slotSection(4), h.copied ? std::optional<std::string>("VRS") : std::nullopt);
        QTest::mouseRelease(row.get(), Qt::LeftButton, {}, pixels(cells[4].center()));
        EXPECT_EQ(store.currentSlot(0), 4);
        // Takes away the section name that a copy brought along, so slot 4 is left as it was
        // found.
        PatternSection::setSection(std::nullopt, 0, 4, *defaults);
    }

    // A hold that moved 11 points copies nothing; one released on another slot lights nothing.
    screen->selectSlot(1);
    store.setPattern("0_5", {});
    QTest::mousePress(row.get(), Qt::LeftButton, {}, pixels(cells[5].center()));
    // 11 points are enough to call off the copy, though the wait then runs past 0.45 s.
    QTest::mouseMove(row.get(), pixels(cells[5].center() + QPointF(0, 11)));
    wait(0.5);
    QTest::mouseRelease(row.get(), Qt::LeftButton, {}, pixels(cells[6].center()));
    EXPECT_FALSE(store.hasPattern(0, 5));
    EXPECT_EQ(store.currentSlot(0), 1);
}

TEST_F(PatternPanelViewTest, StripControls) {
    auto strip =
        shown(std::make_unique<PatternSlotStrip>(*screen, true, k), PatternSlotStrip::stripHeight(true));
    store.setPattern("0_0", {hit(0, 1)});
    store.setPatternBars("0_0", 2);
    const auto click = [&](QRectF item) {
        QTest::mouseClick(strip.get(), Qt::LeftButton, {}, pixels(item.center()));
    };

    // The items are worked out anew for each click, since their places depend on the bar count,
    // which changes from 2 to 4 on the way. The last argument must match the flag the strip was
    // built with.
    click(slotStripItems(540, 2, true).link);
    EXPECT_FALSE(store.isLinked(0));
    click(slotStripItems(540, 2, true).bars[1]);
    EXPECT_EQ(screen->pinnedBar(), 1);
    click(slotStripItems(540, 2, true).barCount);
    EXPECT_EQ(store.bars(0), 4);
    EXPECT_EQ(slotStripItems(540, 4, true).bars.size(), 4u);
    click(slotStripItems(540, 4, true).bars[1]);
    // Bar 1 was still pinned after the count changed, so a second click on it lets it go.
    EXPECT_EQ(screen->pinnedBar(), std::nullopt);
    click(slotStripItems(540, 4, true).clear);
    EXPECT_FALSE(store.hasPattern(0, 0));
    // Clearing takes the hits and leaves the length of the pattern.
    EXPECT_EQ(store.bars(0), 4);
}

TEST_F(PatternPanelViewTest, ThePanelShowsItsBlocksByPlan) {
    const struct {
        bool expanded;
        int rows;
        bool stripAndGrid;
        int gridRows;
        double rowHeight;
    } cases[] = {{false, 0, false, 0, 27}, {false, 4, true, 4, 27}, {true, 0, true, 16, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.expanded << " " << c.rows);
        const layout::PatternPanelPlan plan = layout::patternPanel(false, c.expanded, c.rows);
        PatternPanelView panel(*screen, plan, k);
        panel.resize(int(560 * k), int(plan.idealHeight() * k));
        panel.show();
        EXPECT_EQ(panel.strip().isVisible(), c.stripAndGrid);
        EXPECT_EQ(panel.grid().isVisible(), c.stripAndGrid);
        if (!c.stripAndGrid) continue;
        EXPECT_EQ(panel.grid().visibleRows(), c.gridRows);
        EXPECT_EQ(panel.grid().rowHeight(), c.rowHeight);
        // QRect's bottom() is the last row of pixels inside, hence the + 1. The grid ends 10
        // points above the panel's lower edge, give or take a pixel of rounding.
        EXPECT_NEAR(panel.grid().geometry().bottom() + 1, (plan.idealHeight() - 10) * k, 1.0);
    }
}

TEST_F(PatternPanelViewTest, PictureOfTheLitSlot) {
    auto row = shown(std::make_unique<PatternSlotRow>(*screen, false, k), PatternSlotRow::rowHeight(false));
    store.setPattern("0_2", {hit(0, 1)});
    screen->selectSlot(2);
    const auto cells = slotCellRects(540, false);
    const auto at = [&](int slot) {
        // Inside the cell, clear of its texts and its outline.
        return row->grab().toImage().pixelColor(pixels(cells[std::size_t(slot)].topLeft() + QPointF(6, 4)));
    };
    // Slot 2 is both filled and lit here; the swap below parts the two states.
    EXPECT_EQ(at(2), Palette::accent());
    EXPECT_EQ(at(1), Palette::chassis());
    screen->selectSlot(1);
    EXPECT_EQ(at(2), Palette::chassis()) << "filled but not lit: an outline only";
    // Slot 1 has no pattern: the fill follows the lit slot, not its contents.
    EXPECT_EQ(at(1), Palette::accent());
}

TEST_F(PatternPanelViewTest, SpokenNamesOfThePaintedControls) {
    const auto names = [](QWidget& block) {
        QStringList out;
        // The interface belongs to Qt's accessibility cache, so the test must not delete it.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&block);
        for (int i = 0; i < face->childCount(); ++i) {
            EXPECT_EQ(face->child(i)->role(), QAccessible::Button);
            // Index and child must lead to each other, or a screen reader would lose its place
            // among controls that are painted and are no widgets.
            EXPECT_EQ(face->indexOfChild(face->child(i)), i);
            out << face->child(i)->text(QAccessible::Name);
        }
        return out;
    };
    auto strip =
        shown(std::make_unique<PatternSlotStrip>(*screen, false, k), PatternSlotStrip::stripHeight(false));
    store.setPatternBars("0_0", 2);
    EXPECT_EQ(names(*strip),
              (QStringList{"Link on — filled patterns play in order", "1", "2", "2 BARS", "CLR"}));
    // The children follow the store: cycling goes from 2 bars to 4, so two more bar buttons appear
    // between the link and the count.
    screen->toggleLinkAction();
    screen->cycleBars();
    EXPECT_EQ(names(*strip),
              (QStringList{"Link off — this pattern loops alone", "1", "2", "3", "4", "4 BARS", "CLR"}));
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(strip.get())->child(0);
    // Accessible rectangles are in screen coordinates and pixels: 22 by 18 points at 1.5 make 33
    // by 27, at the strip's top left corner.
    EXPECT_EQ(link->rect(), QRect(strip->mapToGlobal(QPoint(0, 0)), QSize(33, 27)));

    auto row = shown(std::make_unique<PatternSlotRow>(*screen, false, k), PatternSlotRow::rowHeight(false));
    store.setPattern("0_1", {hit(0, 1)});
    PatternSection::setSection("VRS", 0, 1, *defaults);
    // A slot with a section speaks it after its number; slot 1 is P2.
    EXPECT_EQ(names(*row), (QStringList{"P1", "P2 VRS", "P3", "P4", "P5", "P6", "P7", "P8"}));

    auto header =
        shown(std::make_unique<PatternPanelHeader>(*screen, false, false, k), PatternPanelHeader::height);
    // The second button covers the rest of the header and speaks the lit slot together with the
    // readout.
    EXPECT_EQ(names(*header), (QStringList{"PATTERNS", "P1, TAP STEPS · OR ● REC AND PLAY"}));
}
