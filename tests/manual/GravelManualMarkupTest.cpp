/*
 * Checks the three steps from a marked-up paragraph to what the reader sees. parse() splits it
 * into runs, attributed() turns the runs into shown text with styled spans and search hits, and
 * Entry::plainText() reduces an entry to bare words. The small builders at the top state expected
 * runs and styles briefly, so that the tables read as input beside result. Offsets in spans and
 * hits refer to the shown text, not to the paragraph with its marks.
 */
#include "Q27AU/manual/GravelManualMarkup.h"
#include "Q27AU/manual/GravelManualBook.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace q27 {

// GoogleTest finds this through the namespace of Run, so it has to stand in q27 itself. Inside the
// unnamed namespace below it would not be found, and failures would print raw bytes.
void PrintTo(const GravelManualMarkup::Run& run, std::ostream* os) {
    // Indexed by the value of the kind, so the words must keep the order of the enumerators in
    // Run::Kind.
    static const char* kinds[] = {"text", "label", "link", "strong"};
    *os << kinds[int(run.kind)] << "(" << run.target.toStdString() << (run.target.isEmpty() ? "" : "|")
        << run.text.toStdString() << ")";
}

namespace {

using MarkRun = GravelManualMarkup::Run;
using Kind = MarkRun::Kind;

MarkRun text(const char16_t* t) {
    return {Kind::text, QString::fromUtf16(t), {}};
}
MarkRun label(const char16_t* t) {
    return {Kind::label, QString::fromUtf16(t), {}};
}
// Takes the target first, as the mark [[target|visible]] is written, while Run stores the visible
// text before the target.
MarkRun link(const char16_t* target, const char16_t* visible) {
    return {Kind::link, QString::fromUtf16(visible), QString::fromUtf16(target)};
}
MarkRun strong(const char16_t* t) {
    return {Kind::strong, QString::fromUtf16(t), {}};
}

const GravelManualInk kInk{Argb{0xFFF4A62A}, Argb{0xFFF4A62A}, Argb{0xFF17181A}};

TextStyle inkedLabel() {
    TextStyle s;
    s.labelFont = true;
    s.kerning = 0.7;
    s.foreground = manualInk;
    return s;
}
TextStyle liveLink(const QString& target) {
    TextStyle s;
    s.underline = true;
    s.link = target;
    return s;
}
// Strong text stays bold without ink and loses just its colour. A label is different: without ink
// it keeps no style at all.
TextStyle strongStyle(bool inked) {
    TextStyle s;
    s.bold = true;
    if (inked) s.foreground = manualInk;
    return s;
}

// A mark that is empty, unclosed or malformed stays in the text as written. A link splits at its
// first bar, so [[a|b|c]] shows "b|c", and its target may be neither empty nor contain a bracket.
// What is inside a strong mark is not parsed again. In the row with \v and \f, the first pair of
// stars cannot close across the break, so the stars after "m" open a mark that closes before "n",
// which makes the blank between them strong. An empty paragraph gives no runs.
TEST(GravelManualMarkup, ParseTable) {
    const struct {
        const char16_t* paragraph;
        std::vector<MarkRun> runs;
    } rows[] = {
        {u"Press {{PLAY}} to start.", {text(u"Press "), label(u"PLAY"), text(u" to start.")}},
        {u"{{tempo}}", {label(u"tempo")}},
        {u"See [[grid|the pads]].", {text(u"See "), link(u"grid", u"the pads"), text(u".")}},
        {u"[[a|b|c]]", {link(u"a", u"b|c")}},
        {u"**{{A}}**", {strong(u"{{A}}")}},
        {u"{{}}", {text(u"{{}}")}},
        {u"{{A", {text(u"{{A")}},
        {u"[[|x]] [[a]x|y]]", {text(u"[[|x]] [[a]x|y]]")}},
        {u"", {}},
        {u"plain", {text(u"plain")}},
        {u"{{A}}{{B}}**c**", {label(u"A"), label(u"B"), strong(u"c")}},
        // No mark spans a line break of any kind.
        {u"**a\nb**", {text(u"**a\nb**")}},
        {u"{{c\rd}}", {text(u"{{c\rd}}")}},
        {u"**e\u2028f**", {text(u"**e\u2028f**")}},
        {u"[[g|h\u2029i]]", {text(u"[[g|h\u2029i]]")}},
        {u"**j\u0085k**", {text(u"**j\u0085k**")}},
        {u"**l\vm** **n\fo**", {text(u"**l\vm"), strong(u" "), text(u"n\fo**")}},
        {u"**unclosed {{A}}", {text(u"**unclosed "), label(u"A")}},
        // Offsets are UTF-16 code units: a character outside the BMP before a mark counts twice.
        {u"\U0001F941 {{kick}}", {text(u"\U0001F941 "), label(u"kick")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.paragraph).toStdString());
        EXPECT_EQ(GravelManualMarkup::parse(QString::fromUtf16(row.paragraph)), row.runs);
    }
}

// The arguments are the paragraph, the search needle, the colours and whether the text is inked.
// The spans cover the shown text without gaps: "Press " is 0 to 6, "PLAY" 6 to 10, and the
// remaining ten characters end at 20.
TEST(GravelManualMarkup, AttributedRuns) {
    const auto pressPlay = GravelManualMarkup::attributed("Press {{PLAY}} to start.", "", kInk, true);
    EXPECT_EQ(pressPlay.text, QStringLiteral("Press PLAY to start."));
    ASSERT_EQ(pressPlay.spans.size(), 3u);
    EXPECT_EQ(pressPlay.spans[0], (StyledSpan{0, 6, {}}));
    EXPECT_EQ(pressPlay.spans[1], (StyledSpan{6, 4, inkedLabel()}));
    EXPECT_EQ(pressPlay.spans[2], (StyledSpan{10, 10, {}}));

    // Not inked: upper-cased, nothing else.
    const auto title = GravelManualMarkup::attributed("{{tempo}}", "", kInk, false);
    EXPECT_EQ(title.text, QStringLiteral("TEMPO"));
    EXPECT_EQ(title.spans, (std::vector<StyledSpan>{{0, 5, {}}}));
    // Full upper-case mapping can lengthen a label; later offsets follow the shown text.
    const auto strasse = GravelManualMarkup::attributed(QStringLiteral("{{straße}} x"), "", kInk, true);
    EXPECT_EQ(strasse.text, QStringLiteral("STRASSE x"));
    EXPECT_EQ(strasse.spans[1].start, 7);

    const auto seeGrid = GravelManualMarkup::attributed("See [[grid|the pads]].", "", kInk, true);
    // The target appears in the style and not in the text, so the span covers just the eight
    // characters of "the pads".
    EXPECT_EQ(seeGrid.spans[1], (StyledSpan{4, 8, liveLink("grid")}));
    // The target is carried exactly as written: a URL class would lower-case the host.
    EXPECT_EQ(GravelManualMarkup::attributed("[[Grid|x]]", "", kInk, true).spans[0].style.link,
              QStringLiteral("Grid"));
    // A colon, a blank or a slash in the target makes the link dead. It still parses as a link and
    // its words are shown, but with a plain style, so there is nothing to click.
    for (const char* dead : {"[[note:x|site]]", "[[a b|site]]", "[[/x|site]]"}) {
        SCOPED_TRACE(dead);
        EXPECT_EQ(GravelManualMarkup::attributed(dead, "", kInk, true).spans[0].style, TextStyle{});
    }

    // The inner braces are shown as they stand and get no label style, because a strong mark is
    // not parsed any deeper.
    EXPECT_EQ(GravelManualMarkup::attributed("**{{A}}**", "", kInk, true).spans[0].style, strongStyle(true));
    EXPECT_EQ(GravelManualMarkup::attributed("**A**", "", kInk, false).spans[0].style, strongStyle(false));
}

// The search runs over the shown text as a whole. "Set the " is eight characters, so TEMPO is
// found at 8. In "hold it" the needle "d i" begins in the strong run and ends in the plain one,
// and is still one hit. After a hit the search goes on behind it, which gives two hits in "aaaa"
// and not three. An empty needle finds nothing.
TEST(GravelManualMarkup, HighlightTable) {
    const struct {
        const char* paragraph;
        const char* needle;
        std::vector<std::pair<qsizetype, qsizetype>> hits;
    } rows[] = {
        {"Set the {{tempo}} first", "tempo", {{8, 5}}}, // found in the shown TEMPO
        {"aaaa", "aa", {{0, 2}, {2, 2}}},               // never overlapping
        {"tap, tap and TAP", "tap", {{0, 3}, {5, 3}, {13, 3}}},
        {"**hold** it", "d i", {{3, 3}}}, // across two runs
        {"anything", "", {}},
        {"café", "CAFÉ", {{0, 4}}}, // case folds,
        {"café", "cafe", {}},       // diacritics do not
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.paragraph);
        const auto styled = GravelManualMarkup::attributed(QString::fromUtf8(row.paragraph),
                                                           QString::fromUtf8(row.needle), kInk, true);
        std::vector<std::pair<qsizetype, qsizetype>> hits;
        for (const StyledHit& hit : styled.hits) {
            hits.emplace_back(hit.start, hit.length);
            EXPECT_EQ(hit.foreground, kInk.onAccent);
            EXPECT_EQ(hit.background, kInk.accentSoft);
        }
        EXPECT_EQ(hits, row.hits);
    }

