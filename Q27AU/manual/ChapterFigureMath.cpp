/*
 * Lists the entries with figures and computes the tape bars' levels.
 */
#include "Q27AU/manual/ChapterFigureMath.h"

#include <cmath>

namespace q27 {

const QStringList& ChapterFigureMath::figuredEntryIds() {
    static const QStringList ids{"layout",    "family-bar", "grid", "touch", "modes", "edit",
                                 "transport", "steps",      "link", "knobs", "deck"};
    return ids;
}

// Bar 0 gives the floor, 0.2; bar 1 gives about 0.99.
double ChapterFigureMath::deckBarLevel(int bar) {
    return std::fabs(std::sin(1.7 * bar)) * 0.8 + 0.2;
}

} // namespace q27
