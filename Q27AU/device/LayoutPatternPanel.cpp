/*
 * Works out the pattern panel's height and the blocks inside its frame. patternPanel() fixes rows
 * and row height, a layout asks idealHeight() and sets the frame, and only then can
 * patternPanelBlocks() divide it. Both methods add up the same heights and spacings, so a change
 * in one must be made in the other.
 */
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

// Position and size ease separately, so progress 0 gives `from` and 1 gives `to`; a width going
// from 100 to 200 is 125 at 0.25.
QRectF rectBetween(const QRectF& from, const QRectF& to, double progress) {
    return {between(from.left(), to.left(), progress), between(from.top(), to.top(), progress),
            between(from.width(), to.width(), progress), between(from.height(), to.height(), progress)};
}

std::optional<QRectF> blockBetween(const std::optional<QRectF>& from, const std::optional<QRectF>& to,
                                   double progress) {
    if (!from && !to) return std::nullopt;
    const QRectF start = from.value_or(QRectF(to->topLeft(), QSizeF(to->width(), 0)));
    const QRectF end = to.value_or(QRectF(from->topLeft(), QSizeF(from->width(), 0)));
    return rectBetween(start, end, progress);
}

} // namespace

PatternPanelPlan patternPanel(bool lockExpansion, bool expanded, int visibleRows,
                              std::optional<double> rowHeight) {
    PatternPanelPlan plan;
    plan.lockExpansion = lockExpansion;
    plan.expanded = expanded;
    // Expanded, the caller's row count is ignored. A negative count becomes 0, which drops both
    // strip and grid.
    plan.gridRows = expanded ? 16 : std::max(visibleRows, 0);
    // A row height passed in wins in either state.
    plan.rowHeight = rowHeight.value_or(expanded ? 32 : 27);
    return plan;
}

double PatternPanelPlan::idealHeight() const {
    double content = headerHeight + blockSpacing + slotRowHeight(expanded);
    // Two spacings, one above the strip and one above the grid. Collapsed with 4 rows: 51 + 10 +
    // 18 + 108 = 187, and the padding makes it 207.
    if (gridRows > 0) content += 2 * blockSpacing + stripHeight(expanded) + gridRows * rowHeight;
    return content + 2 * framePadding;
}

PatternPanelBlocks patternPanelBlocks(const PatternPanelPlan& plan) {
    const QRectF content = plan.frame.adjusted(framePadding, framePadding, -framePadding, -framePadding);
    double y = content.top();
    // Each call moves y past the block and its spacing, so the blocks must be asked for from top
    // to bottom.
    const auto next = [&](double height) {
        const QRectF block(content.left(), y, content.width(), height);
        y += height + blockSpacing;
        return block;
    };
    PatternPanelBlocks blocks;
    blocks.header = next(headerHeight);
    blocks.slotRow = next(slotRowHeight(plan.expanded));
    // The grid's height depends on y after the strip is placed. In a collapsed frame 180 high the
    // content is 160 and the blocks above use 79, so four rows of 27 get 81 instead of 108.
    if (plan.gridRows > 0) {
        blocks.strip = next(stripHeight(plan.expanded));
        // A frame lower than the panel's ideal height shortens the grid, which then scrolls.
        blocks.grid = next(std::clamp(content.bottom() - y, 0.0, plan.gridRows * plan.rowHeight));
    }
    return blocks;
}

PatternPanelBlocks patternPanelBlocksBetween(const PatternPanelPlan& from, const PatternPanelPlan& to,
                                             double progress) {
    // Each plan is laid out in full in its own frame and the results are eased, so both frames
    // must be set beforehand.
    const PatternPanelBlocks start = patternPanelBlocks(from), end = patternPanelBlocks(to);
    return {rectBetween(start.header, end.header, progress),
            rectBetween(start.slotRow, end.slotRow, progress), blockBetween(start.strip, end.strip, progress),
            blockBetween(start.grid, end.grid, progress)};
}

} // namespace q27::layout
