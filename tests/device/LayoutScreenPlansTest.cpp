#include "Q27AU/device/LayoutScreenPlans.h"
#include "Q27AU/device/LayoutChooser.h"
#include "Q27AU/device/LayoutPadGrid.h"
#include "tests/support/RectExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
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

        // The panel is locked expanded; its frame is as high as 16 rows ask, from the work row's top,
        // but no higher than the work row (800 x 500: 16 rows of 16 would need 369).
        EXPECT_TRUE(plan.patternPanel.lockExpansion);
        EXPECT_TRUE(plan.patternPanel.expanded);
        EXPECT_EQ(plan.patternPanel.gridRows, 16);
        EXPECT_NEAR(plan.patternPanel.frame.height(),
                    std::min(113 + 16 * plan.patternPanel.rowHeight, c.workHeight), 1e-9);
        EXPECT_EQ(plan.scale, 1);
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

TEST(LayoutScreenPlans, ASmallLandscapeIsItsLeastSizeScaledDown) {
    // 500 x 300 is short of both 576 and 394: the height decides, k = 300 / 394, and the layout is
    // that of 656.67 x 394, where every floor holds and the work row ends 8 above the bottom.
    const auto plan = landscapePlan(QSizeF(500, 300));
    EXPECT_NEAR(plan.scale, 300.0 / 394, 1e-12);
    EXPECT_EQ(plan.workRow.height(), 200);
    EXPECT_EQ(plan.padGrid->width(), 200);
    EXPECT_NEAR(plan.patternPanel.frame.width(), 500 / plan.scale - 216, 1e-9);
    EXPECT_EQ(plan.patternPanel.frame.height(), 200);
    EXPECT_EQ(plan.band, 132);
    EXPECT_EQ(plan.gap, 10);
    EXPECT_NEAR(plan.workRow.left(), 0, 1e-9);
    EXPECT_NEAR(plan.workRow.right() * plan.scale, 500, 1e-9);
    EXPECT_NEAR(plan.workRow.bottom(), 386, 1e-9);

    // Only as much as it needs: 1000 x 390 scales by 390 / 394, 560 x 500 by 560 / 576.
    EXPECT_NEAR(landscapePlan(QSizeF(1000, 390)).scale, 390.0 / 394, 1e-12);
    EXPECT_NEAR(landscapePlan(QSizeF(560, 500)).scale, 560.0 / 576, 1e-12);
    EXPECT_EQ(landscapePlan(QSizeF(576, 394)).scale, 1);
}

// The blocks of the layout the chooser picks for a window, in window points: the pad grid as the
// panel it paints, the pattern grid as its block inside the pattern panel.
struct WindowBlocks {
    std::vector<std::pair<const char*, QRectF>> blocks;
    QRectF patternGrid;
    double patternRowHeight = 0;
};

WindowBlocks windowBlocks(QSizeF window, bool expanded) {
    using namespace q27::layout;
    const QRectF area = layoutArea(window, false);
    const auto collect = [&](const ScreenPlan& plan, QPointF origin, double k) {
        const auto toWindow = [&](const QRectF& r) {
            return QRectF(area.topLeft() + origin + r.topLeft() * k, r.size() * k);
        };
        WindowBlocks found;
        found.blocks = {{"header", toWindow(plan.header)},
                        {"kit strip", toWindow(plan.kitStrip)},
                        {"FX row", toWindow(plan.fxRow.row.rect)},
                        {"transport row", toWindow(plan.transportRow.rect)},
                        {"pattern panel", toWindow(plan.patternPanel.frame)}};
        if (plan.padGrid)
            found.blocks.emplace_back(
                "pad grid", toWindow(padGridGeometry(plan.padGrid->size(), plan.squarePads)
                                         .panel.translated(plan.padGrid->topLeft())));
        found.patternGrid = toWindow(patternPanelBlocks(plan.patternPanel).grid.value_or(QRectF()));
        found.patternRowHeight = plan.patternPanel.rowHeight * k;
        return found;
    };
    switch (chooseLayout(area.size(), false, false).kind) {
    case LayoutKind::desk: {
        const DeskPlan plan = deskPlan(area.size(), expanded);
        return collect(plan, plan.canvasOrigin, plan.scale);
    }
    case LayoutKind::landscape: {
        const LandscapePlan plan = landscapePlan(area.size());
        return collect(plan, {}, plan.scale);
    }
    default:
        ADD_FAILURE() << "a window size that compares gets the desk or the landscape";
        return {};
    }
}

TEST(LayoutScreenPlans, NoBlockOverlapsAnotherOrLeavesTheWindow) {
    constexpr double slack = 1e-6;
    std::vector<QSizeF> windows{{560, 1018}, {1400, 800}, {1600, 1200}, {800, 500}};
    for (double w : {100, 240, 400, 560, 640, 800, 1024, 1280, 1366, 1920, 2560, 3840})
        for (double h : {80, 200, 300, 400, 450, 500, 600, 768, 1018, 1200, 1440, 2160})
            windows.emplace_back(w, h);
    for (const QSizeF window : windows)
        for (const bool expanded : {false, true}) {
            SCOPED_TRACE(testing::Message() << window.width() << " x " << window.height()
                                            << (expanded ? " expanded" : ""));
            const WindowBlocks found = windowBlocks(window, expanded);
            const QRectF inside = QRectF(QPointF(0, 0), window).adjusted(-slack, -slack, slack, slack);
            for (std::size_t i = 0; i < found.blocks.size(); ++i) {
                const auto& [name, rect] = found.blocks[i];
                EXPECT_TRUE(inside.contains(rect)) << name << " leaves the window";
                for (std::size_t j = i + 1; j < found.blocks.size(); ++j) {
                    const QRectF shared = rect.intersected(found.blocks[j].second);
                    EXPECT_FALSE(shared.width() > slack && shared.height() > slack)
                        << name << " overlaps " << found.blocks[j].first;
                }
            }
            // The pattern grid stays in its panel and shows a row at least: the rest scroll.
            const QRectF panel = found.blocks[4].second.adjusted(-slack, -slack, slack, slack);
            EXPECT_TRUE(panel.contains(found.patternGrid));
            EXPECT_GE(found.patternGrid.height() + slack, found.patternRowHeight);
        }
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
