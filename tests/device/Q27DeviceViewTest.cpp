// The device view's assembly: the layout it picks for its size and flags, live, and every block
// where that layout's plan puts it (the desk's rects times k), within a pixel of rounding.
#include "Q27AU/device/Q27DeviceView.h"
#include "Q27AU/device/DeviceHeaderView.h"
#include "Q27AU/device/FxKnobRow.h"
#include "Q27AU/device/KitStripView.h"
#include "Q27AU/device/LayoutPadGrid.h"
#include "Q27AU/device/LayoutTransition.h"
#include "Q27AU/device/PadGridView.h"
#include "Q27AU/device/PatternGridView.h"
#include "Q27AU/device/PatternPanelView.h"
#include "Q27AU/device/PatternSlotRow.h"
#include "Q27AU/device/PatternSlotStrip.h"
#include "Q27AU/device/TransportRowView.h"
#include "Q27AU/device/TransportStripView.h"
#include "Q27AU/face/PadView.h"
#include "platform/Animation.h"
#include "tests/device/DeviceScreenFixture.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPaintEvent>
#include <QRegion>
#include <QGraphicsOpacityEffect>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <map>
#include <type_traits>
#include <utility>

namespace q27::test {
namespace {

using layout::LayoutKind;

// Drives a device view through window sizes, faces and flags, and compares the widgets with the
// layout functions' plans. planned() works out the expected rects from the view's own size, flags
// and layout choice, expectPlaced() checks one widget against one rect, and
// expectBlocksWherePlanned() does so for the blocks and a sample of pads. A flag's change reaches
// the layout as a posted event and may start an animated move, so tests call settleLayout() before
// they compare, or deliver the event and set the animation's time by hand. A resize lays out at
// once. The view must be shown first, as visibility is part of the check.
class DeviceViewTest : public DeviceScreenTest {
protected:
    // A member of the derived fixture, so it is built anew for each test and destroyed before the
    // model, backend and defaults that it is given from the base.
    Q27DeviceView view{*model, backend, true, defaults};

    // The plan for the view's size and flags, its rects in the plan's points; none for a block the
    // layout leaves out.
    struct Planned {
        // Turns plan points into view pixels, by an origin and a scale. The rects below stay
        // unscaled until expectPlaced() passes them through it.
        PlanPlacement placement;
        bool squarePads = true;
        std::optional<QRectF> grid, panel, fxRow, header, kitStrip, transportRow, transportStrip;
    };
    // The layout choice is read from the view, so a wrong choice would yield a matching wrong
    // plan: this proves where blocks go, not which layout was picked. Tests check the kind or the
    // row count on their own. It reads no child widget, so it gives the final places even while a
    // move is still running.
    Planned planned() {
        const QRectF area = layout::layoutArea(view.size(), view.screen().partFace());
        const layout::LayoutChoice choice = view.layoutChoice();
        const bool fx = view.screen().partFX(), expanded = view.screen().patternExpanded();
        Planned planned;
        // Holds as it stands for the column and both part layouts: the area's corner, one pixel to
        // a point. The desk replaces corner and scale, the landscape only the scale.
        planned.placement = {area.topLeft(), 1};
        const auto take = [&](const auto& plan) {
            planned.squarePads = plan.squarePads;
            planned.grid = plan.padGrid;
            planned.panel = plan.patternPanel.frame;
            // Must be a compile-time branch, because the two families of plans have different
            // members and the branch not taken would not compile. Blocks that a family lacks stay
            // empty and are then expected to be hidden: header, kit strip and transport row on the
            // part face, the transport strip elsewhere.
            if constexpr (std::is_same_v<std::decay_t<decltype(plan)>, layout::PartFacePlan>) {
                if (plan.fxRow) planned.fxRow = plan.fxRow->row.rect;
                planned.transportStrip = plan.transportStrip.rect;
            } else {
                planned.fxRow = plan.fxRow.row.rect;
                planned.header = plan.header;
                planned.kitStrip = plan.kitStrip;
                planned.transportRow = plan.transportRow.rect;
            }
        };
        switch (choice.kind) {
        case LayoutKind::desk: {
            const auto plan = layout::deskPlan(area.size(), expanded);
            // The scaled desk canvas need not start at the area's corner, so the plan's own origin
            // within the area is added.
            planned.placement = {area.topLeft() + plan.canvasOrigin, plan.scale};
            take(plan);
            break;
        }
        case LayoutKind::landscape: {
            const auto plan = layout::landscapePlan(area.size());
            planned.placement.scale = plan.scale;
            take(plan);
            break;
        }
        case LayoutKind::column:
            take(layout::columnPlan(area.size(), expanded));
            break;
        case LayoutKind::partSideBySide:
            take(layout::sideBySidePlan(area.size(), choice.sideWidth, fx));
            break;
        case LayoutKind::partStacked:
            take(layout::stackedPlan(area.size(), choice.patternRows, fx, expanded));
            break;
        }
        return planned;
    }

