/*
 * Draws small named symbols from strokes and fills, without image files or a symbol font.
 * drawSymbol finds the drawing in a table, centres a square in the box, turns the weight into a
 * stroke width and passes all this on as a Unit. The drawings give positions and lengths as
 * fractions, which Unit converts to painter coordinates, so shape and stroke scale together.
 * Painter state is saved around each drawing, which may therefore change pen and brush freely.
 */
#include "Q27AU/manual/views/ManualSymbols.h"

#include <QPainterPath>

#include <cmath>
#include <functional>
#include <map>

namespace q27 {
namespace {

// Each drawing works in a unit square (0…1 on both axes) scaled to the symbol's size; strokes are
// given in units of that square.
struct Unit {
    // Held by reference, so a Unit must not outlive the drawSymbol call that makes it.
    QPainter& p;
    QRectF square;
    double stroke;
    QColor colour;

    // In a square of side 20 at (10, 20), at(0.5, 0.25) gives (20, 25).
    QPointF at(double x, double y) const {
        return {square.left() + x * square.width(), square.top() + y * square.height()};
    }
    double len(double v) const { return v * square.width(); }
    // A drawing calls pen or fill before its first shape; each sets both pen and brush, so
    // switching between them leaves nothing of the other mode. Round caps reach half a stroke
    // beyond the end points.
    void pen() const {
        p.setPen(QPen(colour, len(stroke), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    }
    void fill() const {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
    }
    void line(double x1, double y1, double x2, double y2) const { p.drawLine(at(x1, y1), at(x2, y2)); }
    void circle(double x, double y, double r) const { p.drawEllipse(at(x, y), len(r), len(r)); }
    // The path stays open: a closed outline has to repeat its first point at the end, as the
    // metronome does.
    void polyline(std::initializer_list<QPointF> points) const {
        QPainterPath path;
        bool first = true;
        for (const QPointF& u : points) {
            first ? path.moveTo(at(u.x(), u.y())) : path.lineTo(at(u.x(), u.y()));
            first = false;
        }
        p.drawPath(path);
    }
};

using Drawing = std::function<void(const Unit&)>;

const std::map<QString, Drawing>& drawings() {
    // Built on the first call and kept, so later lookups create no drawings.
    static const std::map<QString, Drawing> table{
        {"xmark",
         [](const Unit& u) {
             u.pen();
             u.line(0.22, 0.22, 0.78, 0.78);
             u.line(0.78, 0.22, 0.22, 0.78);
         }},
        {"magnifyingglass",
         [](const Unit& u) {
             u.pen();
             u.circle(0.42, 0.42, 0.27);
             u.line(0.62, 0.62, 0.86, 0.86);
         }},
        {"chevron.left",
         [](const Unit& u) {
             u.pen();
             u.polyline({{0.64, 0.16}, {0.32, 0.5}, {0.64, 0.84}});
         }},
        {"chevron.right",
         [](const Unit& u) {
             u.pen();
             u.polyline({{0.36, 0.16}, {0.68, 0.5}, {0.36, 0.84}});
         }},
        {"recordingtape",
         [](const Unit& u) {
             u.pen();
             u.circle(0.27, 0.48, 0.17);
             u.circle(0.73, 0.48, 0.17);
             u.line(0.27, 0.65, 0.73, 0.65);
         }},
        {"play.fill",
         [](const Unit& u) {
             u.fill();
             QPainterPath path(u.at(0.24, 0.12));
             path.lineTo(u.at(0.86, 0.5));
             path.lineTo(u.at(0.24, 0.88));
             path.closeSubpath();
             u.p.drawPath(path);
         }},
        {"record.circle",
         [](const Unit& u) {
             u.pen();
             u.circle(0.5, 0.5, 0.4);
             // The ring is stroked first; switching to fill then gives a solid dot with no
             // outline.
             u.fill();
             u.circle(0.5, 0.5, 0.2);
         }},
        {"metronome",
         [](const Unit& u) {
             u.pen();
             u.polyline({{0.42, 0.1}, {0.58, 0.1}, {0.76, 0.9}, {0.24, 0.9}, {0.42, 0.1}});
             u.line(0.5, 0.74, 0.74, 0.28);
         }},
        {"dot.radiowaves.left.and.right",
         [](const Unit& u) {
             u.fill();
             u.circle(0.5, 0.5, 0.09);
             u.pen();
             for (double r : {0.24, 0.42}) {
                 const QRectF arc(u.at(0.5 - r, 0.5 - r), QSizeF(u.len(2 * r), u.len(2 * r)));
                 // Angles are in sixteenths of a degree, counter-clockwise from three o'clock:
                 // this arc runs from -40 to 40 degrees on the right, the next from 140 to 220 on
                 // the left.
                 u.p.drawArc(arc, -40 * 16, 80 * 16);
                 u.p.drawArc(arc, 140 * 16, 80 * 16);
             }
         }},
        {"link",
         [](const Unit& u) {
             u.pen();
             u.p.save();
             u.p.translate(u.at(0.5, 0.5));
             // Qt turns clockwise for positive angles, so the chain rises to the right.
             u.p.rotate(-45);
             const double w = u.len(0.44), h = u.len(0.26);
             // The two links span -0.38 to 0.06 and -0.06 to 0.38 along the turned axis,
             // overlapping by 0.12 at the centre. A radius of half the height makes their ends
             // semicircles.
             u.p.drawRoundedRect(QRectF(-w + u.len(0.06), -h / 2, w, h), h / 2, h / 2);
             u.p.drawRoundedRect(QRectF(-u.len(0.06), -h / 2, w, h), h / 2, h / 2);
             u.p.restore();
         }},
    };
    return table;
}

} // namespace

bool drawSymbol(QPainter& painter, const QString& name, const QRectF& box, double size, const QColor& colour,
                SymbolWeight weight) {
    const auto found = drawings().find(name);
    if (found == drawings().end()) return false;
    // For a 40 by 30 box at the origin and size 20 the square starts at (10, 5). A size larger
    // than the box reaches beyond it, as nothing clips.
    const QRectF square(box.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
    // Fractions of the square's side: at size 20 bold gives 2.8, semibold 2.2 and regular 1.6.
    const double stroke = weight == SymbolWeight::bold       ? 0.14
                          : weight == SymbolWeight::semibold ? 0.11
                                                             : 0.08;
    // Also restores the caller's antialiasing setting, which the next line changes.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    found->second(Unit{painter, square, stroke, colour});
    painter.restore();
    return true;
}

} // namespace q27
