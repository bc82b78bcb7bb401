// The tape sheet's symbols: the deck's transport and actions, the takes panel's buttons.
#include "Q27AU/face/SymbolPen.h"

namespace q27::symbol_drawings {

namespace {

// The corners are given as fractions and mapped by at() here, so callers pass plain numbers and
// not mapped points. `from` has to be the upper left one, or the QRectF gets a negative width or
// height.
QPainterPath roundedBox(const Pen& p, QPointF from, QPointF to, double radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(p.at(from.x(), from.y()), p.at(to.x(), to.y())), p.units(radius),
                        p.units(radius));
    return path;
}

// Takes points that at() has already mapped, unlike roundedBox. The list must hold at least one
// point, since the first is read before the loop starts.
QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath path(*points.begin());
    for (auto it = points.begin() + 1; it != points.end(); ++it)
        path.lineTo(*it);
    path.closeSubpath();
    return path;
}

// The handle starts at 0.64, about 0.31 from the centre along the diagonal, so it begins just
// outside the lens of radius 0.3. The bar reaches 0.13 to either side of the centre.
void magnifyingGlassBody(const Pen& p) {
    p.circle(p.at(0.42, 0.42), 0.3);
    p.line(p.at(0.64, 0.64), p.at(0.9, 0.9));
    p.line(p.at(0.29, 0.42), p.at(0.55, 0.42));
}

} // namespace

void forwardEndFill(const Pen& p) {
    // The tip ends at 0.68 and the bar begins at 0.76, which keeps the two shapes apart.
    p.fill(polygon({p.at(0.1, 0.14), p.at(0.1, 0.86), p.at(0.68, 0.5)}), p.stroke * 0.7);
    p.fill(roundedBox(p, {0.76, 0.12}, {0.9, 0.88}, 0.04), 0);
}

void pauseFill(const Pen& p) {
    p.fill(roundedBox(p, {0.1, 0.08}, {0.3, 0.92}, 0.05), 0);
    p.fill(roundedBox(p, {0.5, 0.08}, {0.7, 0.92}, 0.05), 0);
}

void repeatArrows(const Pen& p) {
    // Two runs of a loop, each ending in its arrowhead: over the top to the right, under to the left.
    QPainterPath top(p.at(0.1, 0.52));
    top.lineTo(p.at(0.1, 0.42));
    // The control point is the corner itself, which rounds the turn from the upward run into the
    // level one.
    top.quadTo(p.at(0.1, 0.22), p.at(0.3, 0.22));
    top.lineTo(p.at(1.0, 0.22));
    p.outline(top);
    p.polyline({p.at(0.86, 0.08), p.at(1.0, 0.22), p.at(0.86, 0.36)});
    // The lower run is the upper one turned half round about (0.55, 0.5): (0.1, 0.52) becomes
    // (1.0, 0.48). Change a point in one run and its partner must follow.
    QPainterPath bottom(p.at(1.0, 0.48));
    bottom.lineTo(p.at(1.0, 0.58));
    bottom.quadTo(p.at(1.0, 0.78), p.at(0.8, 0.78));
    bottom.lineTo(p.at(0.1, 0.78));
    p.outline(bottom);
    p.polyline({p.at(0.24, 0.64), p.at(0.1, 0.78), p.at(0.24, 0.92)});
}

void minusMagnifyingGlass(const Pen& p) {
    // The bar in the shared body already is the minus, so nothing is added.
    magnifyingGlassBody(p);
}

void plusMagnifyingGlass(const Pen& p) {
    magnifyingGlassBody(p);
    // As long as the body's bar and crossing it at the lens centre, which makes the plus.
    p.line(p.at(0.42, 0.29), p.at(0.42, 0.55));
}

void largeCircleFillCircle(const Pen& p) {
    // A stroke lies half on each side of its path, so the radius gives up half the stroke width to
    // keep the outer edge at 0.5.
    p.circle(p.at(0.5, 0.5), 0.5 - p.strokeUnits() / 2);
    p.disc(p.at(0.5, 0.5), 0.33);
}

void stopCircleFill(const Pen& p) {
    QPainterPath disc;
    disc.addEllipse(p.at(0.5, 0.5), p.units(0.5), p.units(0.5));
    disc.addPath(roundedBox(p, {0.33, 0.33}, {0.67, 0.67}, 0.05)); // cut out: the path fills odd-even
    p.fill(disc, 0);
}