    // The widget shown exactly where the plan puts the block (times k), each edge within a pixel;
    // hidden when the plan leaves the block out.
    void expectPlaced(const QWidget& widget, const std::optional<QRectF>& points,
                      const PlanPlacement& placement) {
        // isVisible() is true only when the window is shown too. A failed ASSERT leaves just this
        // helper; the caller goes on to the next block.
        ASSERT_EQ(widget.isVisible(), points.has_value());
        if (!points) return;
        const QRectF expected = placement.pixels(*points);
        // Mapped to the view rather than taken from geometry(), which is relative to the parent:
        // the pads sit inside the pad grid, not directly in the view.
        const QRect seen(widget.mapTo(&view, QPoint(0, 0)), widget.size());
        EXPECT_NEAR(seen.left(), expected.left(), 1);
        EXPECT_NEAR(seen.top(), expected.top(), 1);
        // QRect::right() is left + width - 1, whereas QRectF's right() is left + width, so the
        // edge is summed by hand to match.
        EXPECT_NEAR(seen.left() + seen.width(), expected.right(), 1);
        EXPECT_NEAR(seen.top() + seen.height(), expected.bottom(), 1);
    }

    // Lets a flag's change land and runs the move between layouts it starts to its end.
    void settleLayout() {
        // Delivers only the view's queued calls, without running the event loop, so no timer can
        // advance the move in between.
        QCoreApplication::sendPostedEvents(&view, QEvent::MetaCall);
        QVariantAnimation& animation = view.layoutTransition().animation();
        // Reaching the duration stops a forward animation, which applies the last frame and ends
        // the move. When no move started, the layout is already final.
        if (view.layoutTransition().isRunning()) animation.setCurrentTime(animation.duration());
    }

    // Every block where the plan puts it; the pads where the plan's grid puts their frames.
    void expectBlocksWherePlanned() {
        const Planned plan = planned();
        const std::pair<const char*, std::pair<const QWidget*, std::optional<QRectF>>> blocks[] = {
            {"header", {&view.header(), plan.header}},
            {"kit strip", {&view.kitStrip(), plan.kitStrip}},
            {"FX row", {&view.fxRow(), plan.fxRow}},
            {"transport row", {&view.transportRow(), plan.transportRow}},
            {"transport strip", {&view.transportStrip(), plan.transportStrip}},
            {"pattern panel", {&view.patternPanel(), plan.panel}},
        };
        for (const auto& [name, block] : blocks) {
            SCOPED_TRACE(name);
            expectPlaced(*block.first, block.second, plan.placement);
        }
        ASSERT_EQ(view.padGrid().isVisible(), plan.grid.has_value());
        if (!plan.grid) return;
        const double k = plan.placement.scale;
        // Worked out in plan points at the grid's unscaled size. Each frame is then shifted by the
        // grid's corner and scaled once, with the other blocks' placement, in expectPlaced().
        const auto geometry = layout::padGridGeometry(plan.grid->size(), plan.squarePads);
        for (int pad : {0, 5, 12, 15}) {
            SCOPED_TRACE(testing::Message() << "pad " << pad);
            const QRectF frame = geometry.padFrames[std::size_t(pad)].translated(plan.grid->topLeft());
            expectPlaced(*view.padGrid().padView(pad), frame, plan.placement);
        }
        EXPECT_EQ(view.padGrid().scale(), k);
    }
};

TEST_F(DeviceViewTest, EachLayoutPutsTheBlocksWhereItsPlanSays) {
    view.show();
    const struct {
        QSize window;
        bool partFace, partFX, expanded;
        LayoutKind kind;
    } cases[] = {
        {{560, 1018}, false, false, false, LayoutKind::desk},
        {{560, 1018}, false, false, true, LayoutKind::desk},
        {{1200, 700}, false, false, false, LayoutKind::landscape},
        {{1200, 700}, false, false, true, LayoutKind::landscape},
        {{500, 300}, false, false, false, LayoutKind::landscape}, // scaled down to fit
        {{1000, 600}, true, false, false, LayoutKind::partSideBySide},
        {{1000, 600}, true, true, true, LayoutKind::partSideBySide},
        {{400, 800}, true, false, false, LayoutKind::partStacked},
        {{400, 800}, true, true, false, LayoutKind::partStacked},
        {{400, 800}, true, false, true, LayoutKind::partStacked},
        {{110, 700}, true, false, false, LayoutKind::partStacked}, // narrower than the grid's 120
    };
    // One view runs through the cases in turn, so each layout is also reached from the one before.
    // Where neighbours share a window size the resize changes nothing, and it is settleLayout()
    // that brings the new flags in.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window.width() << " x " << c.window.height() << " part "
                                        << c.partFace << " fx " << c.partFX << " expanded " << c.expanded);
        view.setPartFace(c.partFace);
        view.screen().setPartFX(c.partFX);
        view.screen().setPatternExpanded(c.expanded);
        view.resize(c.window);
        settleLayout();
        EXPECT_EQ(view.layoutChoice().kind, c.kind);
        expectBlocksWherePlanned();
    }
}

