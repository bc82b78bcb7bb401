#pragma once
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QStringView>

class QPainter;

namespace q27 {

// The named symbols the screen and its sheets show ("play.fill", "chevron.left", …), drawn as
// paths in one place; a sheet that needs another adds its drawing to the table in Symbols.cpp (the tape's
// drawings stand in TapeSymbols.cpp).
// The symbol is centred in rect and as large as fits it: a symbol of size 13 goes in a rect 13
// high. The weight thickens the strokes as it would a font's. An unknown name draws nothing and
// is reported in the log, once per name.
void drawSymbol(QPainter& painter, QStringView name, const QRectF& rect, const QColor& color,
                QFont::Weight weight = QFont::Normal);

// The square of side `size` centred in `around`: the rect for a symbol of that size drawn there.
QRectF symbolSquare(const QRectF& around, double size);

} // namespace q27
