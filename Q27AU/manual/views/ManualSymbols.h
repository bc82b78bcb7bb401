#pragma once
#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace q27 {

enum class SymbolWeight { regular, semibold, bold };

// The symbols the manual draws, by name: "xmark", "magnifyingglass", "chevron.left",
// "chevron.right", "recordingtape", "play.fill", "record.circle", "metronome",
// "dot.radiowaves.left.and.right" and "link". A symbol of `size` points is drawn in a square of that
// side centred in `box`; an unknown name draws nothing and answers false.
bool drawSymbol(QPainter& painter, const QString& name, const QRectF& box, double size, const QColor& colour,
                SymbolWeight weight = SymbolWeight::semibold);

} // namespace q27
