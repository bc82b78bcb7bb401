/*
 * Draws the small pieces of the figures straight onto a painter and works out the room each one
 * takes. Most pieces first measure their texts with a null painter, derive their own size from
 * that, and then draw at positions taken from the same numbers, so a measuring call and a drawing
 * call agree. Colours come from Palette, while levels, pad numbers and tape bars come from
 * ChapterFigureMath. Pens, brushes and fonts are set on the painter and not put back, so a caller
 * sets its own before drawing anything else.
 */
#include "Q27AU/manual/views/FigureParts.h"

#include "Q27AU/face/Palette.h"
#include "Q27AU/face/Symbols.h"
#include "Q27AU/manual/ChapterFigureMath.h"
#include "Q27AU/manual/views/ManualFonts.h"

#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace q27::figure {

Type mono(double size, QFont::Weight weight, double tracking, QColor colour) {
    return {manualFont(size, weight, FontDesign::mono, tracking), colour};
}

QSizeF text(QPainter* p, QPointF at, const Type& type, const QString& text) {
    const QFontMetricsF metrics(type.font);
    if (p) {
        p->setFont(type.font);
        p->setPen(type.colour);
        // drawText() takes the baseline, while `at` is the top left of the line, so the ascent is
        // added to get from one to the other.
        p->drawText(at + QPointF(0, metrics.ascent()), text);
    }
    // The advance and the font's line height need no painter, so the answer is the same whether or
    // not anything was drawn.
    return {metrics.horizontalAdvance(text), metrics.height()};
}

QSizeF wrapped(QPainter* p, QPointF at, double width, const Type& type, const QString& text,
               Qt::Alignment alignment) {
    QTextLayout layout(text, type.font);
    QTextOption option(alignment);
    // A word wider than the line is broken inside, so a long word does not run past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0, widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The floor of 1 keeps the line width positive when a caller's paddings use up all of its
        // width.
        line.setLineWidth(std::max(1.0, width));
        // Lines are placed relative to the layout's own origin; `at` is added only by the draw
        // call, which lets the same loop serve for measuring.
        line.setPosition({0, height});
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    if (p) {
        p->setPen(type.colour);
        layout.draw(p, at);
    }
    // Centred lines are spread about the middle of the full width, so that width is what they
    // take. Left-aligned text reports only its widest line: lines of 80 and 55 in a width of 120
    // give 80.
    return {alignment & Qt::AlignHCenter ? width : widest, height};
}

void roundedRect(QPainter* p, const QRectF& rect, double radius, const QBrush& fill, const QColor& outline,
                 double outlineWidth) {
    if (!p) return;
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    p->fillPath(shape, fill);
    // A fully transparent outline means fill only, which figureRow() uses for its lit state.
    if (outline.alpha() == 0) return;
    // The stroke lies inside the shape, as a clipped outline does.
    const double inset = outlineWidth / 2;
    // A pen covers half its width on either side of its path. An outline 1.5 wide on a radius of 6
    // therefore follows a path 0.75 further in with a radius of 5.25, and its outer edge meets the
    // edge of the shape.
    QPainterPath edge;
    edge.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset),
                        std::max(0.0, radius - inset));
    p->strokePath(edge, QPen(outline, outlineWidth));
}