TEST_F(DeviceViewTest, ThePreferredSizeIsTheDeskAtOneScale) {
    // 560 x 1018 leaves 532 x 1012 inside the padding: k = 532 / 624.
    view.show();
    view.resize(560, 1018);
    EXPECT_EQ(view.layoutChoice().kind, LayoutKind::desk);
    EXPECT_NEAR(view.placement().scale, 532.0 / 624, 1e-9);
    // (120.88 + 4) x 532 / 624 is about 106.5, and a widget's width is a whole number, hence the
    // tolerance of one pixel.
    EXPECT_NEAR(view.padGrid().padView(0)->width(), (120.88 + 4) * 532 / 624, 1);
    EXPECT_NEAR(view.padGrid().scale(), 532.0 / 624, 1e-9);
}

TEST_F(DeviceViewTest, ResizingAcrossTheThresholdRelaysOutAtOnce) {
    // 700 high leaves 694: the desk up to 1.05 x 694 = 728.7 wide inside the padding of 14 + 14.
    view.show();
    // 756 - 28 = 728 is still within 728.7; one pixel more gives 729 and tips the choice to
    // landscape.
    view.resize(756, 700);
    EXPECT_EQ(view.layoutChoice().kind, LayoutKind::desk);
    const QPoint deskPad = view.padGrid().padView(12)->mapTo(&view, QPoint(0, 0));
    // No events are processed after this, so the checks below pass only if the resize itself moves
    // the blocks.
    view.resize(757, 700);
    EXPECT_EQ(view.layoutChoice().kind, LayoutKind::landscape);
    EXPECT_NE(view.padGrid().padView(12)->mapTo(&view, QPoint(0, 0)), deskPad);
    expectBlocksWherePlanned();
}

TEST_F(DeviceViewTest, FlagsRelayOutOnceTheirChangeHasLanded) {
    view.show();
    view.setPartFace(true);
    // The padding takes 16 pixels each way: 516 - 16 = 500 and 466 - 16 = 450.
    view.resize(516, 466); // the stacked face of 500 x 450: 2 pattern rows without the FX row, 0 with
    EXPECT_EQ(view.layoutChoice().patternRows, 2);
    view.screen().setPartFX(true);
    settleLayout();
    EXPECT_EQ(view.layoutChoice().patternRows, 0);
    EXPECT_TRUE(view.fxRow().isVisible());
    expectBlocksWherePlanned();

    view.setPartFace(false);
    view.resize(560, 1018);
    view.screen().setPatternExpanded(true);
    // Needed before the check below: during the move the grid is still visible while it fades, and
    // it is hidden only at the end.
    settleLayout();
    EXPECT_FALSE(view.padGrid().isVisible()) << "the expanded panel takes the desk's grid";
}

