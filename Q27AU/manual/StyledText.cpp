/*
 * Builds a text out of styled pieces, lays search hits over it and answers the combined style at a
 * position. Pieces are appended before highlighting, since a highlight scans only the text present
 * at that moment and adds to the hits already there.
 */
#include "Q27AU/manual/StyledText.h"

#include <algorithm>

namespace q27 {

void StyledText::append(const QString& piece, const TextStyle& style) {
    if (piece.isEmpty()) return;
    // The old length of the text is the start of the new piece, so the span is recorded before the
    // text grows.
    spans.push_back({text.size(), piece.size(), style});
    text += piece;
}

void StyledText::highlight(const QString& needle, Argb foreground, Argb background) {
    if (needle.isEmpty()) return;
    for (qsizetype from = 0;;) {
        const qsizetype found = text.indexOf(needle, from, Qt::CaseInsensitive);
        if (found < 0) break;
        hits.push_back({found, needle.size(), foreground, background});
        from = found + needle.size();
    }
}

TextStyle StyledText::styleAt(qsizetype position) const {
    TextStyle style;
    const auto span = std::find_if(spans.begin(), spans.end(), [&](const StyledSpan& s) {
        return position >= s.start && position < s.start + s.length;
    });
    if (span != spans.end()) style = span->style;
    for (const StyledHit& hit : hits) {
        if (position >= hit.start && position < hit.start + hit.length) {
            style.foreground = hit.foreground;
            style.background = hit.background;
        }
    }
    return style;
}

} // namespace q27
