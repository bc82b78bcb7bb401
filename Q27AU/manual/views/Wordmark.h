#pragma once
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>

#include <array>

namespace q27 {

// The product's wordmark, "Q-27": three runs side by side, the hyphen in the accent. The caller
// chooses the font (the header uses 22 points bold, the family-bar figure 13).
struct WordmarkRun {
    QString text;
    QColor colour;
};
std::array<WordmarkRun, 3> wordmark();

QSizeF wordmarkSize(const QFont& font);
// Draws the runs with no space between them, the first starting at `baselineStart`.
void paintWordmark(QPainter& painter, const QFont& font, const QPointF& baselineStart);

} // namespace q27
