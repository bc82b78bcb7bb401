/*
 * Turns trim points, the visible window and peak lists into positions and rectangles, and a
 * position on the strip back into a file fraction. flagPlacement() and shades() take unclamped
 * positions such as pointX() gives and do their own limiting. No function here keeps state or
 * draws.
 */
#include "Q27AU/editor/TrimGeometry.h"

#include <algorithm>

namespace q27::trim_geometry {

namespace {
constexpr float kNarrowestSpan = 0.000001f;
constexpr double kTrimBarInset = 0.125, kTrimBarWidth = 0.75, kTrimBarLowest = 2;
constexpr double kStripBarInset = 0.15, kStripBarWidth = 0.7, kStripBarNarrowest = 0.8;
constexpr double kStripBarLowest = 1.5, kStripBarScale = 0.85;

// A bar's height: never below `lowest`, never above the view (what stands taller is clipped anyway).
double barHeight(float peak, double scale, double lowest, double height) {
    // The lower limit is applied last, so it wins in a view shorter than `lowest`. A NaN peak also
    // ends at `lowest`, since std::max keeps its first argument when the comparison fails.
    return std::max(lowest, std::min(double(peak) * scale, height));
}
} // namespace

double pointX(float value, VisibleWindow window, double width) {
    // The floor keeps an empty window from dividing by zero. With the window 0.25 to 0.5 and a
    // width of 400, the value 0.375 gives 0.5 × 400 = 200.
    const float span = std::max(kNarrowestSpan, window.end - window.start);
    return double((value - window.start) / span) * width;
}

FlagPlacement flagPlacement(double x, double width) {
    if (x < 0) return {0, kFlagOutsideOpacity};
    return {std::max(0.0, std::min(x, width)), x <= width ? 1.0 : kFlagOutsideOpacity};
}

Shades shades(double startX, double endX, QSizeF size) {
    const double w = size.width(), h = size.height();
    // An end left of the view makes this 0, so the right shade covers the whole view; an end
    // beyond the width leaves that shade 0 wide.
    const double right = std::max(0.0, endX);
    return {QRectF(0, 0, std::max(0.0, std::min(startX, w)), h),
            QRectF(right, 0, std::max(0.0, w - right), h)};
}

std::vector<QRectF> trimBars(std::span<const float> peaks, QSizeF size) {
    std::vector<QRectF> bars;
    if (peaks.empty()) return bars;
    const double slot = size.width() / double(peaks.size());
    bars.reserve(peaks.size());
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        const double h = barHeight(peaks[i], size.height(), kTrimBarLowest, size.height());
        bars.emplace_back(double(i) * slot + kTrimBarInset * slot, (size.height() - h) / 2,
                          kTrimBarWidth * slot, h);
    }
    return bars;
}

std::vector<StripBar> stripBars(std::span<const float> peaks, QSizeF size, float trimStart, float trimEnd) {
    std::vector<StripBar> bars;
    if (peaks.empty()) return bars;
    const double slot = size.width() / double(peaks.size());
    bars.reserve(peaks.size());
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        const double h = barHeight(peaks[i], size.height() * kStripBarScale, kStripBarLowest, size.height());
        // Bar 20 of 80 has its centre at 20.5 / 80 = 0.25625: inside a trim that starts at 0.25,
        // outside one that starts at 0.26.
        const float centre = (float(i) + 0.5f) / float(peaks.size());
        bars.push_back({QRectF(double(i) * slot + kStripBarInset * slot, (size.height() - h) / 2,
                               std::max(kStripBarNarrowest, kStripBarWidth * slot), h),
                        centre >= trimStart && centre <= trimEnd});
    }
    return bars;
}

QRectF windowFrame(VisibleWindow window, QSizeF size) {
    const double width = std::max(kWindowFrameNarrowest, double(window.end - window.start) * size.width());
    return QRectF(double(window.start) * size.width(), 0, width, size.height());
}

float scrubFraction(double x, double width) {
    // The negated test also catches a NaN width before the division.
    if (!(width > 0)) return 0;
    return float(std::clamp(x / width, 0.0, 1.0));
}

} // namespace q27::trim_geometry
