#include "Q27AU/device/LayoutScreenPlans.h"
#include "tests/views/RectExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using q27::layout::deskPlan;
using q27::layout::landscapePlan;
using q27::test::rectNear;

namespace {

TEST(LayoutScreenPlans, TheCollapsedDeskOverflowsItsCanvasAndSitsCentredOnIt) {
    // 52 + 34 + 22 + 124 + 18 + 60 + 18 + 44 + 18 + 207 + 18 + 0 + 18 + 560 + 26 = 1219 on a canvas of
    // 1180: the header moves up from 52 to 32.5 and the pad grid ends at 1173.5.
    const auto desk = deskPlan(QSizeF(532, 1012), false);
    EXPECT_TRUE(rectNear(desk.header, 32, 32.5, 560, 34));
    EXPECT_TRUE(rectNear(desk.kitStrip, 32, 88.5, 560, 124));
    EXPECT_TRUE(rectNear(desk.fxRow.row.rect, 32, 230.5, 560, 60));
    EXPECT_TRUE(rectNear(desk.transportRow.rect, 32, 308.5, 560, 44));
    EXPECT_TRUE(rectNear(desk.patternPanel.frame, 32, 370.5, 560, 207));
    EXPECT_TRUE(rectNear(desk.padGrid, 32, 613.5, 560, 560));
    EXPECT_TRUE(desk.squarePads);
    EXPECT_EQ(desk.headerReferenceWidth, 560);
    EXPECT_NEAR(desk.fxRow.row.spacing, 16.8, 1e-9);
    EXPECT_EQ(desk.fxRow.sizeFactor, 1.2);
    EXPECT_TRUE(desk.fxRow.showLevel);
    EXPECT_NEAR(desk.transportRow.spacing, 11.2, 1e-9);
    EXPECT_FALSE(desk.patternPanel.lockExpansion);
    EXPECT_FALSE(desk.patternPanel.expanded);
    EXPECT_EQ(desk.patternPanel.gridRows, 4);
    EXPECT_EQ(desk.patternPanel.rowHeight, 27);
}

TEST(LayoutScreenPlans, TheExpandedDeskDropsThePadGridAndFillsItsCanvas) {
    const auto desk = deskPlan(QSizeF(532, 1012), true);
    EXPECT_TRUE(rectNear(desk.header, 32, 52, 560, 34));
    EXPECT_TRUE(rectNear(desk.patternPanel.frame, 32, 390, 560, 625));
    EXPECT_FALSE(desk.padGrid);
    EXPECT_TRUE(desk.patternPanel.expanded);
    EXPECT_EQ(desk.patternPanel.gridRows, 16);
    EXPECT_EQ(desk.patternPanel.rowHeight, 32);
}

TEST(LayoutScreenPlans, TheDeskCanvasIsScaledAsOneAndCentred) {
    const auto desk = deskPlan(QSizeF(532, 1012), false);
    EXPECT_NEAR(desk.scale, 532.0 / 624, 1e-12); // ≈ 0.8526
    const QRectF canvas = desk.toArea(QRectF(0, 0, 624, 1180));
    EXPECT_TRUE(rectNear(canvas, 0, (1012 - 1180 * 532.0 / 624) / 2, 532, 1006.03, 0.01));
    EXPECT_TRUE(rectNear(desk.toArea(desk.header), 32 * desk.scale, canvas.top() + 32.5 * desk.scale,
                         560 * desk.scale, 34 * desk.scale));

    // A wide area is limited by its height and centred across.
    const auto wide = deskPlan(QSizeF(1000, 590), false);
    EXPECT_DOUBLE_EQ(wide.scale, 0.5);
    EXPECT_TRUE(rectNear(wide.toArea(QRectF(0, 0, 624, 1180)), 344, 0, 312, 590));
}

TEST(LayoutScreenPlans, DeskTransportButtonsShareTheRowBesideFamilySync) {
    const auto items = q27::layout::transportRowItems(deskPlan(QSizeF(532, 1012), false).transportRow);
    // (560 - 40 - 4 x 11.2) / 4 = 118.8 each.
    const std::vector<double> lefts{32, 162, 292, 422, 552};
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(rectNear(items[i], lefts[i], 308.5, i == 4 ? 40 : 118.8, 44));
    }
}

struct LandscapeCase {
    double w, h;
    double gap, band, workHeight, rowHeight, gridSide, panelWidth, kitStripWidth, controlsWidth;
};

