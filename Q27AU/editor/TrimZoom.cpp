/*
 * Computes which part of the file is visible at a given zoom and formats zoom and trim points as
 * text. Everything works on plain values, so results depend only on the arguments.
 */
#include "Q27AU/editor/TrimZoom.h"

#include "Q27AU/editor/WholeNumber.h"

#include <algorithm>
#include <cmath>

namespace q27 {

namespace {
constexpr double kMinuteSeconds = 60;
constexpr std::int64_t kMinuteMilliseconds = 60000;
const QString kRangeDash = QStringLiteral(" – ");
} // namespace

VisibleWindow visibleWindow(double zoom, double centre) {
    const double width = 1.0 / (zoom >= 1 ? zoom : 1.0); // a NaN zoom shows the whole file
    // At zoom 4 and centre 0.9 the width is 0.25; the wanted start of 0.775 is limited to 0.75, so
    // the window ends at 1.
    const auto start = float(std::min(1.0 - width, std::max(0.0, centre - width / 2)));
    return {start, start + float(width)};
}

double zoomedBy(double zoom, double factor) {
    if (!(factor > 0) || !std::isfinite(factor)) return zoom;
    return std::min(trim_zoom::kMost, std::max(trim_zoom::kLeast, zoom * factor));
}

ZoomFit fitZoom(float start, float end) {
    // A stretch of 0.25 to 0.5 gives 1 / (0.25 × 1.3), a zoom of about 3.08, centred on 0.375. The
    // minimum width keeps an empty stretch from dividing by zero.
    const float width = std::max(trim_zoom::kNarrowestFit, end - start);
    const double zoom = 1.0 / (double(width) * trim_zoom::kFitMargin);
    return {std::min(trim_zoom::kMost, std::max(trim_zoom::kLeast, zoom)), double((start + end) * 0.5f)};
}

QString zoomReadout(double zoom) {
    if (!(zoom > 1)) return QStringLiteral("×1");
    return QStringLiteral("×") + QString::number(nearestWholeNumber(zoom));
}

QString timeString(float fraction, double duration) {
    const double seconds = double(fraction) * duration;
    if (duration < kMinuteSeconds) return QString::asprintf("%.3fs", seconds);
    // In a long file 119.9996 s becomes 120000 ms, which splits into 2 minutes and a rest of 0.
    const std::int64_t milliseconds = nearestWholeNumber(seconds * 1000);
    const std::int64_t minutes = milliseconds / kMinuteMilliseconds;
    const double rest = double(milliseconds - minutes * kMinuteMilliseconds) / 1000;
    // The field width of 6 counts the point and the decimals, so 5.5 prints as "05.500".
    return QString::asprintf("%lld:%06.3f", static_cast<long long>(minutes), rest);
}

QString rangeLabel(float start, float end, double duration) {
    if (duration > 0) return timeString(start, duration) + kRangeDash + timeString(end, duration);
    // Percentages are truncated, so 0.999 reads "99%".
    return QString::number(wholeNumber(start * 100.0f)) + QStringLiteral("%") + kRangeDash +
           QString::number(wholeNumber(end * 100.0f)) + QStringLiteral("%");
}

} // namespace q27
