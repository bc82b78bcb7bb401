/*
 * Builds small books as JSON in memory and checks how GravelManualBook decodes, numbers, filters
 * and loads them, then checks the content of the book that load() finds by itself. The helpers
 * nest: entry() makes one entry, oneGroup() and book() wrap entries and groups around it, and
 * decode() turns the result into bytes for the real decoder. The load test goes through files in a
 * temporary directory instead, since the order of candidates and the kind of trouble with each
 * matter there. The last test needs no fixture data and ties the book's text to the figures, links
 * and search hints.
 */
#include "Q27AU/manual/GravelManualBook.h"
#include "Q27AU/manual/GravelManualMarkup.h"
#include "Q27AU/manual/GravelManualPagePlan.h"
#include "tests/support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace q27 {
namespace {

using nlohmann::json;

// The body is an array of one paragraph. The key "where" is left out unless a value is given, so
// entry("a") stands for an entry without a place, and callers spoil single keys afterwards.
json entry(const char* id, json where = nullptr) {
    json e = {{"id", id}, {"title", std::string("Title ") + id}, {"body", {"Text of " + std::string(id)}}};
    if (!where.is_null()) e["where"] = where;
    return e;
}

// The groups go in unchecked, so a test can pass an object where an array is due. The thesis has
// no "line" and the book no "colophon", which makes this the smallest book the decoder accepts
// once groups is an array.
json book(json groups) {
    return {{"thesis", {{"heading", "Heading"}, {"body", {"One."}}}}, {"groups", std::move(groups)}};
}

json oneGroup(json entries) {
    return book({{{"numeral", "I"}, {"title", "First"}, {"entries", std::move(entries)}}});
}

// Goes through text because the decoder takes bytes. dump() throws on a string that is not valid
// UTF-8, so such a document cannot come this way.
std::optional<GravelManualBook> decode(const json& document) {
    return GravelManualBook::decode(QByteArray::fromStdString(document.dump()));
}

// Flattens the numbers of all groups into one list in book order, so one comparison covers both
// which entries are left and how they are numbered.
QStringList numbers(const GravelManualBook& b) {
    QStringList out;
    for (const auto& group : b.groups)
        for (const auto& e : group.entries)
            out.append(e.n);
    return out;
}

// The refused JSON values are an accepted book with one spot spoiled, so a wrong answer points at
// that spot. The rules: required keys must be there with the right type, optional ones may be
// missing, and unknown ones are ignored.
TEST(GravelManualBook, StrictDecodingTable) {
    const auto withEntry = [](json e) { return oneGroup({std::move(e)}); };
    json noBody = entry("a");
    noBody.erase("body");
    json numberWhere = entry("a");
    numberWhere["where"] = 3;
    json nullTitle = entry("a");
    nullTitle["title"] = nullptr;
    json bodyWithNumber = entry("a");
    // The braces give the array ["fine", 2]. One wrong element is enough to refuse the whole book;
    // the good paragraph before it does not save it.
    bodyWithNumber["body"] = {"fine", 2};
    // Null counts as absent for the optional colophon, while a null title is refused. A colophon
    // of another type, such as 1 below, is refused too.
    json nullColophon = book(json::array());
    nullColophon["colophon"] = nullptr;
    json numberColophon = book(json::array());
    numberColophon["colophon"] = 1;
    json thesisAsText = book(json::array());
    thesisAsText["thesis"] = "words";
    json numberLine = book(json::array());
    numberLine["thesis"]["line"] = false;
    // Has no groups, just as an empty array would, yet is refused: the container's type counts
    // even when nothing is in it.
    json groupsAsObject = book(json::object());
    json missingEntries = book({{{"numeral", "I"}, {"title", "First"}}});
    // Puts unknown keys at three levels: the document, a group and an entry. The "n" matters most,
    // as the entry has a field of that name which must stay empty until the book is numbered.
    json withExtras = withEntry(entry("a"));
    withExtras["extra"] = {1, 2, 3};
    withExtras["groups"][0]["entries"][0]["n"] = "9.9";
    withExtras["groups"][0]["x"] = true;

    // The rows hold text, not json values, because some cannot be built as json: one is cut off
    // and one has a byte that is not UTF-8. The nesting row puts 100,000 arrays inside each other
    // under a key the decoder has no use for, and the book after it must still be read.
    const struct {
        const char* name;
        std::string text;
        bool accepted;
    } rows[] = {
        {"a whole book", withEntry(entry("a", "Pad")).dump(), true},
        {"entry without body", withEntry(noBody).dump(), false},
        {"where is a number", withEntry(numberWhere).dump(), false},
        {"title is null", withEntry(nullTitle).dump(), false},
        {"a paragraph that is a number", withEntry(bodyWithNumber).dump(), false},
        {"colophon null", nullColophon.dump(), true},
        {"colophon missing", book(json::array()).dump(), true},
        {"colophon a number", numberColophon.dump(), false},
        {"thesis is text", thesisAsText.dump(), false},
        {"line is a bool", numberLine.dump(), false},
        {"groups is an object", groupsAsObject.dump(), false},
        {"group without entries", missingEntries.dump(), false},
        {"extra keys and an n", withExtras.dump(), true},
        {"empty arrays", oneGroup(json::array()).dump(), true},
        {"not JSON", "{\"thesis\":", false},
        {"an array", "[]", false},
        {"invalid UTF-8", std::string("{\"thesis\":{\"heading\":\"\xff\",\"body\":[]},\"groups\":[]}"),
         false},
        {"deep nesting in an ignored key",
         "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') +
             ",\"thesis\":{\"heading\":\"h\",\"body\":[]},\"groups\":[]}",
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GravelManualBook::decode(QByteArray::fromStdString(row.text)).has_value(), row.accepted);
    }

    // The table compares acceptance alone. From here on the decoded values are checked, which
    // shows that an accepted odd key was ignored and not stored.
    const auto decoded = decode(withExtras);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->groups[0].entries[0].n, QString()); // never read from the file
    EXPECT_FALSE(decode(nullColophon)->colophon);
    EXPECT_FALSE(decode(book(json::array()))->thesis.line);
    EXPECT_EQ(decode(withEntry(entry("a", "Pad")))->groups[0].entries[0].where, QStringLiteral("Pad"));
}

