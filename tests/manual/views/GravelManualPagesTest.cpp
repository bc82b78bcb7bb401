/*
 * Drives the manual's pages with real key, mouse and wheel events, then checks which rows are
 * shown, where the scroll bar ends and how often closing was asked for. The fixture's tests start
 * with open, which builds the pages from FieldManualView::setup and waits for an active window;
 * the helpers then read the live widgets. Searching changes which rows are hidden, and a link
 * clears the search before it scrolls, so the tests follow that order. The tests after the
 * fixture's cover the version line, the whole view over the shipped book and the values setup
 * returns.
 */
#include "Q27AU/face/SheetParts.h"
#include "Q27AU/manual/ChapterFigureMath.h"
#include "Q27AU/manual/views/FieldManualView.h"
#include "Q27AU/manual/views/GravelVersionLine.h"
#include "Q27AU/manual/views/ManualFonts.h"
#include "platform/Animation.h"
#include "tests/support/QtPrinters.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace q27 {
namespace {

using Kind = GravelManualPagePlan::Row::Kind;

// Joins the words with single spaces, and gives an empty string for zero. The word contains none
// of the needles searched for in the test book, so it adds height to a card without adding a
// match.
QString filler(int words) {
    QStringList out;
    for (int i = 0; i < words; ++i)
        out.append(QStringLiteral("filler"));
    return out.join(' ');
}

// The grid card lies well below the first screen, the links to it near the top, and enough text
// follows it to bring it to the top.
GravelManualBook testBook() {
    GravelManualBook book;
    book.thesis = {"Test book", {"Start at [[grid|the pads]]."}, "a line"};
    book.groups = {
        {"I",
         "First",
         {{"intro", "Intro", {"See [[grid|pads]] for the numbers.", filler(150)}, "Face", {}},
          {"long", "Long", {filler(300)}, {}, {}}}},
        {"II",
         "Second",
         {{"tempo", "Speed", {"Tap {{TEMPO}}.", filler(200)}, "Transport", {}},
          {"knobs", "Knobs", {"Turn them."}, {}, {}},
          {"grid", "The grid", {"Bottom left is 01, where grid starts."}, {}, {}}}},
        {"III", "Third", {{"after", "After", {filler(400)}, {}, {}}}},
    };
    book.colophon = "The end.";
    // Numbering gives each entry the n that shownCards collects: "intro" becomes 1.1, and "grid",
    // third in the second group, becomes 2.3.
    return book.numbered();
}

struct PagesFixture : ::testing::Test {
    // Counts calls of the close callback given to setup. The callback captures the fixture, which
    // owns the pages and so outlives them.
    int closed = 0;
    std::unique_ptr<GravelManualPages> pages;

    // Has to return void because it holds a fatal gtest assertion. It waits for the window to be
    // active since a line edit takes keyboard focus only in an active window, and the tests on
    // searching depend on that focus.
    void open(const GravelManualBook& book, QSize size = {560, 900}) {
        pages = std::make_unique<GravelManualPages>(FieldManualView::setup(book, [this] { ++closed; }));
        pages->resize(size);
        pages->show();
        pages->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pages.get()));
    }
    // Reads the row's own hidden flag, not its place on the screen: a card scrolled far below the
    // viewport still counts as shown, and a null row counts as not shown.
    bool shows(QWidget* row) const { return row && !row->isHidden(); }
    QStringList shownCards() const {
        QStringList ids;
        for (const auto* card : pages->findChildren<GravelManualEntry*>())
            if (shows(const_cast<GravelManualEntry*>(card))) ids.append(card->entry().n);
        // Sorted as strings so that the result does not depend on the order of the child widgets;
        // with single-digit numbers this is also the book's order.
        ids.sort();
        return ids;
    }
    // The card's y is measured in the scrolled content, so taking off the bar's value gives 0 when
    // the card's top meets the viewport's top, and a positive number while it is further down. The
    // id must belong to a card.
    int cardTopInViewport(const QString& id) const {
        return pages->card(id)->y() - pages->list()->verticalScrollBar()->value();
    }
    QLineEdit* search() const { return pages->header()->searchField()->edit(); }
};

