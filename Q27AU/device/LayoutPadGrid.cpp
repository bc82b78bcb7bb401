/*
 * Computes the geometry of the 4 × 4 pad grid from an area's size alone, keeping no state. Inset
 * and gap come from the smaller side, the cells from what these leave, and the panel is then built
 * back up from the cells, so it shrinks with them when the pads are square.
 */
#include "Q27AU/device/LayoutPadGrid.h"

#include <algorithm>

namespace q27::layout {
namespace {

constexpr double padFrameMargin = 4; // a pad view frames its face 2 points wider on each side
constexpr double screwInset = 11;

} // namespace

PadGridGeometry padGridGeometry(QSizeF area, bool squarePads) {
    const double width = std::max(0.0, area.width());
    const double height = std::max(0.0, area.height());
    const double m = std::min(width, height);
    const double inset = 0.024 * m;
    const double gap = 0.02 * m;
    // Four pad views, each a face and its margin, fill what the inset and the gaps leave.
    double cellWidth = std::max(0.0, (width - 2 * inset - 3 * gap) / 4 - padFrameMargin);
    double cellHeight = std::max(0.0, (height - 2 * inset - 3 * gap) / 4 - padFrameMargin);
    if (squarePads) cellWidth = cellHeight = std::min(cellWidth, cellHeight);

    const QSizeF frame(cellWidth + padFrameMargin, cellHeight + padFrameMargin);
    // Summed from the final cells, because square pads may use less than the area in one
    // direction.
    const QSizeF panelSize(4 * frame.width() + 3 * gap + 2 * inset, 4 * frame.height() + 3 * gap + 2 * inset);

    PadGridGeometry grid;
    grid.cell = QSizeF(cellWidth, cellHeight);
    grid.panel =
        QRectF(QPointF((area.width() - panelSize.width()) / 2, height - panelSize.height()), panelSize);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            grid.padFrames[4 * row + column] =
                QRectF(QPointF(grid.panel.left() + inset + column * (frame.width() + gap),
                               grid.panel.top() + inset + row * (frame.height() + gap)),
                       frame);
    // Odd indices go to the right, and the first two to the top.
    for (int i = 0; i < 4; ++i)
        grid.screws[i] =
            QPointF(i % 2 == 0 ? grid.panel.left() + screwInset : grid.panel.right() - screwInset,
                    i < 2 ? grid.panel.top() + screwInset : grid.panel.bottom() - screwInset);
    return grid;
}

} // namespace q27::layout