// An entry goes when its "where" begins with "phone" in any case: "PHONE", "phones", "Phone only"
// and "Phone, tablet". "iPhone" and " phone" with its leading blank stay, and so does an entry
// with no "where".
TEST(GravelManualBook, NumbersByFilePositionThenDropsPhoneEntries) {
    // Group 1 is all phone entries, group 3 is empty in the file: both vanish, and the numbers keep
    // the file's positions.
    const json document = book(
        {{{"numeral", "I"}, {"title", "Phones"}, {"entries", {entry("p1", "PHONE"), entry("p2", "phones")}}},
         {{"numeral", "II"},
          {"title", "Mixed"},
          {"entries", {entry("a", "Pad"), entry("b", "Phone only"), entry("c")}}},
         {{"numeral", "III"}, {"title", "Empty"}, {"entries", json::array()}},
         {{"numeral", "IV"},
          {"title", "Kept"},
          {"entries", {entry("d", "iPhone"), entry("e", " phone"), entry("f", "Phone, tablet")}}}});
    // Numbering has to come first. Group II is numbered 2.1, 2.2, 2.3 and then loses 2.2, and
    // group IV loses 4.3. The other way round, the four entries left would become 1.1, 1.2, 2.1
    // and 2.2.
    const auto book = decode(document)->numbered().withoutPhoneEntries();
    ASSERT_EQ(book.groups.size(), 2u);
    EXPECT_EQ(book.groups[0].numeral, QStringLiteral("II"));
    EXPECT_EQ(book.groups[1].numeral, QStringLiteral("IV"));
    EXPECT_EQ(numbers(book), (QStringList{"2.1", "2.3", "4.1", "4.2"}));
    EXPECT_EQ(book.groups[1].entries[1].id, QStringLiteral("e"));
}

TEST(GravelManualBook, LoadTriesCandidatesInOrderAndFallsBack) {
    QTemporaryDir dir;
    // Returns the full path for use as a candidate. The QFile closes when the lambda returns, so
    // the bytes are on disk before load() opens the file.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // Well-formed JSON with a number as its thesis, so it is the decoder that refuses it and not
    // the parser.
    const QString broken = write("broken.json", "{\"thesis\": 3}");
    const QString good = write("good.json", QByteArray::fromStdString(oneGroup({entry("a")}).dump()));
    // One byte over the limit. Blanks would not decode either, so the message about size expected
    // below shows that size is what gets reported for this file.
    const QString huge = write("huge.json", QByteArray(GravelManualBook::kMaxFileBytes + 1, ' '));

    // Four unusable candidates come before the good one: no file, a directory, a wrong form and
    // too many bytes. None of them may end the search. The number 1.1 shows that load() also
    // numbers what it decodes.
    const auto loaded =
        GravelManualBook::load({dir.filePath("missing.json"), dir.path(), broken, huge, good});
    ASSERT_EQ(loaded.groups.size(), 1u);
    EXPECT_EQ(loaded.groups[0].entries[0].n, QStringLiteral("1.1"));

    // A book that is there but cannot be used says why, naming the first such candidate's trouble.
    struct Case {
        QStringList candidates;
        // The whole sentence, which must be the only paragraph of the thesis.
        QString says;
    };
    // A missing path is no trouble worth naming: the first row starts with one, yet broken.json is
    // reported. The second row has the same two bad files in the other order and names the other
    // one. The directory's name is cut from its path because QTemporaryDir makes it up on each
    // run.
    const Case damaged[] = {
        {{dir.filePath("missing.json"), broken, huge},
         "broken.json is not a field manual in the form this build reads."},
        {{huge, broken}, "huge.json is larger than 256 KiB, the most a book may hold."},
        {{dir.path()}, dir.path().section('/', -1) + " is not a regular file."},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.says.toStdString());
        const auto unreadable = GravelManualBook::load(c.candidates);
        EXPECT_EQ(unreadable.thesis.heading, QStringLiteral("The book could not be read"));
        EXPECT_EQ(unreadable.thesis.body, QStringList{c.says});
        EXPECT_TRUE(unreadable.groups.empty());
    }

    // With no candidate there at all, the result is the fallback book and not the unreadable one.
    // Its fields are also checked one by one, since equality with fallback() would hold whatever
    // that book said.
    const auto fallback = GravelManualBook::load({dir.filePath("missing.json"), dir.filePath("gone.json")});
    EXPECT_EQ(fallback, GravelManualBook::fallback());
    EXPECT_EQ(fallback.thesis.heading, QStringLiteral("The book is missing"));
    EXPECT_EQ(fallback.thesis.body, QStringList{"This build was made without its field manual."});
    EXPECT_FALSE(fallback.thesis.line);
    EXPECT_TRUE(fallback.groups.empty());
    EXPECT_FALSE(fallback.colophon);
}

} // namespace
} // namespace q27

