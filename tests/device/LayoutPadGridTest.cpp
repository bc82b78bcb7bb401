/*
 * Checks the geometry of the 4 x 4 pad grid: the painted panel, the frames of the pads and the
 * screws, all worked out from the size of an area. Inset and gap are fractions of the area's
 * smaller side, and what they leave is split into four pad views each way. The cell is the face
 * inside such a view, 4 smaller than its frame. Frames count from the top left, four to a row.
 */
#include "Q27AU/device/LayoutPadGrid.h"
#include "tests/support/RectExpect.h"

#include <gtest/gtest.h>

using q27::layout::padGridGeometry;
using q27::test::rectNear;

namespace {

TEST(LayoutPadGrid, TheDeskGridsPanelFillsItsArea) {
    // m = 560: inset 13.44, gap 11.2, pad view 124.88 (a face of 120.88 and its margin of 4); the
    // panel is the area, never past it.
    const auto grid = padGridGeometry(QSizeF(560, 560), true);
    EXPECT_NEAR(grid.cell.width(), 120.88, 1e-9);
    EXPECT_NEAR(grid.cell.height(), 120.88, 1e-9);
    EXPECT_TRUE(rectNear(grid.panel, 0, 0, 560, 560));
    // The inset is 0.024 x 560 and the gap 0.02 x 560. The second frame starts at 13.44 + 124.88 +
    // 11.2 = 149.52, and the last ends at 546.56, one inset short of 560.
    EXPECT_TRUE(rectNear(grid.padFrames[0], 13.44, 13.44, 124.88, 124.88));
    EXPECT_TRUE(rectNear(grid.padFrames[1], 149.52, 13.44, 124.88, 124.88));
    EXPECT_TRUE(rectNear(grid.padFrames[4], 13.44, 149.52, 124.88, 124.88));
    EXPECT_TRUE(rectNear(grid.padFrames[15], 421.68, 421.68, 124.88, 124.88));
    // The screws keep a fixed 11 from the panel's edges, whatever its size.
    EXPECT_NEAR(grid.screws[0].x(), 11, 1e-9);
    EXPECT_NEAR(grid.screws[0].y(), 11, 1e-9);
    EXPECT_NEAR(grid.screws[1].x(), 549, 1e-9);
    EXPECT_NEAR(grid.screws[3].y(), 549, 1e-9);
}

TEST(LayoutPadGrid, SquarePadsTakeTheSmallerSideAndSitAtTheBottom) {
    // m = 400: inset 9.6, gap 8; faces would be 185.2 x 85.2.
    const auto square = padGridGeometry(QSizeF(800, 400), true);
    EXPECT_NEAR(square.cell.width(), 85.2, 1e-9);
    EXPECT_NEAR(square.cell.height(), 85.2, 1e-9);
    EXPECT_TRUE(rectNear(square.panel, 200, 0, 400, 400));

    // Inset and gap still come from the smaller side, 400, so the width for the faces is 800 -
    // 43.2 and only the faces stretch.
    const auto filling = padGridGeometry(QSizeF(800, 400), false);
    EXPECT_NEAR(filling.cell.width(), 185.2, 1e-9);
    EXPECT_NEAR(filling.cell.height(), 85.2, 1e-9);
    EXPECT_TRUE(rectNear(filling.panel, 0, 0, 800, 400));

    // The spare 200 of height goes above the panel, not half above and half below.
    const auto tall = padGridGeometry(QSizeF(300, 500), true);
    EXPECT_TRUE(rectNear(tall.panel, 0, 200, 300, 300));
}

TEST(LayoutPadGrid, AnAreaWithoutRoomHasEmptyCells) {
    for (const QSizeF area : {QSizeF(0, 0), QSizeF(0, 300), QSizeF(-20, 100)}) {
        SCOPED_TRACE(testing::Message() << area.width() << " x " << area.height());
        const auto grid = padGridGeometry(area, true);
        EXPECT_GE(grid.cell.width(), 0);
        EXPECT_GE(grid.cell.height(), 0);
        // Four faces of width 0 still keep their margins of 4, so the panel is 16 wide even where
        // the area is not.
        EXPECT_GE(grid.panel.width(), 16);
    }
}

// 43.2 is two insets and three gaps of a 400 side: 2 x 9.6 + 3 x 8. With a width of 0 both vanish,
// so a height of 300 gives 300 / 4 - 4 = 71. A negative side counts as 0 for them, and no face
// goes below 0.
TEST(LayoutPadGrid, CellsInsetAndScrews) {
    const struct {
        double w, h;
        bool square;
        double faceW, faceH;
    } cases[] = {
        {560, 560, true, 120.88, 120.88},
        {560, 560, false, 120.88, 120.88},
        {560, 400, false, (560 - 43.2) / 4 - 4, (400 - 43.2) / 4 - 4},
        {560, 400, true, (400 - 43.2) / 4 - 4, (400 - 43.2) / 4 - 4},
        {0, 300, false, 0, 71},
        {-10, 50, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const auto g = padGridGeometry(QSizeF(c.w, c.h), c.square);
        EXPECT_NEAR(g.cell.width(), c.faceW, 1e-9);
        EXPECT_NEAR(g.cell.height(), c.faceH, 1e-9);
        EXPECT_NEAR(g.panel.bottom(), c.h, 1e-9) << "the content sits at the bottom";
        // This holds for the width of -10 as well: the panel, 16 wide, is centred on -5 and hangs
        // over both sides.
        EXPECT_NEAR(g.panel.center().x(), c.w / 2, 1e-9);
        EXPECT_NEAR(g.screws[0].x() - g.panel.left(), 11, 1e-9);
        EXPECT_NEAR(g.panel.bottom() - g.screws[3].y(), 11, 1e-9);
        EXPECT_NEAR(g.padFrames[5].left() - g.padFrames[4].right(), 0.02 * std::max(0.0, std::min(c.w, c.h)),
                    1e-9);
    }
    const auto g = padGridGeometry(QSizeF(560, 560), true);
    EXPECT_NEAR(g.padFrames[0].left() - g.panel.left(), 0.024 * 560, 1e-9);
    EXPECT_NEAR(g.padFrames[12].top() - g.padFrames[0].top(), 3 * (124.88 + 11.2),
                1e-9); // pad 12: bottom-left
}

} // namespace
