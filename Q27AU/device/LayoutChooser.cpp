#include "Q27AU/device/LayoutChooser.h"

#include <algorithm>

namespace q27::layout {

QRectF layoutArea(QSizeF window, bool partFace) {
    const double side = partFace ? 8 : 14;
    const double top = partFace ? 8 : 6;
    const double bottom = partFace ? 8 : 0;
    return {side, top, std::max(0.0, window.width() - 2 * side),
            std::max(0.0, window.height() - top - bottom)};
}

namespace {

// The stacked part face shows as many pattern rows as its height leaves room for beside a 4-row
// panel (207) or a 2-row one (153); the FX row costs 48.
int stackedPatternRows(double w, double h, bool partFX) {
    const double avail = h - 40 - 36 - (partFX ? 48 : 0);
    const double extra = avail - 207;
    if (extra >= 250) return extra > (w > 560 ? 700 : w + 140) ? 8 : 4;
    return avail - 153 >= 200 ? 2 : 0;
}

} // namespace

LayoutChoice chooseLayout(QSizeF area, bool partFace, bool partFX) {
    const double w = area.width();
    const double h = area.height();
    if (partFace) {
        if (w > 1.2 * h)
            return {LayoutKind::partSideBySide, std::min(std::max(w - h - 10, 300.0), 0.52 * w), 0};
        return {LayoutKind::partStacked, 0, stackedPatternRows(w, h, partFX)};
    }
    if (h * 1.05 >= w) return {LayoutKind::desk};
    if (w > h) return {LayoutKind::landscape};
    return {LayoutKind::column};
}

} // namespace q27::layout
