/*
 * Draws named symbols as vector shapes, scaled to a given rectangle and tinted with one colour.
 * drawSymbol looks the name up in a constant table, fits a box of the symbol's aspect into the
 * rectangle, and passes the symbol's drawing function a Pen holding the painter, box, stroke and
 * colour. The functions place points in a design space one unit high, so one drawing serves every
 * size, and the font weight acts through the stroke alone. An unlisted name draws nothing and is
 * logged once.
 */
#include "Q27AU/face/Symbols.h"

#include "Q27AU/face/SymbolPen.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace q27 {
namespace {

using symbol_drawings::Pen;

Q_LOGGING_CATEGORY(symbolLog, Q27_PRODUCT_ID ".views")

void playFill(const Pen& p) {
    QPainterPath path(p.at(0.16, 0.1));
    path.lineTo(p.at(0.16, 0.9));
    path.lineTo(p.at(0.84, 0.5));
    path.closeSubpath();
    p.fill(path, p.stroke * 0.7);
}

void stopFill(const Pen& p) {
    QPainterPath path;
    path.addRoundedRect(QRectF(p.at(0.1, 0.1), p.at(0.9, 0.9)), p.units(0.14), p.units(0.14));
    p.fill(path, 0);
}

void ring(const Pen& p) {
    // Drawn half a stroke in, so the outer edge just touches the box: a stroke of 0.085 gives
    // radius 0.4575.
    p.circle(p.at(0.5, 0.5), 0.5 - p.strokeUnits() / 2);
}

void recordCircle(const Pen& p) {
    ring(p);
    p.disc(p.at(0.5, 0.5), 0.24);
}

void stopCircle(const Pen& p) {
    ring(p);
    QPainterPath square;
    square.addRoundedRect(QRectF(p.at(0.33, 0.33), p.at(0.67, 0.67)), p.units(0.05), p.units(0.05));
    p.fill(square, 0);
}

void metronome(const Pen& p) {
    // A tapering case with a base line, and the pendulum leaning out past its right side.
    QPainterPath body(p.at(0.3, 0.08));
    body.lineTo(p.at(0.56, 0.08));
    body.lineTo(p.at(0.8, 0.92));
    body.lineTo(p.at(0.06, 0.92));
    body.closeSubpath();
    p.outline(body);
    p.line(p.at(0.13, 0.7), p.at(0.73, 0.7));
    p.line(p.at(0.43, 0.7), p.at(0.84, 0.16));
    p.disc(p.at(0.63, 0.44), 0.075);
}

void radiowaves(const Pen& p) {
    const QPointF centre = p.at(0.85, 0.5);
    p.disc(centre, 0.12);
    // Each arc starts half its span before its side's direction, which centres it there: -42 to 42
    // degrees on the right, 138 to 222 on the left.
    for (double side : {0.0, 180.0}) {
        p.arc(centre, 0.4, side - 42, 84);
        p.arc(centre, 0.68, side - 40, 80);
    }
}

void chevronLeft(const Pen& p) {
    p.polyline({p.at(0.46, 0.1), p.at(0.14, 0.5), p.at(0.46, 0.9)});
}
void chevronRight(const Pen& p) {
    p.polyline({p.at(0.14, 0.1), p.at(0.46, 0.5), p.at(0.14, 0.9)});
}

void recordingTape(const Pen& p) {
    // Keeps each reel's outer edge at 0.36 whatever the weight. The line below joins the lowest
    // points of the two circles.
    const double radius = 0.36 - p.strokeUnits() / 2;
    p.circle(p.at(0.5, 0.5), radius);
    p.circle(p.at(1.5, 0.5), radius);
    p.line(p.at(0.5, 0.5 + radius), p.at(1.5, 0.5 + radius));
}

void listBullet(const Pen& p) {
    for (double y : {0.18, 0.5, 0.82}) {
        p.disc(p.at(0.12, y), 0.09);
        p.line(p.at(0.4, y), p.at(1.16, y));
    }
}

// An arrow whose head is an open corner at `tip`, its shaft running back toward `tail`.
void cornerArrow(const Pen& p, QPointF tail, QPointF tip, double headLength) {
    p.line(tail, tip);
    // Each arm runs back from the tip along one axis, on the tail's side: tail (0.42, 0.42) and
    // tip (0.1, 0.1) put the arm ends at (0.42, 0.1) and (0.1, 0.42). The points are already in
    // painter coordinates, but headLength is in design units.
    const double dx = tail.x() < tip.x() ? -headLength : headLength;
    const double dy = tail.y() < tip.y() ? -headLength : headLength;
    p.polyline({tip + QPointF(p.units(dx), 0), tip, tip + QPointF(0, p.units(dy))});
}

void arrowsOut(const Pen& p) {
    cornerArrow(p, p.at(0.42, 0.42), p.at(0.1, 0.1), 0.32);
    cornerArrow(p, p.at(0.58, 0.58), p.at(0.9, 0.9), 0.32);
}

void arrowsIn(const Pen& p) {
    cornerArrow(p, p.at(0.08, 0.08), p.at(0.42, 0.42), 0.3);
    cornerArrow(p, p.at(0.92, 0.92), p.at(0.58, 0.58), 0.3);
}

void link(const Pen& p) {
    // Two rounded links along the rising diagonal, each reaching into the other.
    const double length = 0.64;
    const double thickness = 0.3;
    for (QPointF centre : {QPointF(0.33, 0.67), QPointF(0.67, 0.33)}) {
        QPainterPath capsule;
        // Built around the origin so that it turns about its own middle: with translate called
        // before rotate, points are rotated first and then moved.
        capsule.addRoundedRect(
            QRectF(-p.units(length) / 2, -p.units(thickness) / 2, p.units(length), p.units(thickness)),
            p.units(thickness) / 2, p.units(thickness) / 2);
        const QPointF at = p.at(centre.x(), centre.y());
        QTransform turn;
        turn.translate(at.x(), at.y());
        turn.rotate(-45);
        p.outline(turn.map(capsule));
    }
}

void sliders(const Pen& p) {
    const double knob = 0.12;
    // Each line stops half a stroke short of the knob's circle, so its round cap reaches the
    // circle without entering the hollow middle. At stroke 0.085 the gap is 0.1625, and the first
    // row breaks from 0.6775 to 1.0025.
    const double gap = knob + p.strokeUnits() / 2;
    constexpr double left = 0.06;
    constexpr double right = 1.19;
    const std::array<std::pair<double, double>, 3> rows{{{0.18, 0.84}, {0.5, 0.38}, {0.82, 0.68}}};
    for (const auto& [y, x] : rows) {
        p.line(p.at(left, y), p.at(x - gap, y));
        p.line(p.at(x + gap, y), p.at(right, y));
        p.circle(p.at(x, y), knob);
    }
}

void xmark(const Pen& p) {
    p.line(p.at(0.22, 0.22), p.at(0.78, 0.78));
    p.line(p.at(0.78, 0.22), p.at(0.22, 0.78));
}

void magnifyingGlass(const Pen& p) {
    p.circle(p.at(0.42, 0.42), 0.27);
    p.line(p.at(0.62, 0.62), p.at(0.86, 0.86));
}

void waveform(const Pen& p) {
    // Bars of a sound's peaks, rounded at their ends.
    const std::array<double, 7> heights{0.3, 0.62, 1.0, 0.7, 0.42, 0.82, 0.36};
    // Round caps add half a stroke at each end, so the bars are shortened by that much to keep
    // their listed heights. At stroke 0.085 the 1.0 bar's line runs from 0.0425 to 0.9575.
    const double inset = p.strokeUnits() / 2;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const double x = 0.1 + 0.16 * double(i);
        const double half = std::max(0.0, heights[i] / 2 - inset);
        p.line(p.at(x, 0.5 - half), p.at(x, 0.5 + half));
    }
}

