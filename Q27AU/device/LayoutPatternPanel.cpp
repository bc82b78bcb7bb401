#include "Q27AU/device/LayoutPatternPanel.h"

#include <algorithm>

namespace q27::layout {
namespace {

constexpr double framePadding = 10;
constexpr double blockSpacing = 5;
constexpr double headerHeight = 18;

double slotRowHeight(bool expanded) {
    return expanded ? 34 : 28;
}
double stripHeight(bool expanded) {
    return expanded ? 26 : 18;
}

} // namespace

PatternPanelPlan patternPanel(bool lockExpansion, bool expanded, int visibleRows,
                              std::optional<double> rowHeight) {
    PatternPanelPlan plan;
    plan.lockExpansion = lockExpansion;
    plan.expanded = expanded;
    plan.gridRows = expanded ? 16 : std::max(visibleRows, 0);
    plan.rowHeight = rowHeight.value_or(expanded ? 32 : 27);
    return plan;
}

double PatternPanelPlan::idealHeight() const {
    double content = headerHeight + blockSpacing + slotRowHeight(expanded);
    if (gridRows > 0) content += 2 * blockSpacing + stripHeight(expanded) + gridRows * rowHeight;
    return content + 2 * framePadding;
}

PatternPanelBlocks patternPanelBlocks(const PatternPanelPlan& plan) {
    const QRectF content = plan.frame.adjusted(framePadding, framePadding, -framePadding, -framePadding);
    double y = content.top();
    const auto next = [&](double height) {
        const QRectF block(content.left(), y, content.width(), height);
        y += height + blockSpacing;
        return block;
    };
    PatternPanelBlocks blocks;
    blocks.header = next(headerHeight);
    blocks.slotRow = next(slotRowHeight(plan.expanded));
    if (plan.gridRows > 0) {
        blocks.strip = next(stripHeight(plan.expanded));
        // A frame lower than the panel's ideal height shortens the grid, which then scrolls.
        blocks.grid = next(std::clamp(content.bottom() - y, 0.0, plan.gridRows * plan.rowHeight));
    }
    return blocks;
}

} // namespace q27::layout
