#pragma once
#include "Q27AU/editor/TrimZoom.h"

#include <QRectF>
#include <QSizeF>

#include <span>
#include <vector>

namespace q27 {

// Where the trim view and the overview strip put their parts, in a view of the given size. Peak
// values are drawn as they are (a float file's 1.5 stands taller than the view and is clipped);
// heights are limited to the view so that no value, however large, makes a rectangle of no size.
namespace trim_geometry {

inline constexpr double kFlagOutsideOpacity = 0.4;
inline constexpr double kWindowFrameNarrowest = 6;

// The x of a trim point in a view `width` wide that shows `window`. Not clamped: a point outside the
// window lies left of 0 or right of the width.
double pointX(float value, VisibleWindow window, double width);

// A flag at unclamped x: pinned to the nearer edge and dimmed while outside the view.
struct FlagPlacement {
    double x;
    double opacity;
};
FlagPlacement flagPlacement(double x, double width);

// The chassis shades over what lies outside the trim, left and right.
struct Shades {
    QRectF left;
    QRectF right;
};
Shades shades(double startX, double endX, QSizeF size);

// The trim view's bars: one per peak, 0.75 of its slot wide, at least 2 high, centred vertically.
std::vector<QRectF> trimBars(std::span<const float> peaks, QSizeF size);

// The overview strip's bars, each marked inside the trim when its centre lies within it (both ends
// included).
struct StripBar {
    QRectF rect;
    bool insideTrim;
};
std::vector<StripBar> stripBars(std::span<const float> peaks, QSizeF size, float trimStart, float trimEnd);

// The outline of the visible window on the strip, never narrower than 6.
QRectF windowFrame(VisibleWindow window, QSizeF size);

// The fraction of the file a scrub at x points to, clamped to 0...1.
float scrubFraction(double x, double width);

} // namespace trim_geometry
} // namespace q27
