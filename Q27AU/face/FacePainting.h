#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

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

// The largest size from `size` down to `size` × `minimumScale` at which `text` fits `width`; the
// tracking shrinks with the size.
double fittingSize(const QString& text, double size, double minimumScale, double width, QFont::Weight weight,
                   double tracking = 0);

// One line of the face's type: size, weight, tracking and how far it may shrink to fit.
struct LabelStyle {
    double size = 10;
    QFont::Weight weight = QFont::Medium;
    double tracking = 0;
    double minimumScale = 1;
};
// The label's width and line height at its full size.
double labelWidth(const QString& text, const LabelStyle& style);
double labelHeight(const LabelStyle& style);
// Draws `text` on one line in `rect`: shrunk as far as the style allows to fit the width, then cut
// short with an ellipsis.
void drawLabel(QPainter& painter, const QRectF& rect, const QString& text, const LabelStyle& style,
               const QColor& color, Qt::Alignment alignment = Qt::AlignCenter);

} // namespace q27