void trayArrowDown(const Pen& p) {
    // An open tray with an arrow coming down into it.
    p.polyline({p.at(0.26, 0.4), p.at(0.08, 0.4), p.at(0.08, 0.94), p.at(0.8, 0.94), p.at(0.8, 0.4),
                p.at(0.62, 0.4)});
    p.line(p.at(0.44, 0.06), p.at(0.44, 0.68));
    p.polyline({p.at(0.28, 0.52), p.at(0.44, 0.68), p.at(0.6, 0.52)});
}

void micFill(const Pen& p) {
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(p.at(0.2, 0.04), p.at(0.5, 0.62)), p.units(0.15), p.units(0.15));
    p.fill(capsule, 0);
    p.arc(p.at(0.35, 0.42), 0.27, 180, 180); // the stand's cradle, opening up
    // The post starts at the cradle's lowest point, 0.42 + 0.27 = 0.69.
    p.line(p.at(0.35, 0.69), p.at(0.35, 0.92));
    p.line(p.at(0.2, 0.92), p.at(0.5, 0.92));
}

void trash(const Pen& p) {
    p.line(p.at(0.06, 0.18), p.at(0.84, 0.18));
    p.polyline({p.at(0.31, 0.18), p.at(0.33, 0.06), p.at(0.57, 0.06), p.at(0.59, 0.18)});
    p.polyline({p.at(0.15, 0.18), p.at(0.2, 0.94), p.at(0.7, 0.94), p.at(0.75, 0.18)});
    p.line(p.at(0.36, 0.36), p.at(0.37, 0.78));
    p.line(p.at(0.54, 0.36), p.at(0.53, 0.78));
}

struct Symbol {
    QStringView name;
    double aspect; // width of the design box over its height
    void (*draw)(const Pen&);
};

