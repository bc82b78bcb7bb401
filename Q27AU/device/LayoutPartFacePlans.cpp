/*
 * Plans the compact part face in its two forms, side by side and stacked. Both set up the pattern
 * panel first and then pass the plan to layColumn(), which places strip, FX row and panel from the
 * top; the callers add the pad grid. transportStripItems() later divides the strip's rectangle
 * among its items.
 */
#include "Q27AU/device/LayoutPartFacePlans.h"

#include "Q27AU/device/StackLayout.h"

#include <algorithm>
#include <vector>

namespace q27::layout {
namespace {

constexpr double stripHeight = 40;
constexpr double stripSpacing = 8;
constexpr double fxRowHeight = 40;
constexpr double faceSpacing = 8;

// Lays strip, FX row and panel, then `more`, down a column `width` wide and `height` high, places
// the first three in the plan and returns every child's span.
std::vector<StackSpan> layColumn(PartFacePlan& plan, double width, double height, bool partFX,
                                 const std::vector<StackChild>& more) {
    std::vector<StackChild> children{StackChild::fixed(stripHeight)};
    if (partFX) children.push_back(StackChild::fixed(fxRowHeight));
    // The panel takes its ideal height where the column has it; else what the others leave at their
    // least, and its grid scrolls.
    double left = height - faceSpacing * double(children.size() + more.size());
    for (const StackChild& child : children)
        left -= child.minimum;
    for (const StackChild& child : more)
        left -= child.minimum;
    // The panel's rows and expansion must already be set in the plan, as its ideal height is read
    // here. The outer max stops a column that is too short from giving a negative height.
    children.push_back(StackChild::fixed(std::max(0.0, std::min(plan.patternPanel.idealHeight(), left))));
    children.insert(children.end(), more.begin(), more.end());
    auto spans = stack(height, children, faceSpacing);

    // next() hands out the spans in the order the children were added, so the calls below must
    // keep that order and test partFX the same way.
    std::size_t index = 0;
    const auto next = [&] {
        const StackSpan& span = spans[index++];
        return QRectF(0, span.start, width, span.length);
    };
    plan.transportStrip = {next(), stripSpacing};
    if (partFX) plan.fxRow = FxRowPlan{{next(), 0.03 * width}, 1, false};
    plan.patternPanel.frame = next();
    return spans;
}

} // namespace

PartFacePlan sideBySidePlan(QSizeF area, double sideWidth, bool partFX) {
    constexpr double columnSpacing = 10;
    PartFacePlan plan;
    plan.squarePads = true;
    plan.patternPanel = patternPanel(false, false, 4);
    // The trailing flexible child takes up the height the panel leaves. The returned spans are not
    // needed, since the grid stands in its own column.
    layColumn(plan, sideWidth, area.height(), partFX, {StackChild::flexible()});

    const double gridLeft = sideWidth + columnSpacing;
    plan.padGrid = QRectF(gridLeft, 0, std::max(0.0, area.width() - gridLeft), area.height());
    return plan;
}

PartFacePlan stackedPlan(QSizeF area, int patternRows, bool partFX, bool patternExpanded) {
    constexpr double gridTopPadding = 12;
    constexpr double gridMinimum = 120;
    const double w = area.width();

    PartFacePlan plan;
    plan.patternPanel = patternPanel(false, patternExpanded, patternRows);
    std::vector<StackChild> more;
    if (!patternExpanded) {
        // The floor keeps the maximum from falling below the minimum on a narrow face. At w = 400
        // the child ranges from 132 to 412; at w = 100 it is 132 both ways.
        const double gridMaximum = std::max(std::min(560.0, w), gridMinimum);
        more.push_back(StackChild::flexible(gridMinimum + gridTopPadding, gridMaximum + gridTopPadding));
    }
    more.push_back(StackChild::flexible());
    const auto spans = layColumn(plan, w, area.height(), partFX, more);

    if (!patternExpanded) {
        // Counted from the end, where the grid comes just before the trailing space, so the index
        // holds with or without the FX row.
        const StackSpan& grid = spans[spans.size() - 2];
        // The child's span includes the 12 points above the grid, which are taken off again here.
        plan.padGrid = QRectF(0, grid.start + gridTopPadding, w, grid.length - gridTopPadding);
    }
    return plan;
}

std::array<QRectF, 4> transportStripItems(const RowPlan& strip, const std::array<double, 3>& faceWidths) {
    const std::array<StackChild, 4> items{StackChild::ideal(faceWidths[0], 92),
                                          StackChild::ideal(faceWidths[1], 92),
                                          StackChild::ideal(faceWidths[2], 64), StackChild::flexible()};
    std::array<QRectF, 4> rects;
    // The array has room for four, so rowItems() must not give more rectangles than there are
    // items.
    std::ranges::copy(rowItems(strip.rect, items, strip.spacing), rects.begin());
    return rects;
}

} // namespace q27::layout
