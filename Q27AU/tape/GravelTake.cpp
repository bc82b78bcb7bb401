/*
 * Recognises take folders by the names, kinds and modification times of their entries, without
 * opening a file. all() walks the subfolders of one folder, fromFolder() lists each, and
 * fromListing() picks audio, notes and patch from that list, so the choice can also be run on a
 * list made by hand. Folder names are parsed apart from this by appTag(), which both the filter in
 * all() and displayName() rely on.
 */
#include "Q27AU/tape/GravelTake.h"

#include "platform/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace q27 {

namespace {

bool isHidden(const QString& name) {
    return name.startsWith('.');
}

// Every entry of a folder as it lists, hidden ones and broken links too; none when it cannot be read.
QStringList listing(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Unsorted);
}

bool isLater(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
    // Having no date counts as earlier than any date, and two undated takes are not later than
    // each other, which keeps this a valid strict order for sorting.
    return a && (!b || *a > *b);
}

} // namespace

std::optional<GravelTake> GravelTake::fromFolder(const QString& folder) {
    // isDir() follows links, so a link to a folder is read as a take too.
    if (!QFileInfo(folder).isDir()) return std::nullopt;
    const QDir dir(folder);
    std::vector<Entry> entries;
    for (const QString& name : listing(folder)) {
        if (isHidden(name)) continue;
        const QFileInfo info(dir.filePath(name));
        const QDateTime modified = info.lastModified();
        entries.push_back({name, modified.isValid() ? std::optional(modified) : std::nullopt, info.isFile()});
    }
    return fromListing(folder, entries);
}

std::optional<GravelTake> GravelTake::fromListing(const QString& folder, const std::vector<Entry>& entries) {
    const QDir dir(folder);
    // QDir drops a trailing slash, so "/takes/Q-27 A/" still gives the name "Q-27 A" and not an
    // empty one.
    GravelTake take{dir.path(), QFileInfo(dir.path()).fileName(), std::nullopt, {}, {}, {}};
    int bestRank = std::numeric_limits<int>::max();
    for (const Entry& entry : entries) {
        if (isHidden(entry.name)) continue;
        const QString lower = entry.name.toLower();
        const QString path = dir.filePath(entry.name);
        // A folder or a FIFO by one of these names is no file to play, send or read.
        const bool file = entry.regular;
        if (file && lower == QLatin1String("audio.wav")) {
            take.audio = path;
        } else if (file && lower == QLatin1String("notes.mid")) {
            take.notes = path;
        } else if (const std::optional<int> rank = patchRank(lower); file && rank && *rank < bestRank) {
            take.patch = path;
            bestRank = *rank;
        }
        if (isLater(entry.modified, take.date)) take.date = entry.modified;
    }
    if (!take.audio && !take.notes && !take.patch) return std::nullopt;
    return take;
}

std::vector<GravelTake> GravelTake::all(const QString& folder, const std::optional<QString>& app) {
    const QDir dir(folder);
    std::vector<GravelTake> takes;
    for (const QString& name : listing(folder)) {
        if (isHidden(name)) continue;
        // The tag is tested on the name alone, so folders of other apps are passed over without
        // being listed.
        if (app && appTag(name) != *app) continue;
        if (std::optional<GravelTake> take = fromFolder(dir.filePath(name)))
            takes.push_back(std::move(*take));
    }
    sortNewestFirst(takes);
    return takes;
}

void GravelTake::sortNewestFirst(std::vector<GravelTake>& takes) {
    std::stable_sort(takes.begin(), takes.end(),
                     [](const GravelTake& a, const GravelTake& b) { return isLater(a.date, b.date); });
}

std::optional<int> GravelTake::patchRank(const QString& lowerName) {
    // Tried best rank first, since suffixes overlap: "x.rig.json" also ends in ".json" but gets 1,
    // not 3. The dot is part of the test, so "myjson" has no rank.
    for (std::size_t rank = 0; rank < patchExtensions.size(); ++rank)
        if (lowerName.endsWith('.' + QLatin1String(patchExtensions[rank]))) return static_cast<int>(rank);
    return std::nullopt;
}

std::optional<QString> GravelTake::appTag(const QString& name) {
    const qsizetype space = name.indexOf(' ');
    if (space < 0) return std::nullopt;
    const QString tag = name.left(space);
    if (!tag.contains('-')) return std::nullopt;
    // Characters as a reader counts them: the first and the last are judged by their first code point.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, tag);
    int count = 0;
    qsizetype lastStart = 0;
    // toNextBoundary() returns -1 past the end, which ends the loop. For "Q-27" the boundaries are
    // 1, 2, 3 and 4, so count is 4 and lastStart is 3, the "7".
    for (qsizetype start = 0, next; (next = graphemes.toNextBoundary()) > 0; start = next) {
        lastStart = start;
        ++count;
    }
    if (count < 3) return std::nullopt;
    // At least three characters were counted, so neither constFirst() meets an empty list.
    const char32_t first = QStringView(tag).toUcs4().constFirst();
    const char32_t last = QStringView(tag).mid(lastStart).toUcs4().constFirst();
    if (!QChar::isLetter(first) || !text::isNumeric(last)) return std::nullopt;
    return tag;
}

QString GravelTake::displayName(const QString& name) {
    const std::optional<QString> tag = appTag(name);
    // The extra 1 skips the space: "Q-27 GROOVE" loses five characters and leaves "GROOVE".
    return tag ? name.mid(tag->size() + 1) : name;
}

QStringList GravelTake::files() const {
    QStringList out;
    for (const auto* file : {&audio, &notes, &patch})
        if (*file) out << **file;
    return out;
}

QStringList GravelTake::kinds() const {
    QStringList out;
    if (audio) out << QStringLiteral("WAV");
    if (notes) out << QStringLiteral("MID");
    if (patch) out << QStringLiteral("PATCH");
    return out;
}

} // namespace q27
