#pragma once
// The pen the symbol drawings share, and the drawings kept outside Symbols.cpp. Only the symbol
// table uses this header.
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <initializer_list>

namespace q27::symbol_drawings {

// A symbol's design box is one unit high and `aspect` units wide; drawings place points in it.
struct Pen {
    QPainter& painter;
    QRectF box;
    double stroke; // in device points
    QColor color;

    QPointF at(double x, double y) const { return box.topLeft() + QPointF(x, y) * box.height(); }
    double units(double length) const { return length * box.height(); }
    // The stroke in design units, to keep outlines inside the box.
    double strokeUnits() const { return stroke / box.height(); }

    void line(QPointF from, QPointF to) const {
        painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(from, to);
    }
    void outline(const QPainterPath& path) const {
        painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    // Filled, and outlined with round joins so corners are softened as the weight grows.
    void fill(const QPainterPath& path, double edge) const {
        painter.setPen(edge > 0 ? QPen(color, edge, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
                                : QPen(Qt::NoPen));
        painter.setBrush(color);
        painter.drawPath(path);
    }
    void polyline(std::initializer_list<QPointF> points) const {
        QPainterPath path(*points.begin());
        for (auto it = points.begin() + 1; it != points.end(); ++it)
            path.lineTo(*it);
        outline(path);
    }
    void disc(QPointF centre, double radius) const {
        QPainterPath path;
        path.addEllipse(centre, units(radius), units(radius));
        fill(path, 0);
    }
    void circle(QPointF centre, double radius) const {
        QPainterPath path;
        path.addEllipse(centre, units(radius), units(radius));
        outline(path);
    }
    // An arc about centre from `fromDegrees`, counter-clockwise from three o'clock, over `spanDegrees`.
    void arc(QPointF centre, double radius, double fromDegrees, double spanDegrees) const {
        const double r = units(radius);
        const QRectF bounds(centre - QPointF(r, r), QSizeF(2 * r, 2 * r));
        QPainterPath path;
        path.arcMoveTo(bounds, fromDegrees);
        path.arcTo(bounds, fromDegrees, spanDegrees);
        outline(path);
    }
};

// The tape sheet's symbols (TapeSymbols.cpp).
void forwardEndFill(const Pen& p);
void pauseFill(const Pen& p);
void repeatArrows(const Pen& p);
void minusMagnifyingGlass(const Pen& p);
void plusMagnifyingGlass(const Pen& p);
void largeCircleFillCircle(const Pen& p);
void stopCircleFill(const Pen& p);
void trayArrowDownFill(const Pen& p);
void shippingBox(const Pen& p);
void shippingBoxFill(const Pen& p);
void booksVerticalFill(const Pen& p);
void cloudArrowUp(const Pen& p);
void squareArrowUp(const Pen& p);

} // namespace q27::symbol_drawings
