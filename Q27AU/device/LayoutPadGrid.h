#pragma once
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>

namespace q27::layout {

// The pad grid in an area W × H, in the area's points. With m = min(W, H) the pads sit 0.02 m
// apart inside an inset of 0.024 m on a panel. Each pad view is 4 points larger than its face in
// both directions (room for its glow), and the pad views fill the panel, so the panel fills the
// area (its smaller side both ways with square pads): aligned to the area's bottom, centred across,
// never outside it.
struct PadGridGeometry {
    QSizeF cell;                      // one pad face; both sides the smaller one for square pads
    QRectF panel;                     // the panel behind the pads
    std::array<QRectF, 16> padFrames; // pad view of pad 4 × row + column, row 0 at the top
    std::array<QPointF, 4> screws;    // centres: top left, top right, bottom left, bottom right
};

// An area of no size (or a negative one) gives cells of no size.
PadGridGeometry padGridGeometry(QSizeF area, bool squarePads);

} // namespace q27::layout