    // A hit's colours take the place of a label's ink; the label font stays.
    const auto marked = GravelManualMarkup::attributed("{{tempo}}", "emp", kInk, true);
    // The needle matches "EMP", positions 1 to 3 of TEMPO. Position 0 lies outside the hit and
    // keeps the label's ink.
    EXPECT_EQ(marked.styleAt(0).foreground, manualInk);
    const TextStyle hit = marked.styleAt(1);
    EXPECT_TRUE(hit.labelFont);
    EXPECT_EQ(hit.foreground, kInk.onAccent);
    EXPECT_EQ(hit.background, kInk.accentSoft);
}

// Drops the signs of the marks, shows a link by its visible text and joins paragraphs with one
// blank. A label keeps its own case here: "tempo" stays small, where attributed() would show
// TEMPO. An entry without a body gives an empty string, and its title is not used instead.
TEST(GravelManualMarkup, PlainTextKeepsMarksAsWritten) {
    const GravelManualBook::Entry entry{
        "e", "Title", {"One **two**.", "See [[grid|pads]]. {{tempo}}"}, {}, {}};
    EXPECT_EQ(entry.plainText(), QStringLiteral("One two. See pads. tempo"));
    EXPECT_EQ((GravelManualBook::Entry{"e", "t", {}, {}, {}}).plainText(), QString());
}

} // namespace
} // namespace q27