namespace q27 {
namespace {

// What the rest of the program relies on in the book that ships.
TEST(GravelManualBook, TheShippedBook) {
    const GravelManualBook book = GravelManualBook::load();
    ASSERT_NE(book, GravelManualBook::fallback());
    // The line above rules out the missing book alone. A book that could not be read differs from
    // the fallback but has no groups, so this check is what stops the test there.
    ASSERT_FALSE(book.groups.empty());

    // All ids are gathered before any link is checked, because a link may point to an entry
    // further down the book.
    QSet<QString> numerals, ids;
    for (const auto& group : book.groups) {
        EXPECT_FALSE(numerals.contains(group.numeral)) << group.numeral.toStdString();
        numerals.insert(group.numeral);
        for (const auto& entry : group.entries) {
            EXPECT_FALSE(ids.contains(entry.id)) << entry.id.toStdString();
            ids.insert(entry.id);
        }
    }
    // The same eleven ids that ChapterFigureMath::figuredEntryIds() is expected to return. If an
    // entry were renamed in the book, its figure would have no entry to stand in.
    for (const char* figured : {"layout", "family-bar", "grid", "touch", "modes", "edit", "transport",
                                "steps", "link", "knobs", "deck"})
        EXPECT_TRUE(ids.contains(figured)) << figured;

    // A link passes if its target has the form isLiveLink() accepts and also names an entry, or
    // the top of the page, which is no entry. The second argument just labels a failure.
    const auto checkLinks = [&](const QString& paragraph, const std::string& where) {
        for (const auto& run : GravelManualMarkup::parse(paragraph)) {
            if (run.kind != GravelManualMarkup::Run::Kind::link) continue;
            SCOPED_TRACE(where + " -> " + run.target.toStdString());
            EXPECT_TRUE(GravelManualMarkup::isLiveLink(run.target));
            EXPECT_TRUE(ids.contains(run.target) || run.target == QLatin1String("manual-top"));
        }
    };
    for (const QString& paragraph : book.thesis.body)
        checkLinks(paragraph, "thesis");
    int phoneEntries = 0;
    for (const auto& group : book.groups) {
        for (const auto& entry : group.entries) {
            // A title is upper-cased before it is parsed, so a link in it could never resolve.
            for (const auto& run : GravelManualMarkup::parse(entry.title))
                EXPECT_NE(run.kind, GravelManualMarkup::Run::Kind::link) << entry.id.toStdString();
            for (const QString& paragraph : entry.body)
                checkLinks(paragraph, entry.id.toStdString());
            // Uses the same rule as the phone filter above. The && keeps an absent "where" from
            // being read and adds 0 or 1 to the count.
            phoneEntries += entry.where && entry.where->toLower().startsWith("phone");
        }
    }
    EXPECT_EQ(phoneEntries, 0);

    // The book tells what the face does: a hit pad stays lit until the pattern stops, sounding or not.
    QString words;
    for (const auto& group : book.groups)
        for (const auto& entry : group.entries)
            words += entry.body.join(' ');
    // Searches the paragraphs with their marks still in them, so a label or a strong mark placed
    // inside this phrase would make the check fail.
    EXPECT_TRUE(words.contains("stays lit until the pattern stops"));
    EXPECT_FALSE(words.contains("lights while it sounds"));

    // The words offered when a search finds nothing all find something.
    for (const char* hint : {"chop", "link", "tempo", "export"}) {
        // No figures are asked for, as they play no part in the search. A search without a hit
        // gives a plan whose first row is nothingFound, so looking at the front row is enough.
        const auto plan = GravelManualPagePlan::make(book, hint, {});
        EXPECT_NE(plan.rows.front().kind, GravelManualPagePlan::Row::Kind::nothingFound) << hint;
    }
}

} // namespace
} // namespace q27
