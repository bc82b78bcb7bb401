/*
 * Turns the manual's JSON text into a book value, and turns failure into a book as well, so that
 * the reader has something to show. load() reads the candidates in turn and passes the bytes to
 * decode(), which works down from the document through thesis, groups and entries; a nullopt from
 * a reader at any depth is handed up and ends the decoding. An accepted book is then numbered and
 * filtered, each step working on a copy.
 */
#include "Q27AU/manual/GravelManualBook.h"

#include "Q27AU/manual/GravelManualMarkup.h"
#include "platform/JsonValues.h"
#include "platform/OutsideFile.h"
#include "platform/Paths.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace q27 {
namespace {

using nlohmann::json;

// Each reader answers nullopt when the value is missing, null or of another kind: for a required key
// that rejects the whole book.
std::optional<QString> requiredText(const json& object, const char* key) {
    const json* value = jsonvalue::member(object, key);
    if (!value) return std::nullopt;
    const auto text = jsonvalue::asString(*value);
    if (!text) return std::nullopt;
    return QString::fromStdString(*text);
}

// Missing or null is absent (an engaged outer optional holding nullopt); another kind rejects.
std::optional<std::optional<QString>> optionalText(const json& object, const char* key) {
    const json* value = jsonvalue::member(object, key);
    // The type is spelled out because a bare nullopt would be the outer one, which means
    // rejection.
    if (!value) return std::optional<QString>();
    const auto text = jsonvalue::asString(*value);
    if (!text) return std::nullopt;
    return std::optional<QString>(QString::fromStdString(*text));
}

// One item that is not text rejects the whole list, but an empty array passes and gives an empty
// list.
std::optional<QStringList> requiredTexts(const json& object, const char* key) {
    const json* value = jsonvalue::member(object, key);
    if (!value || !value->is_array()) return std::nullopt;
    QStringList texts;
    texts.reserve(qsizetype(value->size()));
    for (const json& item : *value) {
        const auto text = jsonvalue::asString(item);
        if (!text) return std::nullopt;
        texts.append(QString::fromStdString(*text));
    }
    return texts;
}

// The pointer leads into the parsed document, so it may be used only while that document lives.
const json* requiredArray(const json& object, const char* key) {
    const json* value = jsonvalue::member(object, key);
    return value && value->is_array() ? value : nullptr;
}

std::optional<GravelManualBook::Entry> decodeEntry(const json& object) {
    if (!object.is_object()) return std::nullopt;
    auto id = requiredText(object, "id");
    auto title = requiredText(object, "title");
    auto body = requiredTexts(object, "body");
    auto where = optionalText(object, "where");
    // `where` is tested by its outer optional: an entry without the key passes, one with a number
    // there fails.
    if (!id || !title || !body || !where) return std::nullopt;
    // The values follow the order of the struct's members. The last, the display number, stays
    // empty until numbered() sets it.
    return GravelManualBook::Entry{
        std::move(*id), std::move(*title), std::move(*body), std::move(*where), {}};
}

// An empty "entries" array is accepted here; withoutPhoneEntries() later drops such a group.
std::optional<GravelManualBook::Group> decodeGroup(const json& object) {
    if (!object.is_object()) return std::nullopt;
    auto numeral = requiredText(object, "numeral");
    auto title = requiredText(object, "title");
    const json* entries = requiredArray(object, "entries");
    if (!numeral || !title || !entries) return std::nullopt;
    GravelManualBook::Group group{std::move(*numeral), std::move(*title), {}};
    group.entries.reserve(entries->size());
    for (const json& item : *entries) {
        auto entry = decodeEntry(item);
        if (!entry) return std::nullopt;
        group.entries.push_back(std::move(*entry));
    }
    return group;
}

// Takes a pointer so that the result of a member lookup can be passed straight in; a null one is
// rejected like a wrong kind.
std::optional<GravelManualBook::Thesis> decodeThesis(const json* object) {
    if (!object || !object->is_object()) return std::nullopt;
    auto heading = requiredText(*object, "heading");
    auto body = requiredTexts(*object, "body");
    auto line = optionalText(*object, "line");
    if (!heading || !body || !line) return std::nullopt;
    return GravelManualBook::Thesis{std::move(*heading), std::move(*body), std::move(*line)};
}

// An entry without `where` counts as empty text, which does not begin with "phone", so it is kept.
bool isPhoneEntry(const GravelManualBook::Entry& entry) {
    return entry.where.value_or(QString()).toLower().startsWith(QLatin1String("phone"));
}

} // namespace

QString GravelManualBook::Entry::plainText() const {
    QStringList paragraphs;
    paragraphs.reserve(body.size());
    for (const QString& paragraph : body)
        paragraphs.append(GravelManualMarkup::plainText(paragraph));
    return paragraphs.join(QLatin1Char(' '));
}

