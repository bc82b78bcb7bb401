/*
 * Plans the full screen in three forms: a fixed canvas scaled to the area, a landscape arrangement
 * and a single column. Each lists its blocks as stack children, has stack() turn them into spans,
 * and reads the spans back by index, so the order of the children and the indices must change
 * together. The pattern panel is set up before the stack wherever its ideal height is one of the
 * children. transportRowItems() divides a finished transport row.
 */
#include "Q27AU/device/LayoutScreenPlans.h"

#include "Q27AU/device/StackLayout.h"

#include <algorithm>
#include <vector>

namespace q27::layout {
namespace {

constexpr double headerHeight = 34;
constexpr double deskContentWidth = 560;

FxRowPlan fxRowWithLevel(QRectF rect, double spacing, double sizeFactor) {
    return {{rect, spacing}, sizeFactor, true};
}

} // namespace

// The desk plan's rectangles are in canvas points; this scales them and then moves them to the
// canvas's place in the area.
QRectF DeskPlan::toArea(const QRectF& canvasRect) const {
    return {canvasOrigin + canvasRect.topLeft() * scale, canvasRect.size() * scale};
}

DeskPlan deskPlan(QSizeF area, bool patternExpanded) {
    constexpr double topPadding = 52;
    constexpr double bodyTop = 22;
    constexpr double bodyBottom = 26;
    constexpr double bodySpacing = 18;
    constexpr double kitStripHeight = 124;
    constexpr double fxRowHeight = 60;
    constexpr double transportHeight = 44;
    constexpr double padGridHeight = 560;

    DeskPlan plan;
    // The smaller ratio lets the whole canvas fit; the origin below then centres it in the
    // direction with space to spare.
    plan.scale = std::min(area.width() / DeskPlan::canvasWidth, area.height() / DeskPlan::canvasHeight);
    plan.canvasOrigin = QPointF((area.width() - DeskPlan::canvasWidth * plan.scale) / 2,
                                (area.height() - DeskPlan::canvasHeight * plan.scale) / 2);
    plan.headerReferenceWidth = deskContentWidth;
    plan.patternPanel = patternPanel(false, patternExpanded, 4);

    // The body's column: its flexible space sits between the panel and the pad grid, with the
    // column's spacing on both sides of it.
    std::vector<StackChild> body{StackChild::fixed(kitStripHeight), StackChild::fixed(fxRowHeight),
                                 StackChild::fixed(transportHeight),
                                 StackChild::fixed(plan.patternPanel.idealHeight()), StackChild::flexible()};
    // The pad grid goes last, so leaving it out does not shift the indices of the others; index 5
    // exists only while the panel is collapsed.
    if (!patternExpanded) body.push_back(StackChild::fixed(padGridHeight));
    // Collapsed, the fixed blocks and five spacings need 124 + 60 + 44 + 207 + 560 + 90 = 1085
    // before the flexible space gets anything.
    const double bodyOffered = DeskPlan::canvasHeight - topPadding - headerHeight - bodyTop - bodyBottom;
    const auto spans = stack(bodyOffered, body, bodySpacing, StackAlignment::start);

    // The whole column is centred on the canvas, so an overflow takes from the top padding.
    const double contentHeight = topPadding + headerHeight + bodyTop + stackLength(spans) + bodyBottom;
    // A column exactly as high as the canvas puts the header at 52; one that is 20 higher moves it
    // up to 42, and the other 10 run over at the bottom.
    const double top = (DeskPlan::canvasHeight - contentHeight) / 2 + topPadding;
    const double left = (DeskPlan::canvasWidth - deskContentWidth) / 2;
    const double bodyStart = top + headerHeight + bodyTop;
    // The spans count from the body's own top, hence the added bodyStart.
    const auto block = [&](std::size_t index) {
        return QRectF(left, bodyStart + spans[index].start, deskContentWidth, spans[index].length);
    };

    plan.header = QRectF(left, top, deskContentWidth, headerHeight);
    plan.kitStrip = block(0);
    plan.fxRow = fxRowWithLevel(block(1), 0.03 * deskContentWidth, 1.2);
    plan.transportRow = {block(2), 0.02 * deskContentWidth};
    plan.patternPanel.frame = block(3);
    if (!patternExpanded) plan.padGrid = block(5);
    return plan;
}

LandscapePlan landscapePlan(QSizeF area) {
    constexpr double headerLeadingPadding = 78;
    constexpr double rowSpacing = 16;

    LandscapePlan plan;
    // Below its least size the layout of that size is drawn scaled down, so the floors never push a
    // block out of the area.
    plan.scale = std::min({1.0, area.width() / LandscapePlan::leastWidth,
                           area.height() / LandscapePlan::leastHeight});
    // Written as a negation so that NaN is caught as well as 0 and less; the divisions below need
    // a positive scale.
    if (!(plan.scale > 0)) plan.scale = 1; // an area of no size: nothing to fit
    // From here on all lengths are in the points of the unscaled layout, and have to be multiplied
    // by plan.scale to give area points.
    const double w = area.width() / plan.scale;
    const double h = area.height() / plan.scale;
    plan.gap = std::max(0.018 * h, 10.0);
    plan.band = std::min(std::max(0.2 * h, 132.0), 210.0);
    // At h = 800 the gap is 14.4 and the band 160, which leaves 800 - 34 - 160 - 28.8 - 8 = 569.2
    // for the work row and (569.2 - 128) / 16 = 27.575 for each pattern row.
    const double workHeight = std::max(h - headerHeight - plan.band - 2 * plan.gap - 8, 200.0);
    const double rowHeight = std::max(std::min((workHeight - 128) / 16, 40.0), 16.0);
    // The grid is square, so it is limited by the height as well as by the width left beside 420
    // for the panel. At w = 1200 and a work height of 569.2 the width would allow 764, so the side
    // is 569.2 and the panel gets 614.8.
    const double gridSide = std::min(std::max(w - rowSpacing - 420, 260.0), workHeight);
    const double panelWidth = std::max(w - rowSpacing - gridSide, 300.0);
    const double kitStripWidth = 0.42 * w;
    // Kit strip, spacing and controls add up to exactly w.
    const double controlsWidth = w - kitStripWidth - rowSpacing;

    const std::array<StackChild, 3> regions{StackChild::fixed(headerHeight), StackChild::fixed(plan.band),
                                            StackChild::fixed(workHeight)};
    const auto rows = stack(h, regions, plan.gap, StackAlignment::start);

    plan.headerReferenceWidth = w;
    plan.header = QRectF(headerLeadingPadding, rows[0].start, w - headerLeadingPadding, headerHeight);

    const std::array<StackChild, 2> bandItems{StackChild::fixed(kitStripWidth),
                                              StackChild::fixed(controlsWidth)};
    const auto bandColumns = stack(w, bandItems, rowSpacing);
    plan.kitStrip = QRectF(bandColumns[0].start, rows[1].start, kitStripWidth, plan.band);
    // The FX row takes 0.52 of the band and the transport row what the gap leaves: for a band of
    // 160 and a gap of 14.4 that is 83.2 and 68.16.
    const std::array<StackChild, 2> controls{StackChild::fixed(0.52 * plan.band), StackChild::flexible()};
    const auto controlRows = stack(plan.band, controls, 0.6 * plan.gap);
    // The control spans start at 0 within the band, so the band's top and the second column's left
    // edge are added.
    const auto controlRect = [&](const StackSpan& span) {
        return QRectF(bandColumns[1].start, rows[1].start + span.start, controlsWidth, span.length);
    };
    plan.fxRow = fxRowWithLevel(controlRect(controlRows[0]), 0.03 * controlsWidth, 1);
    plan.transportRow = {controlRect(controlRows[1]), 0.02 * controlsWidth};

    const std::array<StackChild, 2> workItems{StackChild::fixed(panelWidth), StackChild::fixed(gridSide)};
    const auto workColumns = stack(w, workItems, rowSpacing);
    const double workTop = rows[2].start;
    plan.workRow = QRectF(workColumns[0].start, workTop, stackLength(workColumns), workHeight);
    // Expanded, the panel has 16 rows whatever count is passed, so the 4 has no effect here.
    plan.patternPanel = patternPanel(true, true, 4, rowHeight);
    // Sixteen rows at the least row height can be taller than the work row: the grid then scrolls.
    plan.patternPanel.frame = QRectF(workColumns[0].start, workTop, panelWidth,
                                     std::min(plan.patternPanel.idealHeight(), workHeight));
    // gridSide is at most workHeight, so the square does not reach below the work row.
    plan.padGrid = QRectF(workColumns[1].start, workTop, gridSide, gridSide);
    return plan;
}

ScreenPlan columnPlan(QSizeF area, bool patternExpanded) {
    const double w = area.width();
    const double h = area.height();
    // The content stops growing at 560 and is centred beyond that; a narrower area is used in
    // full, with left at 0.
    const double c = std::min(deskContentWidth, w);

    ScreenPlan plan;
    plan.headerReferenceWidth = c;
    plan.squarePads = false;
    plan.patternPanel = patternPanel(false, patternExpanded, 4);
    // In place of the pad grid, while expanded, a flexible space.
    const std::array<StackChild, 6> regions{StackChild::fixed(headerHeight),
                                            StackChild::fixed(0.11 * h),
                                            StackChild::fixed(0.062 * h),
                                            StackChild::fixed(0.05 * h),
                                            StackChild::fixed(plan.patternPanel.idealHeight()),
                                            patternExpanded ? StackChild::flexible()
                                                            : StackChild::flexible(0, std::min(0.55 * h, c))};
    // At h = 800 with the panel collapsed, the fixed regions and five gaps take 34 + 177.6 + 207 +
    // 32 = 450.6. That leaves 349.4 for the pad grid, below its limit of 440 when c is 560.
    const auto spans = stack(h, regions, 0.008 * h, StackAlignment::start);
    const double left = (w - c) / 2;
    const auto region = [&](std::size_t index) {
        return QRectF(left, spans[index].start, c, spans[index].length);
    };

    plan.header = region(0);
    plan.kitStrip = region(1);
    plan.fxRow = fxRowWithLevel(region(2), 0.03 * c, 1);
    plan.transportRow = {region(3), 0.02 * c};
    plan.patternPanel.frame = region(4);
    // Index 5 exists in both states, but while expanded it is only the flexible space, so the plan
    // gets no grid.
    if (!patternExpanded) plan.padGrid = region(5);
    return plan;
}

std::array<QRectF, 5> transportRowItems(const RowPlan& row) {
    constexpr double familySyncWidth = 40;
    // Only the last item has a fixed width. A row of 560 with a spacing of 11.2 leaves 560 - 40 -
    // 44.8 = 475.2 for the four flexible ones.
    const std::array<StackChild, 5> items{StackChild::flexible(), StackChild::flexible(),
                                          StackChild::flexible(), StackChild::flexible(),
                                          StackChild::fixed(familySyncWidth)};
    std::array<QRectF, 5> rects;
    // The array holds five rectangles, so the number of items and its size must be changed
    // together.
    std::ranges::copy(rowItems(row.rect, items, row.spacing), rects.begin());
    return rects;
}

} // namespace q27::layout
