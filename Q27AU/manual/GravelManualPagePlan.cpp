/*
 * Turns a manual book and a search needle into the ordered rows of a page, and prepares the page's
 * small texts. The plan is made in two passes: the first records which entries show and counts
 * them, the second emits rows, because the choice of top row depends on the total. No state is
 * kept between calls. The needle is used as given, so a typed query has to be trimmed before it
 * reaches the plan.
 */
#include "Q27AU/manual/GravelManualPagePlan.h"

#include "platform/Text.h"

#include <algorithm>

namespace q27 {

using Row = GravelManualPagePlan::Row;

GravelManualPagePlan GravelManualPagePlan::make(const GravelManualBook& book, const QString& needle,
                                                const QSet<QString>& figured) {
    GravelManualPagePlan plan;
    const bool searching = !needle.isEmpty();
    // Filled in the same order as the book's groups and entries, so shows[g][e] answers for entry
    // e of group g in the second pass.
    std::vector<std::vector<bool>> shows(book.groups.size());
    int matched = 0;
    for (std::size_t g = 0; g < book.groups.size(); ++g) {
        for (const auto& entry : book.groups[g].entries) {
            shows[g].push_back(!searching || entry.matches(needle));
            matched += shows[g].back() ? 1 : 0;
        }
    }

    // With a needle that matches something neither branch runs, and the plan starts directly with
    // a group heading.
    if (!searching) {
        plan.rows.push_back({Row::Kind::thesis});
        plan.rows.push_back({Row::Kind::front});
    } else if (matched == 0) {
        plan.rows.push_back({Row::Kind::nothingFound});
    }
    for (int g = 0; g < int(book.groups.size()); ++g) {
        const auto& groupShows = shows[std::size_t(g)];
        // A group without entries holds no true value, so its heading is left out even when
        // nothing is searched.
        if (std::find(groupShows.begin(), groupShows.end(), true) == groupShows.end()) continue;
        plan.rows.push_back({Row::Kind::heading, g});
        for (int e = 0; e < int(groupShows.size()); ++e) {
            if (!groupShows[std::size_t(e)]) continue;
            const auto& entry = book.groups[std::size_t(g)].entries[std::size_t(e)];
            // Group and entry are positions in the book, not among the visible rows, so a card
            // finds its entry however many were filtered out before it.
            plan.rows.push_back({Row::Kind::card, g, e, figured.contains(entry.id)});
        }
    }
    if (!searching) {
        if (book.colophon) plan.rows.push_back({Row::Kind::colophon});
        plan.rows.push_back({Row::Kind::versionLine});
    }
    return plan;
}

QString GravelManualPagePlan::needle(const QString& query) {
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype first = 0, last = query.size();
    while (first < last && isBlank(query[first]))
        ++first;
    while (last > first && isBlank(query[last - 1]))
        --last;
    return query.mid(first, last - first);
}

QStringList GravelManualPagePlan::splitPlate(const QString& plate) {
    qsizetype start = 0;
    while (start < plate.size() && plate[start] == QLatin1Char('-'))
        ++start;
    if (start == plate.size()) return {};
    const qsizetype hyphen = plate.indexOf(QLatin1Char('-'), start);
    if (hyphen < 0) return {plate.mid(start)};
    QStringList parts{plate.mid(start, hyphen - start)};
    // "Q-" gives {"Q"} because nothing follows the hyphen, while "Q--X" gives {"Q", "-X"}.
    if (hyphen + 1 < plate.size()) parts.append(plate.mid(hyphen + 1));
    return parts;
}

QString GravelManualPagePlan::capitalizedWords(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken as one character so that case mapping sees it whole; a high
        // surrogate at the very end counts as one unit.
        const qsizetype width = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, width);
        const bool blank = character.front().isSpace();
        out += blank ? character : wordStart ? text::uppercased(character) : character.toLower();
        wordStart = blank;
        i += width;
    }
    return out;
}

QString GravelManualPagePlan::nothingFoundLine(const QString& needle) {
    return QStringLiteral("NOTHING IN THE BOOK SAYS “") + text::uppercased(needle) + QStringLiteral("”");
}

QString GravelManualPagePlan::hintLine(const QString& hint) {
    return QStringLiteral("Try a name off the faceplate: ") + capitalizedWords(hint) + QLatin1Char('.');
}

} // namespace q27
