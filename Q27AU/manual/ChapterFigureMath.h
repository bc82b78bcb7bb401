#pragma once
#include <QStringList>

namespace q27 {

// The numbers behind the manual's chapter figures, apart from their drawing.
struct ChapterFigureMath {
    // The entries that carry a figure, in this order.
    static const QStringList& figuredEntryIds();

    // The printed number of the pad at (row, column) of the grid figure, row 0 at the top.
    static int padNumber(int row, int column) { return 13 + column - 4 * row; }

    // Fill opacity of a hit-strength square: 0.426 for 0.3, 0.713 for 0.65, 1 for 1.
    static double levelOpacity(double level) { return 0.82 * level + 0.18; }
    // Only a full-strength square glows.
    static bool levelGlows(double level) { return level >= 0.99; }

    // The tape strip: 36 bars, |sin(1.7 i)| × 0.8 + 0.2 of the full height each, drawn 30 × h + 5
    // points high (11 to 35); bars 9 to 26 are the kept span between IN and OUT.
    static constexpr int kDeckBars = 36;
    static double deckBarLevel(int bar);
    static double deckBarHeight(int bar) { return 30 * deckBarLevel(bar) + 5; }
    static bool isKeptBar(int bar) { return bar >= 9 && bar <= 26; }
};

} // namespace q27
