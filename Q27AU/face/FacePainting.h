#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace q27 {

// A rounded rectangle with continuous corners: each corner eases into its sides over a longer run
// than a circular arc would, so the curvature has no jump where side and corner meet.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);

// A filled continuous rounded rectangle, blurred by `blur` points, on a transparent image that is
// `blur` × 2 larger on each side than the shape; drawn centred on where the shape would be.
// Images are kept by size, so a lit pad does not blur on every frame. Main thread only.
void drawBlurredRoundedRect(QPainter& painter, const QRectF& rect, double radius, double blur,
                            const QColor& color);

// A rectangle in points as the whole pixels it covers at scale k.
QRect toPixels(const QRectF& points, double scale);

// The face's monospaced type at a size in points, one of QFont's weights, with `tracking` points
// added after each character.
QFont monoFont(double size, QFont::Weight weight, double tracking = 0);
// The face's proportional type (pad names in the pattern grid, a sheet's "Done", the wordmark).
QFont systemFont(double size, QFont::Weight weight);

// Type smaller than this, in the window's pixels, is no longer read at a glance: a text that shrinks
// to fit stops here, and is cut short with "…" only where even this size is too wide.
constexpr double readableTypePixels = 7;

// The smallest size, in points, that a text of `size` points drawn at `scale` pixels a point
// shrinks to: the least whole points (type comes in whole pixels) drawn at least readableTypePixels
// high, or `size` itself where that is smaller.
double smallestReadableSize(double size, double scale);
// How many pixels of the painter's device one point is across.
double paintScale(const QPainter& painter);

// The largest size from `size` down to `smallest` at which `text`, set in `font` at that size, fits
// `width`.
double fittingSize(const QString& text, double size, double smallest, double width,
                   const std::function<QFont(double size)>& font);

// One line of the face's type: size, weight, tracking and whether it may shrink to fit. A
// `minimumScale` of 1 keeps the size; any smaller factor lets the text shrink, and it shrinks as far
// as the readable size before it is cut short, whatever the factor: a label cut short tells less
// than a smaller one.
struct LabelStyle {
    double size = 10;
    QFont::Weight weight = QFont::Medium;
    double tracking = 0;
    double minimumScale = 1;
};
// The style at another size, its tracking in proportion.
LabelStyle atSize(const LabelStyle& style, double size);
// The style at the smallest size its text shrinks to when drawn at `scale` pixels a point: the
// readable size where it shrinks, else its own.
LabelStyle smallestStyle(const LabelStyle& style, double scale);
// The size drawLabel() gives `text` in a rect `width` wide, drawn at `scale` pixels a point; the
// tracking shrinks with the size.
double labelFittingSize(const QString& text, const LabelStyle& style, double width, double scale);
// The label's width and line height at its full size.
double labelWidth(const QString& text, const LabelStyle& style);
double labelHeight(const LabelStyle& style);
// Draws `text` on one line in `rect`: shrunk as far as the style allows to fit the width, then cut
// short with an ellipsis. The readable size is measured in the painter's device pixels.
void drawLabel(QPainter& painter, const QRectF& rect, const QString& text, const LabelStyle& style,
               const QColor& color, Qt::Alignment alignment = Qt::AlignCenter);

} // namespace q27
