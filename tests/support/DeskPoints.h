#pragma once
// Where the face's full-screen layouts put its parts in a window of a given size, in the window's
// pixels: what tests click on a face shown by a real host.
#include "Q27AU/device/LayoutChooser.h"
#include "Q27AU/device/LayoutPadGrid.h"
#include "Q27AU/device/LayoutPatternPanel.h"
#include "Q27AU/device/LayoutScreenPlans.h"
#include "Q27AU/device/PatternGridView.h"
#include "Q27AU/device/PatternPanelHeader.h"
#include "Q27AU/device/Q27DeviceView.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

namespace q27::test {

// A point of a pad's frame (fx, fy across it) where the window's full-screen layout puts it: the
// desk or the landscape layout, scaled by its k.
inline QPoint padPoint(QSize window, int pad, double fx, double fy) {
    const QRectF area = layout::layoutArea(window, false);
    PlanPlacement placement{area.topLeft(), 1};
    std::optional<QRectF> grid;
    if (layout::chooseLayout(area.size(), false, false).kind == layout::LayoutKind::desk) {
        const layout::DeskPlan desk = layout::deskPlan(area.size(), false);
        placement = {area.topLeft() + desk.canvasOrigin, desk.scale};
        grid = desk.padGrid;
    } else {
        const layout::LandscapePlan landscape = layout::landscapePlan(area.size());
        placement.scale = landscape.scale;
        grid = landscape.padGrid;
    }
    const QRectF frame = layout::padGridGeometry(grid->size(), true).padFrames[std::size_t(pad)];
    const QPointF at = grid->topLeft() + frame.topLeft() + QPointF(fx * frame.width(), fy * frame.height());
    return placement.pixels(QRectF(at, QSizeF())).topLeft().toPoint();
}

// The pads (0 to 15) whose frames the window's full-screen layout does not put inside `visible`, in the
// window's pixels.
inline std::vector<int> padsOutside(QSize window, const QRect& visible) {
    std::vector<int> outside;
    for (int pad = 0; pad < 16; ++pad)
        if (!visible.contains(padPoint(window, pad, 0, 0)) || !visible.contains(padPoint(window, pad, 1, 1)))
            outside.push_back(pad);
    return outside;
}

// A point of the desk (in its points) where the window's full-screen desk puts it.
inline QPoint deskPoint(QSize window, const std::function<QPointF(const layout::DeskPlan&)>& pick) {
    const QRectF area = layout::layoutArea(window, false);
    const layout::DeskPlan desk = layout::deskPlan(area.size(), false);
    const PlanPlacement placement{area.topLeft() + desk.canvasOrigin, desk.scale};
    return placement.pixels(QRectF(pick(desk), QSizeF())).topLeft().toPoint();
}

// The pattern panel's PATTERNS button.
inline QPoint patternsPoint(QSize window) {
    return deskPoint(window, [](const layout::DeskPlan& desk) {
        const QRectF header = layout::patternPanelBlocks(desk.patternPanel).header;
        return header.topLeft() + patternHeaderItems(header.width()).patterns.center();
    });
}

// The middle of a cell of the desk's pattern grid: its 4 rows show the bottom four pad rows, so
// row 3 is pad 01's; the cells start after the column of row labels.
inline QPoint gridCellPoint(QSize window, int column, int shownRow) {
    return deskPoint(window, [&](const layout::DeskPlan& desk) {
        const QRectF grid = *layout::patternPanelBlocks(desk.patternPanel).grid;
        const double cellWidth = (grid.width() - PatternGridView::gutter) / 16;
        return QPointF(grid.left() + PatternGridView::gutter + (column + 0.5) * cellWidth,
                       grid.top() + (shownRow + 0.5) * desk.patternPanel.rowHeight);
    });
}

} // namespace q27::test
