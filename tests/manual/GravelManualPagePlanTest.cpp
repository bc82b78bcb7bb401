/*
 * Checks which rows the manual's page shows, for the whole book and for a search, and the short
 * texts around them. smallBook() supplies one numbered book with the word "grid" planted in many
 * places, and rows() runs the plan on it with a fixed pair of figured entries. A row refers to its
 * group and entry by index, so the tests compare plans without any view.
 */
#include "Q27AU/manual/GravelManualPagePlan.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace q27 {
namespace {

using Plan = GravelManualPagePlan;
using Kind = Plan::Row::Kind;

// "grid" stands in the thesis, a group title, a "where", an id, a link target and the colophon,
// but in just one entry title. A search that looked in any of the wrong places would return extra
// cards.
GravelManualBook smallBook() {
    GravelManualBook book;
    book.thesis = {"An instrument", {"It mentions grid in the thesis."}, "a line"};
    book.groups = {
        {"I", "Grid group title", {{"layout", "The face", {"Six zones."}, "Pad", {}}}},
        {"II",
         "Second",
         {{"pads", "Pads", {"Sixteen of them."}, "grid", {}},
          {"grid", "The {{grid}}", {"Bottom left is 01."}, {}, {}},
          {"tempo", "Speed", {"Tap {{TEMPO}}, or see [[grid|the pads]]."}, {}, {}}}},
    };
    book.colophon = "grid colophon";
    // Numbered so that the entry "tempo" really carries 2.3. Otherwise the search for "2.3" would
    // find nothing for the wrong reason.
    return book.numbered();
}

// The ids given here are those with a figure. They set the last field of a card row, so it is true
// for card 0, 0 (layout) and card 1, 1 (grid).
std::vector<Plan::Row> rows(const GravelManualBook& book, const char* needle) {
    return Plan::make(book, QString::fromUtf8(needle), {"grid", "layout"}).rows;
}

TEST(GravelManualPagePlan, WholeBookWithoutANeedle) {
    const std::vector<Plan::Row> expected{
        {Kind::thesis},     {Kind::front},       {Kind::heading, 0},       {Kind::card, 0, 0, true},
        {Kind::heading, 1}, {Kind::card, 1, 0},  {Kind::card, 1, 1, true}, {Kind::card, 1, 2},
        {Kind::colophon},   {Kind::versionLine},
    };
    EXPECT_EQ(rows(smallBook(), ""), expected);

    auto noColophon = smallBook();
    noColophon.colophon.reset();
    EXPECT_EQ(rows(noColophon, "").back(), Plan::Row{Kind::versionLine});
    // Leaving out the colophon takes away its own row and no other: nine rows instead of ten.
    EXPECT_EQ(rows(noColophon, "").size(), expected.size() - 1);
}

// A search keeps the matching cards and the headings of their groups, and drops the thesis, front,
// colophon and version rows. The indices still count from the whole book, so a lone hit in the
// second group keeps group 1. No match at all gives the single row nothingFound.
TEST(GravelManualPagePlan, SearchTable) {
    const struct {
        const char* query;
        std::vector<Plan::Row> rows;
    } table[] = {
        // The title is searched as written ("The {{grid}}") and the body through its plain text, so
        // a link's target does not count; nor do the group title, `where`, thesis and colophon.
        {"grid", {{Kind::heading, 1}, {Kind::card, 1, 1, true}}},
        {"GRID", {{Kind::heading, 1}, {Kind::card, 1, 1, true}}},
        {"tempo", {{Kind::heading, 1}, {Kind::card, 1, 2}}},    // a label found by a lower-case needle
        {"the pads", {{Kind::heading, 1}, {Kind::card, 1, 2}}}, // a link by its visible text
        {"2.3", {{Kind::nothingFound}}},                        // numbers are not searched
        {"zones", {{Kind::heading, 0}, {Kind::card, 0, 0, true}}},
        {"xyz", {{Kind::nothingFound}}},
        {"{{", {{Kind::heading, 1}, {Kind::card, 1, 1, true}}}, // marks in a title count as written
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.query);
        EXPECT_EQ(rows(smallBook(), row.query), row.rows);
    }
    // The fallback book finds nothing for any needle.
    EXPECT_EQ(rows(GravelManualBook::fallback(), "a"), (std::vector<Plan::Row>{{Kind::nothingFound}}));
    EXPECT_EQ(rows(GravelManualBook::fallback(), ""),
              (std::vector<Plan::Row>{{Kind::thesis}, {Kind::front}, {Kind::versionLine}}));
}

// needle() trims blanks and tabs at both ends but leaves line breaks, and a needle of nothing but
// blanks becomes empty, which shows the whole book.
TEST(GravelManualPagePlan, Texts) {
    EXPECT_EQ(Plan::needle("  grid  "), QStringLiteral("grid"));
    EXPECT_EQ(Plan::needle("\t \t"), QString());
    EXPECT_EQ(Plan::needle("\ngrid\n"), QStringLiteral("\ngrid\n"));
    EXPECT_EQ(Plan::needle(" two words "), QStringLiteral("two words"));

    // At most one split is made, and empty pieces are left out without using it up. So "-Q-27"
    // still splits into Q and 27, "Q-27-X" keeps its second hyphen, and "Q--27" leaves "-27" as
    // the rest.
    const std::pair<const char*, QStringList> plates[] = {
        {"Q-27", {"Q", "27"}},
        {"Q27", {"Q27"}},
        {"Q-27-X", {"Q", "27-X"}},
        {"-Q-27", {"Q", "27"}},
        {"Q-", {"Q"}},
        {"--", {}},
        {"", {}},
        {"Q--27", {"Q", "-27"}},
    };
    for (const auto& [plate, parts] : plates) {
        SCOPED_TRACE(plate);
        EXPECT_EQ(Plan::splitPlate(plate), parts);
    }

    EXPECT_EQ(Plan::capitalizedWords("CHOP, LINK, TEMPO, EXPORT"),
              QStringLiteral("Chop, Link, Tempo, Export"));
    // A word begins after a blank, tab or line break, and these are kept as they are, double
    // blanks included. The rest of each word is lower-cased, accented letters too.
    EXPECT_EQ(Plan::capitalizedWords("mIxEd\tcase\nlines  éTÉ"), QStringLiteral("Mixed\tCase\nLines  Été"));
    EXPECT_EQ(Plan::hintLine("CHOP, LINK, TEMPO, EXPORT"),
              QStringLiteral("Try a name off the faceplate: Chop, Link, Tempo, Export."));
    EXPECT_EQ(Plan::nothingFoundLine("xyz"), QStringLiteral("NOTHING IN THE BOOK SAYS “XYZ”"));
}

} // namespace
} // namespace q27
