#pragma once
#include "Q27AU/manual/ManualColors.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace q27::figure {

// The small drawings the chapter figures are made of. Each takes a painter, which may be null to
// measure only, and a top-left position, and answers the size it takes.

struct Type {
    QFont font;
    QColor colour;
};
// The monospaced system font at a size and weight, with tracking.
Type mono(double size, QFont::Weight weight, double tracking, QColor colour);

// One line of text.
QSizeF text(QPainter* p, QPointF at, const Type& type, const QString& text);
// Text wrapped to a width, never cut short; lines aligned left or centred in the width.
QSizeF wrapped(QPainter* p, QPointF at, double width, const Type& type, const QString& text,
               Qt::Alignment alignment = Qt::AlignLeft);

void roundedRect(QPainter* p, const QRectF& rect, double radius, const QBrush& fill, const QColor& outline,
                 double outlineWidth = 1);
// A shadow of the colour around a shape, fading out over the radius.
void glow(QPainter* p, const QPainterPath& shape, const QColor& colour, double radius);

// A labelled zone of the face: label in a column 92 wide, caption beside it; amber when lit.
QSizeF figureRow(QPainter* p, QPointF at, double width, const QString& label, const QString& caption,
                 bool lit);
// A key note: a 6-point dot of the colour and the text wrapping beside it.
QSizeF note(QPainter* p, QPointF at, double width, const QColor& dot, const QString& text);
// A hit strength: a 34-point square of accent at 0.82 × level + 0.18, its name and percentage.
QSizeF levelSquare(QPainter* p, QPointF at, const QString& name, const QString& percent, double level);
// A 34-point pad face: plain, armed (with a badge letter) or lit.
QSizeF modePad(QPainter* p, QPointF at, bool lit, const QString& badge);
// A transport key: a 40 × 26 face with a symbol (or "♩120" for a tempo label) and its label.
QSizeF transportKey(QPainter* p, QPointF at, const QString& symbol, const QString& label,
                    const QColor& colour);
// A pattern step: 0 off, 1 on, 2 held (taller, glowing), with its label.
QSizeF stepCell(QPainter* p, QPointF at, int state, const QString& label);
// A pattern slot chip, 28 × 22.
QSizeF slotChip(QPainter* p, QPointF at, const QString& name);
// A bus knob in a column of the given width: dial, name, caption.
QSizeF knob(QPainter* p, QPointF at, double width, bool lit, const QString& name, const QString& caption);
// A 24-point outlined button with a chevron.
QSizeF chevronButton(QPainter* p, QPointF at, const QString& symbol);
// One cell of the pad grid figure; only pad 01 is lit.
void padCell(QPainter* p, const QRectF& cell, int row, int column);
// One bar of the tape strip, its base centred on `centre`.
void tapeBar(QPainter* p, QPointF centre, int bar);

} // namespace q27::figure
