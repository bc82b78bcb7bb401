#pragma once
#include "Q27AU/manual/GravelManualBook.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace q27 {

// What the manual's pages show for a book and a search needle, row by row, and the small texts of
// the page: everything about the pages that is decided without pixels.
struct GravelManualPagePlan {
    struct Row {
        enum class Kind { thesis, front, nothingFound, heading, card, colophon, versionLine };
        Kind kind = Kind::thesis;
        int group = -1; // headings and cards
        int entry = -1; // cards
        bool figured = false;
        bool operator==(const Row&) const = default;
    };

    // The scroll id of the top block (the thesis, or the nothing-found block).
    static constexpr const char* kTopId = "manual-top";

    std::vector<Row> rows;

    // Top block (thesis and front with no needle; nothing-found when the needle matches nothing);
    // each group's heading when the needle is empty or one of its entries matches; the matching
    // cards; the colophon (when the book has one) and the version line with no needle.
    static GravelManualPagePlan make(const GravelManualBook& book, const QString& needle,
                                     const QSet<QString>& figured);

    // The query without spaces and tabs at either end (line breaks stay).
    static QString needle(const QString& query);

    // The plate cut at its first hyphen after leading hyphens: {"Q", "27-X"} for "Q-27-X", {"Q27"}
    // without a hyphen, {} for "" or hyphens only.
    static QStringList splitPlate(const QString& plate);
    // Each word's first letter upper-cased and the rest lower-cased; words end at white space.
    static QString capitalizedWords(const QString& text);
    // "NOTHING IN THE BOOK SAYS “NEEDLE”".
    static QString nothingFoundLine(const QString& needle);
    // "Try a name off the faceplate: Chop, Link, Tempo, Export."
    static QString hintLine(const QString& hint);
};

} // namespace q27