// The plain text is parsed afresh on each call, and only when the title does not match. An empty
// needle matches every entry.
bool GravelManualBook::Entry::matches(const QString& needle) const {
    return title.contains(needle, Qt::CaseInsensitive) || plainText().contains(needle, Qt::CaseInsensitive);
}

GravelManualBook::Group GravelManualBook::Group::numbered(int groupIndex) const {
    Group copy = *this;
    for (std::size_t e = 0; e < copy.entries.size(); ++e)
        copy.entries[e].n = QStringLiteral("%1.%2").arg(groupIndex + 1).arg(e + 1);
    return copy;
}

std::optional<GravelManualBook> GravelManualBook::decode(const QByteArray& bytes) {
    // With exceptions off, malformed text yields a discarded value, which is not an object and so
    // is turned away by the next test.
    const json document = json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return std::nullopt;
    auto thesis = decodeThesis(jsonvalue::member(document, "thesis"));
    const json* groups = requiredArray(document, "groups");
    auto colophon = optionalText(document, "colophon");
    if (!thesis || !groups || !colophon) return std::nullopt;
    GravelManualBook book{std::move(*thesis), {}, std::move(*colophon)};
    book.groups.reserve(groups->size());
    for (const json& item : *groups) {
        auto group = decodeGroup(item);
        if (!group) return std::nullopt;
        book.groups.push_back(std::move(*group));
    }
    return book;
}

QStringList GravelManualBook::candidates() {
    // Without a resources folder the list is empty, and load() then answers with the fallback
    // book.
    if (const auto dir = paths::resourcesDir()) return {*dir + QStringLiteral("/FieldManual.json")};
    return {};
}

GravelManualBook GravelManualBook::load(const QStringList& candidates) {
    // Only a book that is not there at all is missing; one that is there but cannot be used says why,
    // where the reader looks.
    std::optional<QString> firstProblem;
    for (const QString& path : candidates) {
        const OutsideFileRead file = readOutsideFile(path, kMaxFileBytes);
        if (file.ok()) {
            // Numbering must come before the filter: if entry 2.1 is a phone entry, the next one
            // still reads 2.2, its place in the file.
            if (auto book = decode(file.bytes)) return book->numbered().withoutPhoneEntries();
        }
        // Only the first problem is kept, but the loop goes on, so a later candidate that decodes
        // still wins over an earlier failure.
        if (file.status == OutsideFileStatus::Missing || firstProblem) continue;
        const QString name = QFileInfo(path).fileName();
        switch (file.status) {
        // A file that was read but that decode() turned down falls through to here.
        case OutsideFileStatus::Opened:
            firstProblem = QStringLiteral("%1 is not a field manual in the form this build reads.").arg(name);
            break;
        case OutsideFileStatus::TooLarge:
            firstProblem = QStringLiteral("%1 is larger than %2 KiB, the most a book may hold.")
                               .arg(name)
                               .arg(kMaxFileBytes >> 10);
            break;
        case OutsideFileStatus::NotRegular:
            firstProblem = QStringLiteral("%1 is not a regular file.").arg(name);
            break;
        // Missing files were skipped above; the case is listed so that the switch names that
        // status too.
        case OutsideFileStatus::Missing:
        case OutsideFileStatus::Unreadable:
            // Skips the path's length plus two characters, so a reason that opens with the path
            // and a two-character separator does not repeat it after the file name.
            firstProblem =
                QStringLiteral("%1 cannot be read: %2.").arg(name, file.reason.mid(path.size() + 2));
            break;
        }
    }
    return firstProblem ? unreadable(*firstProblem) : fallback();
}

GravelManualBook GravelManualBook::fallback() {
    return {{QStringLiteral("The book is missing"),
             {QStringLiteral("This build was made without its field manual.")},
             std::nullopt},
            {},
            std::nullopt};
}

GravelManualBook GravelManualBook::unreadable(const QString& reason) {
    return {{QStringLiteral("The book could not be read"), {reason}, std::nullopt}, {}, std::nullopt};
}

const GravelManualBook& GravelManualBook::shared() {
    // A local static is initialised once even if several threads arrive together. A file changed
    // afterwards is not read again in this process.
    static const GravelManualBook book = load();
    return book;
}

GravelManualBook GravelManualBook::numbered() const {
    GravelManualBook copy = *this;
    for (std::size_t g = 0; g < copy.groups.size(); ++g)
        copy.groups[g] = copy.groups[g].numbered(int(g));
    return copy;
}

GravelManualBook GravelManualBook::withoutPhoneEntries() const {
    GravelManualBook copy{thesis, {}, colophon};
    for (const Group& group : groups) {
        // Built with the heading alone, then filled with the entries that stay; these keep the
        // numbers they already have.
        Group kept{group.numeral, group.title, {}};
        for (const Entry& entry : group.entries)
            if (!isPhoneEntry(entry)) kept.entries.push_back(entry);
        if (!kept.entries.empty()) copy.groups.push_back(std::move(kept));
    }
    return copy;
}

} // namespace q27