TEST_F(DeviceViewTest, TheBlocksShareTheWindowAndEveryPatternRowScrollsIntoView) {
    view.show();
    for (const QSize window : {QSize(560, 1018), QSize(1400, 800), QSize(1600, 1200), QSize(800, 500)}) {
        SCOPED_TRACE(testing::Message() << window.width() << " x " << window.height());
        view.resize(window);
        QCoreApplication::processEvents();
        const QWidget* blocks[] = {&view.header(),       &view.kitStrip(),     &view.fxRow(),
                                   &view.transportRow(), &view.patternPanel(), &view.padGrid()};
        for (std::size_t i = 0; i < std::size(blocks); ++i) {
            const QRect seen = blocks[i]->geometry();
            EXPECT_TRUE(view.rect().contains(seen)) << "block " << i;
            // Starting at i + 1 compares each pair once and no block with itself. geometry() is
            // relative to the parent, so the comparison relies on the blocks being direct children
            // of the view.
            for (std::size_t j = i + 1; j < std::size(blocks); ++j) {
                // Rounding to whole pixels may make neighbours share a line, never more.
                const QRect shared = seen.intersected(blocks[j]->geometry());
                EXPECT_TRUE(shared.width() <= 1 || shared.height() <= 1) << "blocks " << i << " and " << j;
            }
        }

        // The grid lies inside its panel and opens at row 01; the wheel brings row 16 into view.
        PatternGridView& grid = view.patternPanel().grid();
        EXPECT_TRUE(view.patternPanel().rect().contains(grid.geometry()));
        const double content = 16 * grid.rowHeight();
        // Offset plus visible height equals the height of all sixteen rows, so the grid is
        // scrolled to its very bottom.
        EXPECT_NEAR(grid.scrollOffset() + grid.pointSize().height(), content, 1.5); // a pixel's rounding
        const QPointF at(grid.width() / 2.0, grid.height() / 2.0);
        // An angle delta of 120 is one wheel notch. The cap of sixteen, one for each row, ends the
        // loop even if the offset never reached 0, and the check after it then fails.
        for (int notch = 0; notch < 16 && grid.scrollOffset() > 0; ++notch) {
            QWheelEvent up(at, grid.mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&grid, &up);
        }
        EXPECT_EQ(grid.scrollOffset(), 0);
    }
}

// The move between layouts, stepped: the panel grows while the grid fades and slides to the bottom
// edge, and comes back from it; a resize cuts a move short.
TEST_F(DeviceViewTest, ThePanelsExpansionEasesTheGridOutAndBackIn) {
    view.show();
    view.resize(560, 1018);
    // Taken before the flag changes, as the starting point from which the half-way positions below
    // are reckoned.
    const QRect grid = view.padGrid().geometry(), collapsed = view.patternPanel().geometry();
    view.screen().setPatternExpanded(true);
    QCoreApplication::sendPostedEvents(&view, QEvent::MetaCall);
    LayoutTransition& transition = view.layoutTransition();
    ASSERT_TRUE(transition.isRunning());
    QVariantAnimation& animation = transition.animation();
    EXPECT_EQ(animation.duration(), 260);
    EXPECT_EQ(animation.easingCurve(), easing::easeInOut());
    const double k = view.placement().scale;
    const QRectF expanded = planned().placement.pixels(*planned().panel);
    // Looked up afresh at each use: the effect exists only during a move, and Qt deletes it when
    // it is taken off the widget, so a kept pointer would dangle.
    const auto fade = [&] { return qobject_cast<QGraphicsOpacityEffect*>(view.padGrid().graphicsEffect()); };

    // An ease-in-out is symmetric, so half of the 260 ms is also half of the way, and opacity and
    // positions are plain averages of start and end.
    animation.setCurrentTime(130); // half-way
    ASSERT_TRUE(view.padGrid().isVisible()) << "still on its way out";
    ASSERT_NE(fade(), nullptr);
    EXPECT_DOUBLE_EQ(fade()->opacity(), 0.5);
    EXPECT_NEAR(view.padGrid().y(), (grid.y() + view.height()) / 2.0, 1);
    EXPECT_EQ(view.padGrid().size(), grid.size());
    EXPECT_NEAR(view.patternPanel().y(), (collapsed.y() + expanded.y()) / 2, 1);
    EXPECT_NEAR(view.patternPanel().height(), (collapsed.height() + expanded.height()) / 2, 1.5 * k);
    animation.setCurrentTime(260);
    EXPECT_FALSE(transition.isRunning());
    EXPECT_EQ(fade(), nullptr);
    expectBlocksWherePlanned();

    view.screen().setPatternExpanded(false);
    QCoreApplication::sendPostedEvents(&view, QEvent::MetaCall);
    ASSERT_TRUE(transition.isRunning());
    animation.setCurrentTime(0);
    ASSERT_TRUE(view.padGrid().isVisible());
    EXPECT_EQ(fade()->opacity(), 0);
    EXPECT_EQ(view.padGrid().y(), view.height()) << "it comes from the bottom edge";
    // 65 of 260 ms is t = 0.25, and a quadratic ease-in gives 2 x 0.25 x 0.25 = 0.125.
    animation.setCurrentTime(65); // a quarter of the time: an eighth of the way
    EXPECT_DOUBLE_EQ(fade()->opacity(), 0.125);
    view.resize(560, 1000);
    EXPECT_FALSE(transition.isRunning()) << "a resize lays out at once";
    // An effect left behind by the cut move would keep the grid at an eighth of its opacity.
    EXPECT_EQ(view.padGrid().graphicsEffect(), nullptr);
    expectBlocksWherePlanned();
}