// Names are matched exactly and the first match wins. The aspect must cover the x range the
// function draws in, since x is scaled by the box's height, not its width.
constexpr std::array symbols{
    Symbol{u"play.fill", 1.0, playFill},
    Symbol{u"stop.fill", 1.0, stopFill},
    Symbol{u"record.circle", 1.0, recordCircle},
    Symbol{u"stop.circle", 1.0, stopCircle},
    Symbol{u"metronome", 0.86, metronome},
    Symbol{u"dot.radiowaves.left.and.right", 1.7, radiowaves},
    Symbol{u"chevron.left", 0.6, chevronLeft},
    Symbol{u"chevron.right", 0.6, chevronRight},
    Symbol{u"recordingtape", 2.0, recordingTape},
    Symbol{u"list.bullet", 1.22, listBullet},
    Symbol{u"arrow.up.left.and.arrow.down.right", 1.0, arrowsOut},
    Symbol{u"arrow.down.right.and.arrow.up.left", 1.0, arrowsIn},
    Symbol{u"link", 1.0, link},
    Symbol{u"slider.horizontal.3", 1.25, sliders},
    Symbol{u"xmark", 1.0, xmark},
    Symbol{u"magnifyingglass", 1.0, magnifyingGlass},
    Symbol{u"waveform", 1.16, waveform},
    Symbol{u"square.and.arrow.down", 0.88, trayArrowDown},
    Symbol{u"mic.fill", 0.7, micFill},
    Symbol{u"trash", 0.9, trash},
    Symbol{u"forward.end.fill", 1.0, symbol_drawings::forwardEndFill},
    Symbol{u"pause.fill", 0.8, symbol_drawings::pauseFill},
    Symbol{u"repeat", 1.1, symbol_drawings::repeatArrows},
    Symbol{u"minus.magnifyingglass", 1.0, symbol_drawings::minusMagnifyingGlass},
    Symbol{u"plus.magnifyingglass", 1.0, symbol_drawings::plusMagnifyingGlass},
    Symbol{u"largecircle.fill.circle", 1.0, symbol_drawings::largeCircleFillCircle},
    Symbol{u"stop.circle.fill", 1.0, symbol_drawings::stopCircleFill},
    Symbol{u"tray.and.arrow.down.fill", 1.0, symbol_drawings::trayArrowDownFill},
    Symbol{u"shippingbox", 1.0, symbol_drawings::shippingBox},
    Symbol{u"shippingbox.fill", 1.0, symbol_drawings::shippingBoxFill},
    Symbol{u"books.vertical.fill", 1.12, symbol_drawings::booksVerticalFill},
    Symbol{u"icloud.and.arrow.up", 1.28, symbol_drawings::cloudArrowUp},
    Symbol{u"square.and.arrow.up", 0.88, symbol_drawings::squareArrowUp},
};

// How much thicker than a regular stroke a weight draws: semibold 1.28, bold 1.42.
double weightFactor(QFont::Weight weight) {
    // Regular, 400, gives 1 and light, 300, gives 0.86. The clamp cuts 1000, which would give
    // 1.84, to 1.8.
    return std::clamp(1 + (double(weight) - double(QFont::Normal)) * 0.0014, 0.5, 1.8);
}

void reportUnknown(QStringView name) {
    // Painting repeats, so without this set an unknown name would be logged at every repaint. The
    // mutex guards the set should more than one thread paint.
    static std::mutex mutex;
    static QSet<QString> reported;
    std::lock_guard lock(mutex);
    if (reported.contains(name.toString())) return;
    reported.insert(name.toString());
    qCWarning(symbolLog).noquote() << "no drawing for the symbol" << name.toString();
}

} // namespace

void drawSymbol(QPainter& painter, QStringView name, const QRectF& rect, const QColor& color,
                QFont::Weight weight) {
    const auto symbol =
        std::find_if(symbols.begin(), symbols.end(), [&](const Symbol& s) { return s.name == name; });
    if (symbol == symbols.end()) {
        reportUnknown(name);
        return;
    }
    // Takes the tighter of the two limits: aspect 2 in a 30 by 20 rectangle gives min(20, 15) =
    // 15, so the box is 30 by 15, centred.
    const double height = std::min(rect.height(), rect.width() / symbol->aspect);
    // Written as a negation so that a NaN height is refused too; strokeUnits() divides by this
    // height.
    if (!(height > 0)) return;
    const QSizeF size(height * symbol->aspect, height);
    const QRectF box(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);

    // The drawings change pen and brush freely; the restore gives the caller's back, along with
    // the render hint.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // At regular weight a box 20 high gets a stroke of 1.7, at bold about 2.41.
    symbol->draw(Pen{painter, box, 0.085 * height * weightFactor(weight), color});
    painter.restore();
}

QRectF symbolSquare(const QRectF& around, double size) {
    // Only the centre of `around` counts: a larger `size` reaches past its edges.
    return QRectF(around.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
}

} // namespace q27
