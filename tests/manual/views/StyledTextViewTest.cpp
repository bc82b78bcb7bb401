#include "Q27AU/manual/views/StyledTextView.h"
#include "Q27AU/manual/GravelManualMarkup.h"
#include "Q27AU/manual/views/ManualFonts.h"
#include "tests/support/QtPrinters.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace q27 {
namespace {

const GravelManualInk kInk{Argb{0xFFF4A62A}, Argb{0xFFF4A62A}, Argb{0xFF17181A}};

TEST(StyledTextView, WrapsToItsWidthAndReportsLinksByTheirRawTarget) {
    StyledTextView view({manualFont(14.5, QFont::Normal), Qt::white, Qt::yellow, 5});
    view.setStyledText(GravelManualMarkup::attributed(
        "Some words before [[Grid|the pads]], a [[note:x|dead one]] and some words after them.", "", kInk,
        true));
    EXPECT_GT(view.heightForWidth(120), view.heightForWidth(700));
    view.resize(700, view.heightForWidth(700));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    const QRectF link = view.linkRect("Grid");
    ASSERT_FALSE(link.isEmpty());
    EXPECT_EQ(view.linkAt(link.center().toPoint()), QStringLiteral("Grid"));
    EXPECT_TRUE(view.linkRect("note:x").isEmpty()); // shown as plain text
    EXPECT_EQ(view.linkAt(QPoint(2, 2)), QString());

    QSignalSpy activated(&view, &StyledTextView::linkActivated);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, link.center().toPoint());
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated[0][0].toString(), QStringLiteral("Grid"));

    // New hits leave the laid-out text as it is.
    const int height = view.heightForWidth(700);
    view.setStyledText(GravelManualMarkup::attributed(
        "Some words before [[Grid|the pads]], a [[note:x|dead one]] and some words after them.", "words",
        kInk, true));
    EXPECT_EQ(view.styledText().hits.size(), 2u);
    EXPECT_EQ(view.heightForWidth(700), height);
}

// Inserted run by run, each insert laid the whole paragraph out again: 20,000 styled runs held the
// window for minutes. Built whole, every run keeps its style and the last link lies at the end.
TEST(StyledTextView, AParagraphOfManyStyledRunsIsBuiltWhole) {
    QString paragraph;
    for (int run = 0; run < 20000; ++run)
        paragraph += "**a** ";
    paragraph += "[[end|last]]";
    const StyledText styled = GravelManualMarkup::attributed(paragraph, "", kInk, true);
    ASSERT_EQ(styled.spans.size(), 40001u);
    StyledTextView view({manualFont(14.5, QFont::Normal), Qt::white, Qt::yellow, 5});
    view.setStyledText(styled);
    const int height = view.heightForWidth(320);
    view.resize(320, height);
    EXPECT_GT(height, 500 * QFontMetrics(manualFont(14.5, QFont::Normal)).height()); // wrapped, not cut
    const QRectF last = view.linkRect("end");
    ASSERT_FALSE(last.isEmpty());
    EXPECT_GT(last.top(), 0.95 * height);
    EXPECT_EQ(view.linkAt(last.center().toPoint()), QStringLiteral("end"));
}

} // namespace
} // namespace q27