// The panel's inside eases with its frame: the first frame of a move shows the panel as it was
// (its slot chips, strip and rows at their size, the same rows in view), the last one as it will be.
TEST_F(DeviceViewTest, ThePanelsInsideEasesFromHowItWasToHowItWillBe) {
    view.show();
    view.resize(560, 1018);
    const PatternPanelView& panel = view.patternPanel();
    struct Inside {
        QRect slotRow, strip, grid;
        double slotCellHeight, rowHeight, firstRowShown;
    };
    const auto inside = [&] {
        const PatternGridView& grid = panel.grid();
        return Inside{panel.slotRow().geometry(),
                      panel.strip().geometry(),
                      grid.geometry(),
                      panel.slotRow().accessibleControls().front().rect.height(),
                      grid.rowHeight(),
                      grid.scrollOffset() / grid.rowHeight()};
    };
    const auto expectInside = [](const Inside& seen, const Inside& expected) {
        EXPECT_EQ(seen.slotRow, expected.slotRow);
        EXPECT_EQ(seen.strip, expected.strip);
        EXPECT_EQ(seen.grid, expected.grid);
        EXPECT_DOUBLE_EQ(seen.slotCellHeight, expected.slotCellHeight);
        EXPECT_DOUBLE_EQ(seen.rowHeight, expected.rowHeight);
        EXPECT_NEAR(seen.firstRowShown, expected.firstRowShown, 1e-9);
    };
    const Inside collapsed = inside();
    // Twelve of the sixteen rows lie above the visible part, which leaves the last four.
    ASSERT_NEAR(collapsed.firstRowShown, 12, 0.1) << "the four rows at the bottom";
    QVariantAnimation& animation = view.layoutTransition().animation();

    view.screen().setPatternExpanded(true);
    QCoreApplication::sendPostedEvents(&view, QEvent::MetaCall);
    ASSERT_TRUE(view.layoutTransition().isRunning());
    {
        SCOPED_TRACE("expanding, at the start");
        // No time has been set on the animation yet: the start of the move must itself have laid
        // the inside out as it was, or the panel would jump on its first frame.
        expectInside(inside(), collapsed);
    }
    animation.setCurrentTime(130); // half-way along the curve
    const Inside halfway = inside();
    // The bounds are strict, so an inside that snapped straight to its expanded 34 and 32 would
    // fail here.
    EXPECT_GT(halfway.slotCellHeight, 28);
    EXPECT_LT(halfway.slotCellHeight, 34);
    EXPECT_GT(halfway.rowHeight, 27);
    EXPECT_LT(halfway.rowHeight, 32);
    EXPECT_GT(halfway.grid.height(), collapsed.grid.height());
    animation.setCurrentTime(260);
    const Inside expanded = inside();
    EXPECT_DOUBLE_EQ(expanded.slotCellHeight, 34);
    EXPECT_DOUBLE_EQ(expanded.rowHeight, 32);
    EXPECT_NEAR(expanded.firstRowShown, 0, 0.1) << "all sixteen rows";

    view.screen().setPatternExpanded(false);
    QCoreApplication::sendPostedEvents(&view, QEvent::MetaCall);
    ASSERT_TRUE(view.layoutTransition().isRunning());
    {
        SCOPED_TRACE("collapsing, at the start");
        expectInside(inside(), expanded);
    }
    animation.setCurrentTime(260);
    SCOPED_TRACE("collapsed again");
    // Comparing with the very first state shows that the round trip also restores the scroll
    // position, not just the sizes.
    expectInside(inside(), collapsed);
}

