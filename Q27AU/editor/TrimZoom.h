#pragma once
#include <QString>

namespace q27 {

// The stretch of the sample file the trim view shows, as 32-bit fractions of the file.
struct VisibleWindow {
    float start = 0;
    float end = 1;
    bool operator==(const VisibleWindow&) const = default;
};

namespace trim_zoom {
inline constexpr double kLeast = 1;
inline constexpr double kMost = 1024;
inline constexpr double kFitMargin = 1.3; // FIT leaves the trimmed stretch about 1/1.3 of the view
inline constexpr float kNarrowestFit = 0.0001f;
} // namespace trim_zoom

// 1 / zoom wide, centred on `centre` where the file allows: near either end it stops at the end.
// The start is computed in doubles and narrowed; the end is that float plus the narrowed width.
VisibleWindow visibleWindow(double zoom, double centre);

// zoom × factor, kept within 1...1024. A factor that is not a positive number changes nothing.
double zoomedBy(double zoom, double factor);

// What FIT sets: the zoom that shows the trimmed stretch with a margin, centred on it.
struct ZoomFit {
    double zoom;
    double centre;
};
ZoomFit fitZoom(float start, float end);

// "×1" at zoom 1 or less, else "×" and the nearest whole zoom ("×3" after a pinch to 2.6).
QString zoomReadout(double zoom);

// A point of the trim as a time in a file `duration` seconds long: "0.250s" for a file under a
// minute, "2:05.500" for a longer one. Rounded to milliseconds before the minutes are split off, so
// the minute carries ("2:00.000", never "1:60.000").
QString timeString(float fraction, double duration);

// "0.250s – 1.000s" once the duration is known (above 0), else the points as whole percentages
// ("25% – 100%").
QString rangeLabel(float start, float end, double duration);

} // namespace q27
