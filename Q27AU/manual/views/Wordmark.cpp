/*
 * Measures and paints the wordmark from one shared list of coloured runs. Both functions step by
 * each run's own horizontal advance, so the width wordmarkSize() reports is the distance the
 * drawing position travels in paintWordmark().
 */
#include "Q27AU/manual/views/Wordmark.h"

#include "Q27AU/face/Palette.h"
#include "Q27AU/manual/views/ManualFonts.h"

#include <QFontMetricsF>

namespace q27 {

std::array<WordmarkRun, 3> wordmark() {
    return {{{QStringLiteral("Q"), Palette::ink()},
             {QStringLiteral("-"), Palette::accent()},
             {QStringLiteral("27"), Palette::ink()}}};
}

QSizeF wordmarkSize(const QFont& font) {
    const QFontMetricsF metrics(font);
    double width = 0;
    for (const WordmarkRun& run : wordmark())
        width += metrics.horizontalAdvance(run.text);
    return {width, metrics.height()};
}

void paintWordmark(QPainter& painter, const QFont& font, const QPointF& baselineStart) {
    const QFontMetricsF metrics(font);
    // The loop changes the pen for each run, so the caller's pen and font are put back afterwards.
    painter.save();
    painter.setFont(font);
    QPointF at = baselineStart;
    for (const WordmarkRun& run : wordmark()) {
        painter.setPen(run.colour);
        painter.drawText(at, run.text);
        at.rx() += metrics.horizontalAdvance(run.text);
    }
    painter.restore();
}

} // namespace q27
