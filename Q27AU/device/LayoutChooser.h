#pragma once
#include <QRectF>
#include <QSizeF>

namespace q27::layout {

enum class LayoutKind { partSideBySide, partStacked, desk, landscape, column };

struct LayoutChoice {
    LayoutKind kind = LayoutKind::column;
    double sideWidth = 0; // side by side: the side column's width s
    int patternRows = 0;  // stacked: pattern rows the panel shows (0, 2, 4 or 8)
};

// The part of the window the layouts get, in window points: inset 8 on every side as a part face,
// else 14 left and right and 6 at the top. Never negative in size.
QRectF layoutArea(QSizeF window, bool partFace);

// Picks the layout for the area's size. A size that does not compare (NaN) falls through to the
// column layout.
LayoutChoice chooseLayout(QSizeF area, bool partFace, bool partFX);

} // namespace q27::layout
