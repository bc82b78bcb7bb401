/*
 * Checks the pattern panel's height and the blocks inside it. A plan first tells the height it
 * would like; the caller then sets a frame, and only after that can the blocks be laid out within
 * it.
 */
#include "Q27AU/device/LayoutPatternPanel.h"
#include "tests/support/RectExpect.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using q27::layout::patternPanel;
using q27::test::rectNear;

namespace {

// Without a row height the panel uses its own, 27 collapsed and 32 expanded.
struct IdealCase {
    bool expanded;
    int rows;
    std::optional<double> rowHeight;
    double ideal;
};

// Header, slot row, one gap of 5 and margins of 10 make 71. Any rows add 28 for the strip and its
// gaps, then 27 each: 71 + 28 + 4 x 27 = 207.
TEST(LayoutPatternPanel, IdealHeights) {
    const std::vector<IdealCase> cases{
        {false, 4, std::nullopt, 207}, // the constants the stacked part face counts with
        {false, 2, std::nullopt, 153}, {false, 8, std::nullopt, 315},
        {false, 0, std::nullopt, 71}, // header and slot row only
        {true, 0, std::nullopt, 625}, // expanded always shows 16 rows of 32
        {true, 4, 40.0, 753},         // landscape: 113 + 16 x its row height
        {true, 4, 16.0, 369},
    };
    for (const IdealCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.expanded ? "expanded " : "collapsed ") << c.rows << " rows");
        EXPECT_NEAR(patternPanel(false, c.expanded, c.rows, c.rowHeight).idealHeight(), c.ideal, 1e-9);
    }
}

TEST(LayoutPatternPanel, BlocksInsideTheFrame) {
    auto plan = patternPanel(false, false, 4);
    plan.frame = QRectF(32, 370.5, 560, 207);
    auto blocks = q27::layout::patternPanelBlocks(plan);
    // Blocks are placed from the frame's corner, 10 in and 5 apart: 380.5 + 18 + 5 = 403.5.
    EXPECT_TRUE(rectNear(blocks.header, 42, 380.5, 540, 18));
    EXPECT_TRUE(rectNear(blocks.slotRow, 42, 403.5, 540, 28));
    EXPECT_TRUE(rectNear(blocks.strip, 42, 436.5, 540, 18));
    EXPECT_TRUE(rectNear(blocks.grid, 42, 459.5, 540, 108)); // ends 10 above the frame's bottom

    plan = patternPanel(false, true, 4);
    plan.frame = QRectF(0, 0, 300, plan.idealHeight());
    blocks = q27::layout::patternPanelBlocks(plan);
    // Expanded, the slot row and the strip grow to 34 and 26, which makes up the 113 beside the
    // rows.
    EXPECT_TRUE(rectNear(blocks.slotRow, 10, 33, 280, 34));
    EXPECT_TRUE(rectNear(blocks.strip, 10, 72, 280, 26));
    EXPECT_TRUE(rectNear(blocks.grid, 10, 103, 280, 512));

    plan = patternPanel(false, false, 0);
    plan.frame = QRectF(0, 0, 300, plan.idealHeight());
    blocks = q27::layout::patternPanelBlocks(plan);
    // The strip goes together with the grid.
    EXPECT_FALSE(blocks.strip);
    EXPECT_FALSE(blocks.grid);
}

} // namespace
