#pragma once
#include "Q27AU/manual/ManualColors.h"

#include <QString>

#include <optional>
#include <vector>

namespace q27 {

// How a piece of text differs from the text around it. Unset members inherit the view's own font
// and colours; offsets everywhere are UTF-16 code units, as QString counts them.
struct TextStyle {
    bool labelFont = false; // system 12 points, semibold, monospaced
    bool bold = false;
    double kerning = 0; // points added between letters
    bool underline = false;
    std::optional<Argb> foreground;
    std::optional<Argb> background;
    QString link; // the target of an in-manual link, exactly as written; empty for none
    bool operator==(const TextStyle&) const = default;
};

struct StyledSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    TextStyle style;
    bool operator==(const StyledSpan&) const = default;
};

// A search hit: its colours replace the foreground of whatever it covers.
struct StyledHit {
    qsizetype start = 0;
    qsizetype length = 0;
    Argb foreground;
    Argb background;
    bool operator==(const StyledHit&) const = default;
};

// Text with styled pieces, the manual's stand-in for attributed text. The spans are the paragraph's
// runs and cover the text in order; the hits lie over them and may cross span boundaries. Widgets
// lay out the spans and paint the hits, so a new search needle never re-lays the text.
struct StyledText {
    QString text;
    std::vector<StyledSpan> spans;
    std::vector<StyledHit> hits; // in order, never overlapping
    bool operator==(const StyledText&) const = default;

    void append(const QString& piece, const TextStyle& style);
    // Marks every occurrence of the needle, compared without regard to case and without a locale,
    // left to right without overlaps ("aa" in "aaaa" twice). An empty needle marks nothing.
    void highlight(const QString& needle, Argb foreground, Argb background);

    // The style in effect at a position: its span's, with a hit's colours over it.
    TextStyle styleAt(qsizetype position) const;
};

} // namespace q27