TEST_F(DeviceViewTest, ThePartFacesFXRowFadesInAsTheBlocksBelowMakeRoom) {
    view.show();
    view.setPartFace(true);
    view.resize(416, 816); // the stacked face of 400 x 800
    const QRect panel = view.patternPanel().geometry();
    view.screen().toggleFXPanel();
    QCoreApplication::sendPostedEvents(&view, QEvent::MetaCall);
    QVariantAnimation& animation = view.layoutTransition().animation();
    ASSERT_TRUE(view.layoutTransition().isRunning());
    EXPECT_EQ(animation.duration(), 160);
    EXPECT_EQ(animation.easingCurve(), easing::easeOut());
    const QRectF panelAfter = planned().placement.pixels(*planned().panel);
    animation.setCurrentTime(80); // an ease-out is three quarters there at half time
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(view.fxRow().graphicsEffect());
    ASSERT_TRUE(fade && view.fxRow().isVisible());
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.75);
    // With the ease-out at 1 - 0.5 x 0.5 = 0.75, the panel has covered three quarters of its way
    // down, in step with the row's opacity.
    EXPECT_NEAR(view.patternPanel().y(), panel.y() + 0.75 * (panelAfter.y() - panel.y()), 1);
    animation.setCurrentTime(160);
    expectBlocksWherePlanned();
}

TEST_F(DeviceViewTest, ItsSheetsOpenOverItWhileTheirFlagsAreSet) {
    view.show();
    view.screen().setShowExport(true);
    main.runPending();
    // Searched again on each call, because closing may either hide the dialog or delete it; the
    // last check accepts both.
    const auto dialogs = [&] { return view.findChildren<QDialog*>(); };
    ASSERT_EQ(dialogs().size(), 1);
    EXPECT_TRUE(dialogs().front()->isVisible());
    EXPECT_EQ(dialogs().front()->windowModality(), Qt::WindowModal);
    view.screen().setShowExport(false);
    main.runPending();
    EXPECT_TRUE(dialogs().empty() || !dialogs().front()->isVisible());
}

// The regions painted, by widget, of every widget it watches.
class PaintSpy : public QObject {
public:
    std::map<QObject*, QRegion> painted;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Regions add up over several paints until the map is cleared. Returning false lets the
        // event go on to the widget, which still paints itself.
        if (event->type() == QEvent::Paint) painted[watched] += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

TEST_F(DeviceViewTest, AStepRepaintsOnlyTheGridColumnsItMovesBetween) {
    view.resize(560, 1018);
    view.show();
    view.screen().startPattern();
    // Flushes the first full paint and the start of the pattern before the spy is installed, so
    // that only the step's own repaints are counted.
    QCoreApplication::processEvents();
    PaintSpy spy;
    for (QWidget* block : view.findChildren<QWidget*>())
        block->installEventFilter(&spy);

    // The same beat: the status line keeps its text.
    view.screen().followSixteenth(1, view.screen().now(), stepAt120);
    QCoreApplication::processEvents();
    PatternGridView& grid = view.patternPanel().grid();
    ASSERT_TRUE(spy.painted.contains(&grid));
    const QRect region = spy.painted[&grid].boundingRect();
    // The gutter beside the steps is given in points, so it is scaled before it is taken off the
    // pixel width.
    const double column = (grid.width() - PatternGridView::gutter * grid.scale()) / 16; // sixteen steps
    EXPECT_LE(region.width(), 2 * column + 4) << "steps 0 and 1, a pixel over each side";
    for (QWidget* block : std::initializer_list<QWidget*>{&view.header(), &view.kitStrip(), &view.fxRow(),
                                                         &view.transportRow(), &view.padGrid(),
                                                         &view.patternPanel().strip()})
        EXPECT_FALSE(spy.painted.contains(block)) << block->metaObject()->className();

    // Forgets the first step's paints, so the next check can be met only by step 4. Steps 0 to 3
    // share a beat, and step 4 opens the next.
    spy.painted.clear();
    view.screen().followSixteenth(4, view.screen().now(), stepAt120); // the next beat
    QCoreApplication::processEvents();
    EXPECT_TRUE(spy.painted.contains(&view.kitStrip())) << "the status line's position moved";
}

} // namespace
} // namespace q27::test
