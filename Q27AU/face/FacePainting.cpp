/*
 * Draws the shapes and lettering that widgets of the face share: rounded rectangles with eased
 * corners, blurred copies of them for shadows and glows, and one-line labels that shrink to their
 * space. A blurred shape starts as a continuousRoundedRect() path, becomes a blurred alpha mask
 * and is cached without its colour, which is applied at each draw. A label's size is found by
 * measuring fonts in fittingSize(), and drawLabel() cuts the text only if it is still too wide
 * after that.
 */
#include "Q27AU/face/FacePainting.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace q27 {

namespace {

// How far along each side a continuous corner begins, and where its control points sit, in radii.
constexpr double cornerRun = 1.28;
constexpr double cornerControl = 0.42;

// One pass of a box blur along rows (or columns) of the alpha channel.
// The index of a cell of a row-major grid, computed in the index's own width.
std::size_t cell(int row, int column, int width) {
    return std::size_t(row) * std::size_t(width) + std::size_t(column);
}

// Averages each cell with `radius` neighbours on either side through a running sum, so the cost
// per cell does not grow with the radius. Cells past the ends count as zero. With radius 1, a line
// of 0 0 90 0 0 becomes 0 30 30 30 0.
void boxBlur(std::vector<float>& alpha, int width, int height, int radius, bool rows) {
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    std::vector<float> line(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> float& {
            return rows ? alpha[cell(l, i, width)] : alpha[cell(i, l, width)];
        };
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? at(i) : 0;
        for (int i = 0; i < length; ++i) {
            // Results wait in `line` because the sum must still subtract the old values of cells
            // already passed.
            line[std::size_t(i)] = sum / float(2 * radius + 1);
            const int out = i - radius, in = i + radius + 1;
            if (out >= 0) sum -= at(out);
            if (in < length) sum += at(in);
        }
        for (int i = 0; i < length; ++i)
            at(i) = line[std::size_t(i)];
    }
}

QImage blurredShape(int width, int height, double radius, double blur) {
    // With blur 3 the margin is 6 and the box radius below is 2, so three passes spread the shape
    // by 6 pixels, just filling the margin.
    const int margin = int(std::ceil(blur * 2));
    const int w = width + 2 * margin, h = height + 2 * margin;
    QImage shape(w, h, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(margin, margin, width, height), radius), Qt::black);
    }
    std::vector<float> alpha(std::size_t(w) * std::size_t(h));
    // QImage pads its lines to four bytes, so pixels are fetched line by line, while `alpha` is
    // packed without gaps.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            alpha[cell(y, x, w)] = shape.constScanLine(y)[x];
    // Three box passes each way come close to a Gaussian whose deviation is about half the blur.
    const int box = std::max(1, int(std::lround(blur / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, w, h, box, true);
        boxBlur(alpha, w, h, box, false);
    }
    QImage out(w, h, QImage::Format_Alpha8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.scanLine(y)[x] = uchar(std::clamp(alpha[cell(y, x, w)], 0.0f, 255.0f));
    return out;
}

} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    // Radius 10 in a 100 × 40 rect gives a run of 12.8 and a control distance of 4.2. Radius 20
    // would run 25.6, so it is capped at 20 and neighbouring corners meet without crossing; the
    // control distance shrinks with it to about 6.6. Sides must not be negative, as std::clamp
    // needs ordered bounds.
    const double run = std::clamp(radius * cornerRun, 0.0, std::min(rect.width(), rect.height()) / 2);
    const double control = run * cornerControl / cornerRun;
    const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    path.moveTo(l + run, t);
    path.lineTo(r - run, t);
    path.cubicTo(r - control, t, r, t + control, r, t + run);
    path.lineTo(r, b - run);
    path.cubicTo(r, b - control, r - control, b, r - run, b);
    path.lineTo(l + run, b);
    path.cubicTo(l + control, b, l, b - control, l, b - run);
    path.lineTo(l, t + run);
    path.cubicTo(l, t + control, l + control, t, l + run, t);
    path.closeSubpath();
    return path;
}

