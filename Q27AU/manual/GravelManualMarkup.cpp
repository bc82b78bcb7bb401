/*
 * Splits a paragraph of manual markup into runs of text, labels, links and strong words, and gives
 * them out in two forms. parse() does the splitting for both: attributed() styles the runs for
 * display and plainText() joins their bare words.
 */
#include "Q27AU/manual/GravelManualMarkup.h"

#include "platform/Text.h"

#include <QUrl>

namespace q27 {

QString GravelManualMarkup::Run::shown() const {
    return kind == Kind::label ? text::uppercased(text) : text;
}

const QRegularExpression& GravelManualMarkup::pattern() {
    // (*ANY) makes every Unicode line break a newline, so the dot stops at each of them.
    static const QRegularExpression compiled(
        QStringLiteral(R"((*ANY)\{\{(.+?)\}\}|\[\[([^|\]]+)\|(.+?)\]\]|\*\*(.+?)\*\*)"));
    Q_ASSERT(compiled.isValid());
    return compiled;
}

// "a **b** c" gives the text "a ", the strong "b" and the text " c". A mark that is never closed
// does not match and stays in the text as written.
std::vector<GravelManualMarkup::Run> GravelManualMarkup::parse(const QString& paragraph) {
    std::vector<Run> runs;
    qsizetype cursor = 0;
    auto matches = pattern().globalMatch(paragraph);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart() > cursor)
            runs.push_back({Run::Kind::text, paragraph.mid(cursor, match.capturedStart() - cursor), {}});
        // A group that took no part in the match starts at -1, which shows which of the three
        // forms was found. Group 2 is a link's target and group 3 its visible text.
        if (match.capturedStart(1) >= 0)
            runs.push_back({Run::Kind::label, match.captured(1), {}});
        else if (match.capturedStart(2) >= 0)
            runs.push_back({Run::Kind::link, match.captured(3), match.captured(2)});
        else
            runs.push_back({Run::Kind::strong, match.captured(4), {}});
        cursor = match.capturedEnd();
    }
    if (cursor < paragraph.size()) runs.push_back({Run::Kind::text, paragraph.mid(cursor), {}});
    return runs;
}

bool GravelManualMarkup::isLiveLink(const QString& target) {
    // A colon is refused first because "deck:80" would otherwise parse as a host with a port.
    if (target.contains(QLatin1Char(':'))) return false;
    // The target stands where a URL has its host, so it must be valid as a host name; an empty one
    // is no link.
    const QUrl url(QLatin1String(kLinkScheme) + QStringLiteral("://") + target, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

StyledText GravelManualMarkup::attributed(const QString& paragraph, const QString& highlight,
                                          const GravelManualInk& ink, bool inked) {
    StyledText out;
    for (const Run& run : parse(paragraph)) {
        TextStyle style;
        switch (run.kind) {
        case Run::Kind::text:
            break;
        case Run::Kind::label:
            if (inked) {
                style.labelFont = true;
                style.foreground = manualInk;
                style.kerning = 0.7;
            }
            break;
        case Run::Kind::link:
            // The colour comes from the view's link tint.
            if (isLiveLink(run.target)) {
                // A link that is not live gets neither style, but its text is still shown.
                style.underline = true;
                style.link = run.target;
            }
            break;
        case Run::Kind::strong:
            style.bold = true;
            if (inked) style.foreground = manualInk;
            break;
        }
        out.append(run.shown(), style);
    }
    // Comes after the loop because it needs the whole shown text, with labels already upper-cased.
    out.highlight(highlight, ink.onAccent, ink.accentSoft);
    return out;
}

QString GravelManualMarkup::plainText(const QString& paragraph) {
    QString joined;
    for (const Run& run : parse(paragraph))
        joined += run.text;
    return joined;
}

} // namespace q27