TEST(LayoutScreenPlans, LandscapeNumbers) {
    const std::vector<LandscapeCase> cases{
        {1920, 1080, 19.44, 210, 789.12, 40, 789.12, 1114.88, 806.4, 1097.6},
        {1180, 820, 14.76, 164, 584.48, 28.53, 584.48, 579.52, 495.6, 668.4},
        {800, 500, 10, 132, 306, 16, 306, 478, 336, 448},
    };
    for (const LandscapeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const auto plan = landscapePlan(QSizeF(c.w, c.h));
        EXPECT_NEAR(plan.gap, c.gap, 1e-9);
        EXPECT_NEAR(plan.band, c.band, 1e-9);
        EXPECT_NEAR(plan.workRow.height(), c.workHeight, 1e-9);
        EXPECT_NEAR(plan.patternPanel.rowHeight, c.rowHeight, 0.005);
        EXPECT_NEAR(plan.padGrid->width(), c.gridSide, 1e-9);
        EXPECT_NEAR(plan.padGrid->height(), c.gridSide, 1e-9);
        EXPECT_NEAR(plan.patternPanel.frame.width(), c.panelWidth, 1e-9);
        EXPECT_NEAR(plan.kitStrip.width(), c.kitStripWidth, 1e-9);
        EXPECT_NEAR(plan.fxRow.row.rect.width(), c.controlsWidth, 1e-9);

        // Header, band and work row run down from the top, gap apart; the work row's two slots
        // and the band's two halves fill the width 16 apart.
        EXPECT_TRUE(rectNear(plan.header, 78, 0, c.w - 78, 34));
        EXPECT_EQ(plan.headerReferenceWidth, c.w);
        EXPECT_NEAR(plan.kitStrip.top(), 34 + c.gap, 1e-9);
        EXPECT_NEAR(plan.kitStrip.height(), c.band, 1e-9);
        EXPECT_NEAR(plan.fxRow.row.rect.left(), c.kitStripWidth + 16, 1e-9);
        EXPECT_NEAR(plan.workRow.top(), 34 + 2 * c.gap + c.band, 1e-9);
        EXPECT_NEAR(plan.padGrid->left(), c.panelWidth + 16, 1e-9);
        EXPECT_NEAR(plan.padGrid->top(), plan.workRow.top(), 1e-9);
        EXPECT_TRUE(plan.squarePads);

        // The panel is locked expanded; its frame is as high as 16 rows ask, from the work row's top.
        EXPECT_TRUE(plan.patternPanel.lockExpansion);
        EXPECT_TRUE(plan.patternPanel.expanded);
        EXPECT_EQ(plan.patternPanel.gridRows, 16);
        EXPECT_NEAR(plan.patternPanel.frame.height(), 113 + 16 * plan.patternPanel.rowHeight, 1e-9);
        EXPECT_NEAR(plan.patternPanel.frame.top(), plan.workRow.top(), 1e-9);

        // The knob band's right half: the FX row 0.52 band high, the transport row below it,
        // 0.6 gap apart, both spaced by fractions of the half's width.
        EXPECT_NEAR(plan.fxRow.row.rect.height(), 0.52 * c.band, 1e-9);
        EXPECT_NEAR(plan.transportRow.rect.top(), plan.fxRow.row.rect.bottom() + 0.6 * c.gap, 1e-9);
        EXPECT_NEAR(plan.transportRow.rect.bottom(), plan.kitStrip.bottom(), 1e-9);
        EXPECT_NEAR(plan.fxRow.row.spacing, 0.03 * c.controlsWidth, 1e-9);
        EXPECT_NEAR(plan.transportRow.spacing, 0.02 * c.controlsWidth, 1e-9);
    }
}

TEST(LayoutScreenPlans, ASmallLandscapeKeepsItsFloorsAndSpillsOut) {
    const auto plan = landscapePlan(QSizeF(500, 300));
    EXPECT_EQ(plan.workRow.height(), 200);
    EXPECT_EQ(plan.padGrid->width(), 200);
    EXPECT_EQ(plan.patternPanel.frame.width(), 300);
    EXPECT_EQ(plan.band, 132);
    EXPECT_EQ(plan.gap, 10);
    // 300 + 16 + 200 across 500: centred, 8 past each side; and past the bottom.
    EXPECT_EQ(plan.workRow.left(), -8);
    EXPECT_EQ(plan.workRow.bottom(), 34 + 132 + 20 + 200);
}

TEST(LayoutScreenPlans, TheColumnStacksItsRegionsFromTheTop) {
    // Only sizes that do not compare reach the column; its geometry still holds for ordinary ones.
    const auto plan = q27::layout::columnPlan(QSizeF(600, 1000), false);
    EXPECT_EQ(plan.headerReferenceWidth, 560);
    EXPECT_TRUE(rectNear(plan.header, 20, 0, 560, 34));
    EXPECT_TRUE(rectNear(plan.kitStrip, 20, 42, 560, 110));
    EXPECT_TRUE(rectNear(plan.fxRow.row.rect, 20, 160, 560, 62));
    EXPECT_TRUE(rectNear(plan.transportRow.rect, 20, 230, 560, 50));
    EXPECT_TRUE(rectNear(plan.patternPanel.frame, 20, 288, 560, 207));
    EXPECT_TRUE(rectNear(plan.padGrid, 20, 503, 560, 497)); // what is left, under its cap of 550
    EXPECT_FALSE(plan.squarePads);
    EXPECT_NEAR(plan.fxRow.row.spacing, 16.8, 1e-9);
    EXPECT_NEAR(plan.transportRow.spacing, 11.2, 1e-9);

    const auto tall = q27::layout::columnPlan(QSizeF(400, 2000), false);
    EXPECT_EQ(tall.headerReferenceWidth, 400);
    EXPECT_NEAR(tall.padGrid->height(), 400, 1e-9); // capped at min(0.55 h, c)

    // What the chooser sends it: a size that does not compare gives every region its least.
    const auto unmeasured = q27::layout::columnPlan(QSizeF(NAN, NAN), false);
    EXPECT_EQ(unmeasured.header.height(), 34);
    EXPECT_EQ(unmeasured.patternPanel.frame.height(), 207);
    EXPECT_EQ(unmeasured.padGrid->height(), 0);

    const auto expanded = q27::layout::columnPlan(QSizeF(600, 1000), true);
    EXPECT_FALSE(expanded.padGrid);
    EXPECT_NEAR(expanded.patternPanel.frame.height(), 625, 1e-9);
}

} // namespace