void drawBlurredRoundedRect(QPainter& painter, const QRectF& rect, double radius, double blur,
                            const QColor& color) {
    using Key = std::tuple<int, int, int, int>;
    static std::map<Key, QImage> cache;
    const int width = int(std::lround(rect.width())), height = int(std::lround(rect.height()));
    if (width <= 0 || height <= 0) return;
    // Radius and blur are keyed in eighths, so blurs of 3 and 3.05 share an image. Colour is not
    // in the key: a fading glow reuses one mask.
    const Key key{width, height, int(std::lround(radius * 8)), int(std::lround(blur * 8))};
    auto found = cache.find(key);
    if (found == cache.end()) {
        // The map holds at most 65 images. Clearing it invalidates `found`, which the next line
        // sets again.
        if (cache.size() > 64) cache.clear(); // a window resized many times
        found = cache.emplace(key, blurredShape(width, height, radius, blur)).first;
    }
    const QImage& alpha = found->second;
    QImage tinted(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(color);
    {
        QPainter tint(&tinted);
        // DestinationIn multiplies the flat colour by the mask: alpha 204 under a mask value of
        // 128 leaves about 102.
        tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        tint.drawImage(0, 0, alpha);
    }
    const double margin = (alpha.width() - width) / 2.0;
    painter.drawImage(
        QPointF(rect.center().x() - width / 2.0 - margin, rect.center().y() - height / 2.0 - margin), tinted);
}

QRect toPixels(const QRectF& points, double scale) {
    return QRectF(points.topLeft() * scale, points.size() * scale).toRect();
}

QFont monoFont(double size, QFont::Weight weight, double tracking) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    // QFont does not accept a pixel size of zero or less, hence the floor of 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(weight);
    if (tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

QFont systemFont(double size, QFont::Weight weight) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(weight);
    return font;
}

double smallestReadableSize(double size, double scale) {
    // Written this way round, the test also catches NaN. At scale 1.5, 7 / 1.5 rounds up to 5, so
    // size 10 may shrink to 5 while size 4 stays 4.
    if (!(scale > 0)) return size;
    return std::min(size, std::ceil(readableTypePixels / scale));
}

double paintScale(const QPainter& painter) {
    const QTransform& transform = painter.worldTransform();
    // The length of a transformed horizontal unit, so a rotation does not change the result.
    return std::hypot(transform.m11(), transform.m12());
}

double fittingSize(const QString& text, double size, double smallest, double width,
                   const std::function<QFont(double size)>& font) {
    const auto widthAt = [&](double at) { return QFontMetricsF(font(at)).horizontalAdvance(text); };
    const double natural = widthAt(size);
    if (natural <= width || natural <= 0) return size;
    // Width is taken as proportional to size for a first guess: 50 wide at size 10 gives 7.6 for a
    // width of 38. That font rounds to 8 pixels, and if it measures too wide the loop tries 6.6,
    // which rounds to 7. At `smallest` the text may still not fit, so the caller must be ready to
    // cut it.
    double fitted = std::max(smallest, size * width / natural);
    // Type comes in whole pixels: a size that rounds up may still be too wide.
    while (fitted > smallest && widthAt(fitted) > width)
        fitted = std::max(smallest, fitted - 1);
    return fitted;
}

LabelStyle atSize(const LabelStyle& style, double size) {
    LabelStyle resized = style;
    resized.size = size;
    resized.tracking = style.size > 0 ? style.tracking * size / style.size : style.tracking;
    return resized;
}

LabelStyle smallestStyle(const LabelStyle& style, double scale) {
    return style.minimumScale < 1 ? atSize(style, smallestReadableSize(style.size, scale)) : style;
}

double labelFittingSize(const QString& text, const LabelStyle& style, double width, double scale) {
    // A style that may not shrink has `smallest` equal to its own size, so the search returns that
    // size unchanged.
    return fittingSize(text, style.size, smallestStyle(style, scale).size, width, [&](double at) {
        const LabelStyle resized = atSize(style, at);
        return monoFont(resized.size, resized.weight, resized.tracking);
    });
}

double labelWidth(const QString& text, const LabelStyle& style) {
    return QFontMetricsF(monoFont(style.size, style.weight, style.tracking)).horizontalAdvance(text);
}

double labelHeight(const LabelStyle& style) {
    return QFontMetricsF(monoFont(style.size, style.weight, style.tracking)).height();
}

void drawLabel(QPainter& painter, const QRectF& rect, const QString& text, const LabelStyle& style,
               const QColor& color, Qt::Alignment alignment) {
    const LabelStyle fitted = atSize(style, labelFittingSize(text, style, rect.width(), paintScale(painter)));
    const QFont font = monoFont(fitted.size, fitted.weight, fitted.tracking);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine,
                     metrics.horizontalAdvance(text) > rect.width()
                         ? metrics.elidedText(text, Qt::ElideRight, rect.width())
                         : text);
}

} // namespace q27
