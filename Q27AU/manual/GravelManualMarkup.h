#pragma once
#include "Q27AU/manual/ManualColors.h"
#include "Q27AU/manual/StyledText.h"

#include <QRegularExpression>
#include <QString>

#include <vector>

namespace q27 {

// The manual's inline markup: {{LABEL}} set in capitals, [[target|visible text]] a link to the entry
// with id `target`, **strong**. Marks do not nest, do not span a line break, and a mark that does not
// close stays plain text.
class GravelManualMarkup {
public:
    struct Run {
        enum class Kind { text, label, link, strong };
        Kind kind = Kind::text;
        QString text;   // as written; for a link its visible text
        QString target; // links only
        bool operator==(const Run&) const = default;

        // The text shown: labels upper-cased, links by their visible text.
        QString shown() const;
    };

    // The scheme of in-manual links.
    static constexpr const char* kLinkScheme = "gravelmanual";

    // Compiled once and shared. A dot stops at every Unicode line break (CR, LF, VT, FF, NEL, LS, PS).
    static const QRegularExpression& pattern();

    // The runs of one paragraph, left to right; text runs are never empty.
    static std::vector<Run> parse(const QString& paragraph);

    // The paragraph for display: labels upper-cased (and, when inked, in the label font and
    // manualInk), live links underlined with their target, strong text bold (manualInk when inked),
    // then every occurrence of the needle marked in the ink's hit colours.
    static StyledText attributed(const QString& paragraph, const QString& highlight,
                                 const GravelManualInk& ink, bool inked);

    // The runs as written, joined: what search reads.
    static QString plainText(const QString& paragraph);

    // A target makes a live link when it holds no colon and "gravelmanual://" + target is a URL
    // with a host; any other link is shown as plain text.
    static bool isLiveLink(const QString& target);
};

} // namespace q27