void glow(QPainter* p, const QPainterPath& shape, const QColor& colour, double radius) {
    if (!p) return;
    constexpr int steps = 6;
    QColor layer = colour;
    // Each layer has a quarter of the colour's opacity, and the layers add up where they overlap.
    // A colour at 0.7 gives layers of 0.175, and six of them stacked come to about 0.68, close to
    // the colour itself.
    layer.setAlphaF(static_cast<float>(colour.alphaF() * 0.25));
    // Strokes centred on the outline, widest first: a radius of 5 gives widths from 10 down to
    // about 1.7. Near the edge all six overlap, at the rim only the widest one paints, and that
    // makes the fade. Half of each stroke falls inside the shape, so callers draw the glow before
    // the fill.
    for (int i = steps; i >= 1; --i)
        p->strokePath(shape, QPen(layer, 2 * radius * i / steps, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

QSizeF figureRow(QPainter* p, QPointF at, double width, const QString& label, const QString& caption,
                 bool lit) {
    const Type labelType = mono(9, QFont::DemiBold, 1.5, lit ? Palette::chassis() : Palette::ink());
    const Type captionType =
        mono(8, QFont::Medium, 1,
             lit ? withOpacity(Palette::chassis(), 0.7) : withOpacity(Palette::inkDim(), 0.8));
    constexpr double padX = 9, padY = 6, labelColumn = 92, spacing = 8;
    // What is left beside the label column: a row 300 wide leaves 300 - 18 - 92 - 8 = 182 for the
    // caption. The label column is fixed so that captions line up from row to row.
    const double captionWidth = width - 2 * padX - labelColumn - spacing;
    const QSizeF labelSize = text(nullptr, {}, labelType, label);
    const QSizeF captionSize = wrapped(nullptr, {}, captionWidth, captionType, caption);
    // The taller of the two texts sets the height of the row, and the other is centred against it.
    // Both are measured before drawing because the background has to be painted first.
    const double content = std::max(labelSize.height(), captionSize.height());
    const QSizeF size(width, content + 2 * padY);
    if (p) {
        roundedRect(p, QRectF(at, size), 4, lit ? QBrush(Palette::accent()) : QBrush(Qt::transparent),
                    lit ? QColor(Qt::transparent) : Palette::hairline());
        const double top = at.y() + padY;
        text(p, {at.x() + padX, top + (content - labelSize.height()) / 2}, labelType, label);
        wrapped(p, {at.x() + padX + labelColumn + spacing, top + (content - captionSize.height()) / 2},
                captionWidth, captionType, caption);
    }
    return size;
}

QSizeF note(QPainter* p, QPointF at, double width, const QColor& dot, const QString& words) {
    const Type type = mono(8, QFont::Medium, 0.8, Palette::inkDim());
    // The text starts 12 in, past the dot's 6 and a gap of 6, and every wrapped line keeps that
    // indent. There is no background to go beneath it, so it is measured and drawn in one call.
    const QSizeF body = wrapped(p, at + QPointF(12, 0), width - 12, type, words);
    if (p) {
        p->setPen(Qt::NoPen);
        p->setBrush(dot);
        p->drawEllipse(QRectF(at + QPointF(0, 2), QSizeF(6, 6)));
    }
    // The dot spans 2 to 8 below the top, so the note is at least 8 high even if its text is
    // shorter.
    return {12 + body.width(), std::max(8.0, body.height())};
}

QSizeF levelSquare(QPainter* p, QPointF at, const QString& name, const QString& percent, double level) {
    const Type nameType = mono(7, QFont::DemiBold, 1, Palette::inkDim());
    const Type percentType = mono(6, QFont::Medium, 0, withOpacity(Palette::inkDim(), 0.6));
    const QSizeF nameSize = text(nullptr, {}, nameType, name);
    const QSizeF percentSize = text(nullptr, {}, percentType, percent);
    // The widest of square, name and percentage sets the width, and the others are centred in it.
    // A name 40 wide puts the 34 square 3 in from the left.
    const double width = std::max({34.0, nameSize.width(), percentSize.width()});
    const QSizeF size(width, 34 + 3 + nameSize.height() + 3 + percentSize.height());
    if (p) {
        const QRectF square(at.x() + (width - 34) / 2, at.y(), 34, 34);
        // The same test decides both the glow and the accent outline, so the two appear together.
        const bool full = ChapterFigureMath::levelGlows(level);
        if (full) {
            QPainterPath shape;
            shape.addRoundedRect(square, 6, 6);
            glow(p, shape, withOpacity(Palette::accent(), 0.7), 5);
        }
        roundedRect(p, square, 6, withOpacity(Palette::accent(), ChapterFigureMath::levelOpacity(level)),
                    full ? Palette::accent() : Palette::hairline());
        text(p, {at.x() + (width - nameSize.width()) / 2, square.bottom() + 3}, nameType, name);
        // The 6 is the sum of the two gaps of 3, above and below the name, as counted in the size.
        text(p, {at.x() + (width - percentSize.width()) / 2, square.bottom() + 6 + nameSize.height()},
             percentType, percent);
    }
    return size;
}

QSizeF modePad(QPainter* p, QPointF at, bool lit, const QString& badge) {
    const QRectF pad(at, QSizeF(34, 34));
    if (p) {
        QPainterPath shape;
        shape.addRoundedRect(pad, 6, 6);
        if (lit) glow(p, shape, withOpacity(Palette::accent(), 0.6), 5);
        // Lit is tested before the badge, so a lit pad has the full accent edge even when it
        // carries one. An unlit pad with a badge gets a fainter edge, 1.5 wide instead of 1.
        const QColor outline = lit                ? Palette::accent()
                               : !badge.isEmpty() ? withOpacity(Palette::accent(), 0.55)
                                                  : Palette::hairline();
        roundedRect(p, pad, 6, lit ? Palette::accent() : Palette::controlDim(), outline,
                    !lit && !badge.isEmpty() ? 1.5 : 1);
        if (!badge.isEmpty()) {
            const Type type = mono(7, QFont::Bold, 0, Palette::accent());
            const QSizeF size = text(nullptr, {}, type, badge);
            // Text is placed by its left edge, so its measured width is taken off to keep the
            // badge 4 from the right however wide it is.
            text(p, {pad.right() - 4 - size.width(), pad.top() + 4}, type, badge);
        }
    }
    return pad.size();
}

QSizeF transportKey(QPainter* p, QPointF at, const QString& symbol, const QString& label,
                    const QColor& colour) {
    const Type labelType = mono(6, QFont::DemiBold, 1, withOpacity(Palette::inkDim(), 0.7));
    const QSizeF labelSize = text(nullptr, {}, labelType, label);
    const double width = std::max(40.0, labelSize.width());
    const QSizeF size(width, 26 + 3 + labelSize.height());
    if (p) {
        const QRectF key(at.x() + (width - 40) / 2, at.y(), 40, 26);
        // There is no separate flag for a quiet key: passing exactly Palette::inkDim() as the
        // colour selects the hairline edge, and any other colour edges the key in itself at 0.6.
        const bool dim = colour == Palette::inkDim();
        roundedRect(p, key, 6, Qt::transparent, dim ? Palette::hairline() : withOpacity(colour, 0.6));
        if (!symbol.isEmpty()) {
            drawSymbol(*p, symbol, symbolSquare(key, 11), colour, QFont::DemiBold);
        } else {
            // Without a symbol the face carries words. A label that begins with the note sign
            // shows the fixed sample tempo, and any other label is repeated on the face at a
            // larger size.
            const QString shown = label.startsWith(QStringLiteral("♩")) ? QStringLiteral("♩120") : label;
            const Type faceType = mono(9, QFont::DemiBold, 0, colour);
            const QSizeF shownSize = text(nullptr, {}, faceType, shown);
            text(p, key.center() - QPointF(shownSize.width() / 2, shownSize.height() / 2), faceType, shown);
        }
        text(p, {at.x() + (width - labelSize.width()) / 2, key.bottom() + 3}, labelType, label);
    }
    return size;
}

QSizeF stepCell(QPainter* p, QPointF at, int state, const QString& label) {
    const bool held = state == 2;
    const Type labelType = mono(6, QFont::DemiBold, 1, held ? Palette::accent() : Palette::inkDim());
    const QSizeF labelSize = text(nullptr, {}, labelType, label);
    // A held step is 8 taller and grows downwards from the same top, so its label sits 8 lower
    // than its neighbours' and the returned height grows with it.
    const double cellHeight = held ? 26 : 18;
    const double width = std::max(22.0, labelSize.width());
    const QSizeF size(width, cellHeight + 3 + labelSize.height());
    if (p) {
        const QRectF cell(at.x() + (width - 22) / 2, at.y(), 22, cellHeight);
        if (held) {
            QPainterPath shape;
            shape.addRoundedRect(cell, 3, 3);
            glow(p, shape, withOpacity(Palette::accent(), 0.7), 4);
        }
        // Any state other than 0 and 1 is filled with full accent, but only 2 also gets the glow
        // and the taller cell.
        const QColor fill = state == 0   ? Palette::controlDim()
                            : state == 1 ? withOpacity(Palette::accent(), 0.75)
                                         : Palette::accent();
        roundedRect(p, cell, 3, fill, state == 0 ? Palette::hairline() : Palette::accent());
        text(p, {at.x() + (width - labelSize.width()) / 2, cell.bottom() + 3}, labelType, label);
    }
    return size;
}

QSizeF slotChip(QPainter* p, QPointF at, const QString& name) {
    const QRectF chip(at, QSizeF(28, 22));
    if (p) {
        roundedRect(p, chip, 5, Palette::control(), Palette::hairline());
        const Type type = mono(9, QFont::DemiBold, 0, Palette::ink());
        const QSizeF size = text(nullptr, {}, type, name);
        // The chip does not grow with its name; the name is centred on it by its measured size.
        text(p, chip.center() - QPointF(size.width() / 2, size.height() / 2), type, name);
    }
    return chip.size();
}

QSizeF knob(QPainter* p, QPointF at, double width, bool lit, const QString& name, const QString& caption) {
    const Type nameType = mono(7, QFont::DemiBold, 1, Palette::inkDim());
    const Type captionType = mono(6, QFont::Medium, 0, withOpacity(Palette::accent(), 0.55));
    const QPointF below = at + QPointF(0, 26 + 4);
    // The name may wrap to several lines, so its height is needed before the caption can be placed
    // under it.
    const QSizeF nameSize = wrapped(nullptr, {}, width, nameType, name, Qt::AlignHCenter);
    const QSizeF captionSize = wrapped(nullptr, {}, width, captionType, caption, Qt::AlignHCenter);
    if (p) {
        const QPointF centre(at.x() + width / 2, at.y() + 13);
        p->setPen(QPen(Palette::hairline(), 1));
        p->setBrush(Palette::control());
        // The radius of 12.5 plus half of the 1-wide pen makes 13, so the dial exactly fills the
        // 26 kept for it above the name.
        p->drawEllipse(centre, 12.5, 12.5);
        // The pointer runs from 10 to 2 above the centre, so it stands straight up and stops short
        // of the middle.
        p->fillRect(QRectF(centre.x() - 1, centre.y() - 6 - 4, 2, 8),
                    lit ? Palette::accent() : Palette::inkDim());
        wrapped(p, below, width, nameType, name, Qt::AlignHCenter);
        wrapped(p, below + QPointF(0, nameSize.height() + 4), width, captionType, caption, Qt::AlignHCenter);
    }
    return {width, 26 + 4 + nameSize.height() + 4 + captionSize.height()};
}

QSizeF chevronButton(QPainter* p, QPointF at, const QString& symbol) {
    const QRectF button(at, QSizeF(24, 24));
    if (p) {
        roundedRect(p, button, 5, Qt::transparent, Palette::hairline());
        drawSymbol(*p, symbol, symbolSquare(button, 8), Palette::inkDim(), QFont::DemiBold);
    }
    return button.size();
}

void padCell(QPainter* p, const QRectF& cell, int row, int column) {
    const int number = ChapterFigureMath::padNumber(row, column);
    const bool lit = number == 1;
    roundedRect(p, cell, 4, lit ? Palette::accent() : Palette::controlDim(),
                lit ? Palette::accent() : Palette::hairline());
    const Type type =
        mono(8, QFont::DemiBold, 0, lit ? Palette::chassis() : withOpacity(Palette::inkDim(), 0.8));
    // Padded with zeros to two digits, so 1 reads 01 and 12 stays 12.
    const QString label = QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
    const QSizeF size = text(nullptr, {}, type, label);
    text(p, cell.center() - QPointF(size.width() / 2, size.height() / 2), type, label);
}

void tapeBar(QPainter* p, QPointF centre, int bar) {
    const double height = ChapterFigureMath::deckBarHeight(bar);
    // The bar grows equally up and down from `centre`: a height of 20 reaches 10 each way. The
    // corner radius of 1.5 is half the width of 3, which rounds the ends fully.
    const QRectF capsule(centre.x() - 1.5, centre.y() - height / 2, 3, height);
    QPainterPath shape;
    shape.addRoundedRect(capsule, 1.5, 1.5);
    if (ChapterFigureMath::isKeptBar(bar)) {
        glow(p, shape, withOpacity(Palette::accent(), 0.5), 2);
        p->fillPath(shape, Palette::accent());
    } else {
        p->fillPath(shape, withOpacity(Palette::ink(), 0.22));
    }
}

} // namespace q27::figure