TEST_F(PagesFixture, SearchShowsMatchingCardsAndMarksTheNeedle) {
    open(testBook());
    // The spaces typed around the word stay out of the needle, which is what the cards are matched
    // against.
    QTest::keyClicks(search(), "  grid  ");
    EXPECT_EQ(pages->needle(), QStringLiteral("grid"));
    EXPECT_EQ(shownCards(), QStringList{"2.3"}); // the link target "grid" in 1.1 is not its text
    // A heading goes with its cards: the first group has no match left, the second still has 2.3.
    // The thesis is hidden during a search even though it links to the grid card.
    EXPECT_FALSE(shows(pages->heading(0)));
    EXPECT_TRUE(shows(pages->heading(1)));
    EXPECT_FALSE(shows(pages->thesis()));
    EXPECT_FALSE(shows(pages->nothingFound()));
    EXPECT_FALSE(shows(pages->colophon()));
    EXPECT_FALSE(shows(pages->versionLine()));
    EXPECT_TRUE(shows(pages->header()->searchField()->clearButton()));
    const auto* grid = pages->card("grid");
    EXPECT_EQ(grid->title()->styledText().hits.size(), 1u);         // THE GRID
    EXPECT_EQ(grid->paragraphs()[0]->styledText().hits.size(), 1u); // "where grid starts"

    // An empty needle counts as no search, so the six cards return and the marks disappear. The
    // grid pointer is used again below, which relies on cards being hidden and shown rather than
    // built anew.
    pages->setQuery("   ");
    EXPECT_EQ(pages->needle(), QString());
    EXPECT_EQ(shownCards().size(), 6);
    EXPECT_TRUE(shows(pages->thesis()));
    EXPECT_TRUE(shows(pages->versionLine()));
    EXPECT_TRUE(shows(pages->header()->searchField()->clearButton())); // spaces count for the button
    EXPECT_TRUE(grid->title()->styledText().hits.empty());

    pages->setQuery("tempo"); // a label found by a lower-case needle, in group II only
    EXPECT_EQ(shownCards(), QStringList{"2.1"});
    EXPECT_EQ(pages->card("tempo")->paragraphs()[0]->styledText().hits.size(), 1u);

    QTest::mouseClick(pages->header()->searchField()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(pages->query(), QString());
    EXPECT_FALSE(shows(pages->header()->searchField()->clearButton()));
}

TEST_F(PagesFixture, NothingFoundShowsOnlyItsBlock) {
    open(testBook());
    pages->setQuery("xyz");
    EXPECT_EQ(pages->plan().rows, (std::vector<GravelManualPagePlan::Row>{{Kind::nothingFound}}));
    EXPECT_TRUE(shows(pages->nothingFound()));
    EXPECT_EQ(pages->nothingFound()->lineText(), QStringLiteral("NOTHING IN THE BOOK SAYS “XYZ”"));
    EXPECT_EQ(pages->nothingFound()->hintText(),
              QStringLiteral("Try a name off the faceplate: Chop, Link, Tempo, Export."));
    EXPECT_TRUE(shownCards().isEmpty());
    for (int g = 0; g < 2; ++g)
        EXPECT_FALSE(shows(pages->heading(g)));
    EXPECT_FALSE(shows(pages->colophon()));
    EXPECT_FALSE(shows(pages->versionLine()));
    // The id names no entry of the book. It stands for the top of whatever is shown, which here is
    // the block that says nothing was found.
    EXPECT_EQ(pages->rowForId("manual-top"), pages->nothingFound());
}

TEST_F(PagesFixture, TheFallbackBookShowsItsThesisAndFindsNothing) {
    open(GravelManualBook::fallback());
    EXPECT_TRUE(shows(pages->thesis()));
    EXPECT_TRUE(shows(pages->versionLine()));
    pages->setQuery("the");
    EXPECT_TRUE(shows(pages->nothingFound()));
    EXPECT_FALSE(shows(pages->thesis()));
}

TEST_F(PagesFixture, ALinkScrollsItsCardToTheTop) {
    open(testBook());
    QScrollBar* bar = pages->list()->verticalScrollBar();
    // Being greater than y - 1 means being at least y. With a smaller maximum the bar would stop
    // before the card's top reached the viewport's top, and the wait below could not succeed.
    ASSERT_GT(bar->maximum(), pages->card("grid")->y() - 1) << "the grid card must be reachable";
    StyledTextView* paragraph = pages->card("intro")->paragraphs()[0];
    const QRectF link = paragraph->linkRect("grid");
    ASSERT_FALSE(link.isEmpty());
    QTest::mouseClick(paragraph, Qt::LeftButton, {}, link.center().toPoint());
    // The scroll is animated, so the position is polled until the card arrives, with far more time
    // than the animation's 250 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cardTopInViewport("grid") == 0; }, 3000))
        << cardTopInViewport("grid");
}

TEST_F(PagesFixture, ALinkDuringASearchClearsItAndStillLandsOnItsTarget) {
    open(testBook());
    pages->setQuery("pads"); // only 1.1 holds "pads", with its link to grid
    ASSERT_EQ(shownCards(), QStringList{"1.1"});
    StyledTextView* paragraph = pages->card("intro")->paragraphs()[0];
    QTest::mouseClick(paragraph, Qt::LeftButton, {}, paragraph->linkRect("grid").center().toPoint());
    EXPECT_EQ(pages->query(), QString()); // at once
    // Bringing the hidden cards back moves the grid card down, so the scroll has to aim at its
    // place among all six cards and not at where it was during the search.
    EXPECT_EQ(shownCards().size(), 6);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cardTopInViewport("grid") == 0; }, 3000));
    // The thesis's own link works the same way.
    pages->list()->verticalScrollBar()->setValue(0);
    // The bar was set back to 0 first. Otherwise the grid card would still be at the top from the
    // previous click, and the wait would pass without any scroll.
    StyledTextView* thesis = pages->thesis()->paragraphs()[0];
    QTest::mouseClick(thesis, Qt::LeftButton, {}, thesis->linkRect("grid").center().toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return cardTopInViewport("grid") == 0; }, 3000));
}