void trayArrowDownFill(const Pen& p) {
    // The sides stop at 0.26 and 0.74 to leave the middle open for the arrow, whose tip at 0.46
    // stays above the solid base at 0.66.
    p.polyline({p.at(0.26, 0.36), p.at(0.06, 0.36), p.at(0.06, 0.66)});
    p.polyline({p.at(0.74, 0.36), p.at(0.94, 0.36), p.at(0.94, 0.66)});
    p.fill(roundedBox(p, {0.06, 0.66}, {0.94, 0.94}, 0.08), 0);
    p.line(p.at(0.5, 0.04), p.at(0.5, 0.46));
    p.polyline({p.at(0.34, 0.3), p.at(0.5, 0.46), p.at(0.66, 0.3)});
}

void shippingBox(const Pen& p) {
    p.outline(roundedBox(p, {0.08, 0.3}, {0.92, 0.92}, 0.06));
    p.polyline({p.at(0.08, 0.3), p.at(0.22, 0.08), p.at(0.78, 0.08), p.at(0.92, 0.3)});
    p.line(p.at(0.5, 0.08), p.at(0.5, 0.3));
    p.outline(roundedBox(p, {0.4, 0.3}, {0.6, 0.5}, 0.02));
}

void shippingBoxFill(const Pen& p) {
    // The lid and the body, each with its strip of tape cut out.
    QPainterPath box = polygon({p.at(0.08, 0.27), p.at(0.22, 0.06), p.at(0.78, 0.06), p.at(0.92, 0.27)});
    // This strip is as high as the lid and splits it in two, while the body's strip stops at 0.52.
    // All four shapes share one odd-even path, so the lid (to 0.27) and the body (from 0.33) must
    // not overlap, or the overlap would be cut out as well.
    box.addPath(roundedBox(p, {0.45, 0.06}, {0.55, 0.27}, 0));
    box.addPath(roundedBox(p, {0.08, 0.33}, {0.92, 0.94}, 0.06));
    box.addPath(roundedBox(p, {0.42, 0.33}, {0.58, 0.52}, 0.02));
    p.fill(box, 0);
}

void booksVerticalFill(const Pen& p) {
    // Two books standing, one leaning on them, each with a band across its spine cut out.
    QPainterPath books = roundedBox(p, {0.04, 0.08}, {0.28, 0.94}, 0.04);
    // As wide as its book, so the spine is left in two pieces, 0.08 to 0.24 and 0.3 to 0.94.
    books.addPath(roundedBox(p, {0.04, 0.24}, {0.28, 0.3}, 0));
    books.addPath(roundedBox(p, {0.34, 0.2}, {0.58, 0.94}, 0.04));
    books.addPath(roundedBox(p, {0.34, 0.34}, {0.58, 0.4}, 0));
    p.fill(books, 0);
    p.fill(polygon({p.at(0.66, 0.2), p.at(0.88, 0.14), p.at(1.08, 0.86), p.at(0.86, 0.92)}), 0);
}

void cloudArrowUp(const Pen& p) {
    QPainterPath left, middle, right, base;
    left.addEllipse(p.at(0.32, 0.58), p.units(0.22), p.units(0.22));
    middle.addEllipse(p.at(0.64, 0.42), p.units(0.3), p.units(0.3));
    right.addEllipse(p.at(0.96, 0.62), p.units(0.2), p.units(0.2));
    // The base fills the dip under the middle circle, which ends at 0.72, and shares its lower
    // edge, 0.82, with the right circle.
    base.addRoundedRect(QRectF(p.at(0.32, 0.5), p.at(0.96, 0.82)), p.units(0.02), p.units(0.02));
    // United first, so that one outer contour is drawn and not the arcs inside the cloud.
    p.outline(left.united(middle).united(right).united(base).simplified());
    p.line(p.at(0.64, 0.94), p.at(0.64, 0.46));
    p.polyline({p.at(0.5, 0.6), p.at(0.64, 0.46), p.at(0.78, 0.6)});
}

void squareArrowUp(const Pen& p) {
    // The box is left open from 0.26 to 0.62, 0.18 to either side of the arrow's shaft at 0.44.
    p.polyline({p.at(0.26, 0.4), p.at(0.08, 0.4), p.at(0.08, 0.94), p.at(0.8, 0.94), p.at(0.8, 0.4),
                p.at(0.62, 0.4)});
    p.line(p.at(0.44, 0.06), p.at(0.44, 0.64));
    p.polyline({p.at(0.28, 0.22), p.at(0.44, 0.06), p.at(0.6, 0.22)});
}

} // namespace q27::symbol_drawings
