#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace q27 {

// The field manual's words: an opening thesis, numbered groups of entries and an optional colophon,
// read from FieldManual.json among the resources. Every paragraph and title is written in the manual
// markup (GravelManualMarkup).
struct GravelManualBook {
    struct Thesis {
        QString heading;
        QStringList body;
        std::optional<QString> line;
        bool operator==(const Thesis&) const = default;
    };

    struct Entry {
        QString id; // link and scroll target, and the key of its figure
        QString title;
        QStringList body;
        std::optional<QString> where; // where on the instrument it applies
        QString n;                    // display number such as "2.4", set by numbered()
        bool operator==(const Entry&) const = default;

        // The body without marks: runs as written (labels not upper-cased, links by their visible
        // text), paragraphs joined with one space. What search reads besides the title.
        QString plainText() const;
        // The title as written or the plain text contains the needle, ignoring case.
        bool matches(const QString& needle) const;
    };

    struct Group {
        QString numeral; // shown unchanged; the group's identity
        QString title;
        std::vector<Entry> entries;
        bool operator==(const Group&) const = default;

        Group numbered(int groupIndex) const;
    };

    Thesis thesis;
    std::vector<Group> groups;
    std::optional<QString> colophon;
    bool operator==(const GravelManualBook&) const = default;

    // The largest book file read, ten times the authored book: every paragraph is laid out as the
    // manual opens, on the main thread, so a book far larger would keep the window waiting.
    static constexpr std::int64_t kMaxFileBytes = std::int64_t{256} << 10;

    // Strict decoding: a required key that is missing, null or of another kind rejects the whole
    // text; optional keys that are missing or null are absent; other keys (an "n" too) are ignored.
    static std::optional<GravelManualBook> decode(const QByteArray& json);

    // Files tried in order: FieldManual.json in the resources folder.
    static QStringList candidates();
    // The first candidate that reads and decodes, numbered and without phone entries; when none
    // does, the unreadable book naming why the first candidate there failed, or the fallback book
    // when no candidate is there at all. Never fails.
    static GravelManualBook load(const QStringList& candidates);
    static GravelManualBook load() { return load(candidates()); }
    // "The book is missing".
    static GravelManualBook fallback();
    // "The book could not be read", with the reason as its one paragraph.
    static GravelManualBook unreadable(const QString& reason);
    // Loaded on first use, once, and kept for the life of the process.
    static const GravelManualBook& shared();

    // Every entry numbered "group.entry" by its position in the file, counted from 1.
    GravelManualBook numbered() const;
    // Without entries whose lower-cased `where` begins with "phone", and without groups left empty.
    GravelManualBook withoutPhoneEntries() const;
};

} // namespace q27