TEST_F(PagesFixture, KeysAndTheCloseButton) {
    open(testBook());
    search()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages->searching(); }, 2000));
    QTest::keyClicks(search(), "grid");
    // Return gives up the focus but neither clears the search nor closes the pages.
    QTest::keyClick(search(), Qt::Key_Return);
    EXPECT_FALSE(pages->searching());
    EXPECT_EQ(pages->query(), QStringLiteral("grid")); // Return keeps the query
    EXPECT_EQ(closed, 0);

    // The query is still "grid" here, so Escape closes straight away instead of clearing the
    // search first. The key goes to the pages themselves because the search field no longer has
    // the focus.
    QTest::keyClick(pages.get(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    QTest::mouseClick(pages->header()->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 2);
}

TEST_F(PagesFixture, ScrollingByHandPutsTheKeyboardAway) {
    open(testBook());
    search()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages->searching(); }, 2000));
    QWidget* viewport = pages->list()->viewport();
    // One notch towards the user: a negative vertical angle raises the bar's value. sendEvent
    // returns after the event is handled, so the checks need no wait.
    QWheelEvent wheel(QPointF(100, 100), viewport->mapToGlobal(QPointF(100, 100)), {}, {0, -120},
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_GT(pages->list()->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(pages->searching());
}

// The presets and takes lists are plain scroll areas: the pages move as far as they do for a wheel's
// notch and for a touchpad's small steps.
TEST_F(PagesFixture, TheWheelAndTouchpadMoveThePagesAsTheyMoveTheOtherLists) {
    open(testBook());
    auto* column = new QWidget;
    // Tall enough that the longest case, 180 pixels, never meets the end of the list.
    column->setMinimumHeight(20000);
    std::unique_ptr<QScrollArea> presets(plainScrollArea(column, nullptr));
    presets->resize(560, 600);
    presets->show();
    // Rewinds the list, sends the steps as separate wheel events and returns where the bar ends.
    // Each case adds up to whole notches of 120, so no part of a notch is left over for the next
    // one: five steps of 24 make 120 and must give the same 60 pixels as a single notch.
    const auto scrollBy = [](QAbstractScrollArea& list, const std::vector<int>& steps) {
        list.verticalScrollBar()->setValue(0);
        QWidget* viewport = list.viewport();
        for (const int step : steps) {
            QWheelEvent wheel(QPointF(100, 100), viewport->mapToGlobal(QPointF(100, 100)), {}, {0, -step},
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        }
        return list.verticalScrollBar()->value();
    };
    const struct {
        const char* name;
        std::vector<int> steps; // eighths of a degree, downwards
        int pixels;
    } cases[] = {
        {"one notch", {120}, 60},
        {"three notches", {120, 120, 120}, 180},
        {"a touchpad's notch in small steps", {24, 24, 24, 24, 24}, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are held to a fixed number and not just to each other, so a change that moved
        // both alike would still fail.
        EXPECT_EQ(scrollBy(*presets, c.steps), c.pixels);
        EXPECT_EQ(scrollBy(*pages->list(), c.steps), c.pixels);
    }
}

// A link's scroll, stepped: 0.25 s, ease-in-out, half-way at half time.
TEST_F(PagesFixture, ALinksScrollEasesInAndOut) {
    open(testBook());
    QScrollBar* bar = pages->list()->verticalScrollBar();
    // The bar starts at 0, so the card's y is both the value to reach and the whole distance to
    // travel.
    const int target = pages->card("grid")->y();
    ASSERT_GT(target, 0);
    pages->goTo("grid");
    QPropertyAnimation* scroll = pages->linkScroll();
    ASSERT_EQ(scroll->state(), QAbstractAnimation::Running);
    // Paused so that real time cannot move the animation on; setCurrentTime then puts it at exact
    // moments.
    scroll->pause();
    EXPECT_EQ(scroll->duration(), 250);
    EXPECT_EQ(scroll->easingCurve(), easing::easeInOut());
    scroll->setCurrentTime(125);
    // The curve is symmetric, so half the time gives half the distance. Integer division drops a
    // half pixel: a target of 901 expects 450.
    EXPECT_EQ(bar->value(), target / 2);
    scroll->setCurrentTime(250);
    EXPECT_EQ(bar->value(), target);
}

TEST_F(PagesFixture, TheHeaderIsCompactBelow600) {
    open(testBook(), {560, 700});
    EXPECT_TRUE(pages->header()->titleBlock()->compact());
    EXPECT_EQ(QFontInfo(pages->header()->titleBlock()->fieldManualFont()).pixelSize(), 8);
    // No event loop runs between the resize and the checks, so the header has to switch its layout
    // and font as part of the resize. The height stays at 700, which leaves the width as the
    // cause.
    pages->resize(800, 700);
    EXPECT_FALSE(pages->header()->titleBlock()->compact());
    EXPECT_EQ(QFontInfo(pages->header()->titleBlock()->fieldManualFont()).pixelSize(), 10);
    EXPECT_EQ(pages->header()->titleBlock()->accessibleName(), QStringLiteral("Q-27 field manual"));
}

TEST(GravelVersionLine, TextAndAccessibleName) {
    const QString version = versionText({{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", "212"}});
    // The drawn text puts the version in capitals after a middle dot, while the accessible label
    // puts it in lower case after a comma.
    EXPECT_EQ(GravelVersionLine::text("Q-27", version), QStringLiteral("Q-27 · VERSION 1.4 · BUILD 212"));
    EXPECT_EQ(GravelVersionLine::accessibleLabel("Q-27", version),
              QStringLiteral("Q-27, version 1.4 · build 212"));
    EXPECT_EQ(GravelVersionLine::text("Q27-X", version).left(6), QStringLiteral("Q27-X ")); // never split
    const GravelVersionLine line("Q-27");
    // A line built from the plate alone takes the version of the running program, which differs
    // between builds, so it is compared with the same function and not with a literal.
    EXPECT_EQ(line.styledText().text, QStringLiteral("Q-27 · ") + GravelVersionLine::versionText());
    EXPECT_EQ(line.accessibleName(), QStringLiteral("Q-27, ") + GravelVersionLine::versionText().toLower());
}

// The real manual over the shipped book, as the sheet will hold it.
TEST(FieldManualView, OpensOnTheShippedBookAndSearchesIt) {
    FieldManualView view;
    int closeRequests = 0;
    QObject::connect(&view, &FieldManualView::closeRequested, [&] { ++closeRequests; });
    view.resize(560, 1018);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    GravelManualPages* pages = view.pages();
    EXPECT_EQ(pages->list()->verticalScrollBar()->value(), 0);

    // The sheet is the page colour to its edges, and the plate's hyphen is amber between ink.
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(4, shot.height() - 4), toColor(manualPage));
    EXPECT_EQ(shot.pixelColor(4, 4), toColor(manualPage));
    const QRect plate = pages->header()->titleBlock()->geometry().adjusted(0, 0, 0, -14);
    // Only exact colour matches are counted, each adding 1. Smoothed edges of the letters have
    // mixed colours and do not count, which is why the limits are low.
    int amber = 0, ink = 0;
    for (int y = plate.top(); y <= plate.bottom(); ++y)
        for (int x = plate.left(); x <= plate.right(); ++x) {
            amber += shot.pixelColor(x, y) == toColor(FieldManualView::ink().accent);
            ink += shot.pixelColor(x, y) == toColor(manualInk);
        }
    EXPECT_GT(amber, 10);
    EXPECT_GT(ink, 50);
    // Ties the list of figures to the shipped book: an id in the list without an entry of that
    // name stops the test, so an entry with a figure must be renamed in both places.
    for (const QString& id : ChapterFigureMath::figuredEntryIds()) {
        SCOPED_TRACE(id.toStdString());
        ASSERT_TRUE(pages->card(id));
        EXPECT_TRUE(pages->card(id)->figure());
        EXPECT_GT(pages->card(id)->figure()->height(), 0);
    }
    // Depends on the book's wording: the shipped grid entry must not contain "tape", or its card
    // would stay.
    QTest::keyClicks(pages->header()->searchField()->edit(), "tape");
    EXPECT_TRUE(pages->card("tape") && !pages->card("tape")->isHidden());
    EXPECT_TRUE(pages->card("grid")->isHidden());
    // Escape reaches the pages, and their close callback comes out as the view's signal, even with
    // a search under way.
    QTest::keyClick(pages, Qt::Key_Escape);
    EXPECT_EQ(closeRequests, 1);
}

TEST(FieldManualView, Configuration) {
    const auto setup = FieldManualView::setup(GravelManualBook::fallback(), {});
    EXPECT_EQ(setup.plate, QStringLiteral("Q-27"));
    EXPECT_EQ(setup.hint, QStringLiteral("CHOP, LINK, TEMPO, EXPORT"));
    // The first two inks are the same amber and the third is nearly black; the leading FF makes
    // each of them opaque.
    EXPECT_EQ(setup.ink, (GravelManualInk{Argb{0xFFF4A62A}, Argb{0xFFF4A62A}, Argb{0xFF17181A}}));
    EXPECT_EQ(setup.figured, (QSet<QString>{"layout", "family-bar", "grid", "touch", "modes", "edit",
                                            "transport", "steps", "link", "knobs", "deck"}));
    EXPECT_EQ(setup.front([](const QString&) {}), nullptr); // nothing under the thesis
}

} // namespace
} // namespace q27
