/*
 * Checks where the part face puts its strip, FX row, pattern panel and pad grid, either in a
 * column beside the grid or stacked above it. Fixed sizes pin down the arithmetic, then a sweep
 * over many sizes takes the chooser's result, builds the matching plan and looks for blocks that
 * overlap or leave the face. The plans rely on the chooser for the column's width and the number
 * of rows, so the sweep passes those on unchanged.
 */
#include "Q27AU/device/LayoutPartFacePlans.h"
#include "Q27AU/device/LayoutChooser.h"
#include "Q27AU/device/LayoutPadGrid.h"
#include "tests/support/RectExpect.h"

#include <gtest/gtest.h>

#include <vector>

using q27::layout::sideBySidePlan;
using q27::layout::stackedPlan;
using q27::test::rectNear;

namespace {

// The column runs down in steps: strip 40, gap 8, panel at 48. The grid starts 10 to the right of
// the column and takes the remaining 800 - 310 = 490 at full height.
TEST(LayoutPartFacePlans, SideBySideColumnBesideASquarePaddedGrid) {
    auto plan = sideBySidePlan(QSizeF(800, 600), 300, false);
    EXPECT_TRUE(rectNear(plan.transportStrip.rect, 0, 0, 300, 40));
    EXPECT_EQ(plan.transportStrip.spacing, 8);
    EXPECT_FALSE(plan.fxRow);
    EXPECT_TRUE(rectNear(plan.patternPanel.frame, 0, 48, 300, 207));
    EXPECT_FALSE(plan.patternPanel.expanded); // whatever the screen's expansion says
    EXPECT_EQ(plan.patternPanel.gridRows, 4);
    EXPECT_TRUE(rectNear(plan.padGrid, 310, 0, 490, 600));
    EXPECT_TRUE(plan.squarePads);

    // The FX row pushes the panel down by its own 40 and another gap of 8, from 48 to 96. Its
    // spacing is 0.03 of the column's width, 9 for 300.
    plan = sideBySidePlan(QSizeF(800, 600), 300, true);
    ASSERT_TRUE(plan.fxRow);
    EXPECT_TRUE(rectNear(plan.fxRow->row.rect, 0, 48, 300, 40));
    EXPECT_NEAR(plan.fxRow->row.spacing, 9, 1e-9);
    EXPECT_FALSE(plan.fxRow->showLevel);
    EXPECT_EQ(plan.fxRow->sizeFactor, 1);
    EXPECT_TRUE(rectNear(plan.patternPanel.frame, 0, 96, 300, 207));
}

// The 12 is space kept above the grid, inside its share: half of 262 is 131, less 12 leaves 119,
// so the minimum of 120 wins. The grid's top is 48 + 207 + 8 + 12 = 275.
TEST(LayoutPartFacePlans, StackedGridSharesWhatIsLeftWithTheTrailingSpace) {
    // 300 x 533 with 4 rows: 533 - 3 x 8 - 40 - 207 = 262 for grid and space; the grid is offered
    // half and keeps its 120 (+12) minimum.
    const auto rows = q27::layout::chooseLayout(QSizeF(300, 533), true, false).patternRows;
    auto plan = stackedPlan(QSizeF(300, 533), rows, false, false);
    EXPECT_TRUE(rectNear(plan.transportStrip.rect, 0, 0, 300, 40));
    EXPECT_TRUE(rectNear(plan.patternPanel.frame, 0, 48, 300, 207));
    EXPECT_TRUE(rectNear(plan.padGrid, 0, 275, 300, 120));
    EXPECT_FALSE(plan.squarePads);

    // Tall: the grid takes half of what is left, under its cap of min(560, w).
    plan = stackedPlan(QSizeF(400, 1000), 8, false, false);
    // 1000 - 24 - 40 - 315 = 621; half of it less 12 is 298.5. At 1600 high the same sum gives
    // 598.5, and the width of 400 caps it.
    EXPECT_TRUE(rectNear(plan.patternPanel.frame, 0, 48, 400, 315));
    EXPECT_TRUE(rectNear(plan.padGrid, 0, 383, 400, 298.5));
    plan = stackedPlan(QSizeF(400, 1600), 8, false, false);
    EXPECT_NEAR(plan.padGrid->height(), 400, 1e-9);

    // The FX row comes between strip and panel, spaced 0.03 w.
    plan = stackedPlan(QSizeF(500, 700), 2, true, false);
    ASSERT_TRUE(plan.fxRow);
    EXPECT_TRUE(rectNear(plan.fxRow->row.rect, 0, 48, 500, 40));
    EXPECT_NEAR(plan.fxRow->row.spacing, 15, 1e-9);
    EXPECT_TRUE(rectNear(plan.patternPanel.frame, 0, 96, 500, 153));
}

// The 4 rows asked for do not count once the panel is expanded: it wants its full 625, and the 844
// between the strip and the trailing space hold it.
TEST(LayoutPartFacePlans, StackedExpandedPanelHidesTheGrid) {
    const auto plan = stackedPlan(QSizeF(400, 900), 4, false, true);
    EXPECT_FALSE(plan.padGrid);
    EXPECT_TRUE(plan.patternPanel.expanded);
    EXPECT_NEAR(plan.patternPanel.frame.height(), 625, 1e-9);
}

TEST(LayoutPartFacePlans, EveryBlockStaysInTheFaceAndAShortPanelsGridScrolls) {
    using namespace q27::layout;
    // Expanded in 400 x 500 the panel would need 625: it takes the 444 between the strip and the
    // trailing space, each 8 away.
    EXPECT_NEAR(stackedPlan(QSizeF(400, 500), 4, false, true).patternPanel.frame.height(), 444, 1e-9);

    // Allows for rounding in the sums, so that edges which merely touch do not count as an
    // overlap.
    constexpr double slack = 1e-6;
    for (double w : {240, 400, 560, 800, 1024, 1920})
        for (double h : {360, 400, 500, 600, 800, 1200}) // a stacked face with FX needs 315
            for (const bool fx : {false, true})
                for (const bool expanded : {false, true}) {
                    SCOPED_TRACE(testing::Message() << w << " x " << h << " fx " << fx << " expanded " << expanded);
                    const QSizeF area(w, h);
                    // Expansion goes to the stacked plan only, so side-by-side sizes give the same
                    // plan for both values.
                    const LayoutChoice choice = chooseLayout(area, true, fx);
                    const PartFacePlan plan = choice.kind == LayoutKind::partSideBySide
                                                  ? sideBySidePlan(area, choice.sideWidth, fx)
                                                  : stackedPlan(area, choice.patternRows, fx, expanded);
                    std::vector<QRectF> blocks{plan.transportStrip.rect, plan.patternPanel.frame};
                    if (plan.fxRow) blocks.push_back(plan.fxRow->row.rect);
                    // The grid is compared as the panel it paints, which square pads can make
                    // smaller than its area. That panel starts from the grid's own corner and has
                    // to be moved to the grid's place first.
                    if (plan.padGrid)
                        blocks.push_back(padGridGeometry(plan.padGrid->size(), plan.squarePads)
                                             .panel.translated(plan.padGrid->topLeft()));
                    const QRectF inside = QRectF(QPointF(0, 0), area).adjusted(-slack, -slack, slack, slack);
                    for (std::size_t i = 0; i < blocks.size(); ++i) {
                        EXPECT_TRUE(inside.contains(blocks[i])) << "block " << i;
                        for (std::size_t j = i + 1; j < blocks.size(); ++j) {
                            const QRectF shared = blocks[i].intersected(blocks[j]);
                            // Two blocks overlap only if they share more than the slack both
                            // across and down; a shared edge has no area.
                            EXPECT_FALSE(shared.width() > slack && shared.height() > slack) << i << " and " << j;
                        }
                    }
                    const PatternPanelBlocks panel = patternPanelBlocks(plan.patternPanel);
                    const QRectF frame = plan.patternPanel.frame.adjusted(-slack, -slack, slack, slack);
                    EXPECT_TRUE(frame.contains(panel.slotRow));
                    // A panel without rows has no grid. Where there is one, it must show at least
                    // one full row, or there would be nothing to scroll by.
                    if (panel.grid) {
                        EXPECT_TRUE(frame.contains(*panel.grid));
                        EXPECT_GE(panel.grid->height() + slack, plan.patternPanel.rowHeight);
                    }
                }
}

// The cap of min(560, w) falls below 120 here, and the minimum wins over it, so the grid may be
// higher than it is wide.
TEST(LayoutPartFacePlans, AStackedFaceNarrowerThanTheGridsMinimumKeepsItAt120) {
    for (double w : {100.0, 0.0}) {
        SCOPED_TRACE(w);
        const auto plan = stackedPlan(QSizeF(w, 600), 2, false, false);
        EXPECT_NEAR(plan.padGrid->height(), 120, 1e-9);
        EXPECT_NEAR(plan.padGrid->width(), w, 1e-9);
    }
}

// Three gaps of 8 and the minimums of 92 and 64 take 180. At 500 wide half of the other 320 is
// 160, more than REC's 115, so it gets its full width. At 400 wide half of 220 is 110, so REC ends
// up narrower than its face.
TEST(LayoutPartFacePlans, StripButtonsKeepTheirMinimumsAndTheReadoutTakesTheRest) {
    // PLAY's face is narrower than 92, REC's ("RECORDING") wider; FX narrower than 64.
    auto items = q27::layout::transportStripItems({QRectF(0, 0, 500, 40), 8}, {70, 115, 50});
    EXPECT_TRUE(rectNear(items[0], 0, 0, 92, 40));
    EXPECT_TRUE(rectNear(items[1], 100, 0, 115, 40));
    EXPECT_TRUE(rectNear(items[2], 223, 0, 64, 40));
    EXPECT_TRUE(rectNear(items[3], 295, 0, 205, 40));

    // Narrower: REC, less flexible than the readout, is offered half of what PLAY and FX left.
    items = q27::layout::transportStripItems({QRectF(0, 0, 400, 40), 8}, {70, 115, 50});
    EXPECT_TRUE(rectNear(items[1], 100, 0, 110, 40));
    EXPECT_TRUE(rectNear(items[3], 290, 0, 110, 40));
}

} // namespace
