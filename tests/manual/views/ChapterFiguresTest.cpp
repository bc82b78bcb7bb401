/*
 * Draws the manual's figures and the wordmark into images and checks them by the colour of chosen
 * pixels, next to the plain numbers the drawings are based on. render() fetches a figure by entry
 * id, gives it the height it asks for at a width and paints it on the card colour, so one pixel is
 * one point and the probes can be worked out from the layout. One test records the drawn texts
 * instead, because words cannot be read back from pixels.
 */
#include "Q27AU/manual/views/ChapterFigures.h"
#include "Q27AU/engine/realtime/PadGrid.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/manual/ChapterFigureMath.h"
#include "Q27AU/manual/views/FieldManualView.h"
#include "Q27AU/manual/views/ManualFonts.h"
#include "Q27AU/manual/views/Wordmark.h"
#include "tests/device/DrawnTexts.h"
#include "tests/support/QtPrinters.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <memory>

namespace q27 {
namespace {

using Math = ChapterFigureMath;

// The figure drawn at a width onto the card colour, one pixel per point.
QImage render(const QString& id, int width) {
    // The caller owns the widget that figure() returns, so it is held here and freed once the
    // image is done. An unknown id gives null.
    std::unique_ptr<QWidget> figure(FieldManualView::figure(id));
    EXPECT_TRUE(figure);
    // The height depends on the width because notes and captions wrap, so it has to be asked for
    // at this very width.
    figure->resize(width, figure->heightForWidth(width));
    QImage image(figure->size(), QImage::Format_ARGB32);
    // The figure is rendered without its window background, so the card colour has to be in the
    // image first. Otherwise the pixels it leaves untouched would be undefined.
    image.fill(toColor(manualCard));
    QPainter painter(&image);
    figure->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Compares each channel on its own, with the tolerance included, and ignores alpha.
bool near(QColor a, const QColor& c, int tolerance = 24) {
    return std::abs(a.red() - c.red()) <= tolerance && std::abs(a.green() - c.green()) <= tolerance &&
           std::abs(a.blue() - c.blue()) <= tolerance;
}
bool isAccent(QColor c) {
    return near(c, Palette::accent());
}
// Clearly warmer than the card: amber light of any strength.
bool amberish(QColor c) {
    return c.red() - c.blue() > 30;
}

TEST(ChapterFigures, NumbersBehindTheDrawings) {
    EXPECT_EQ(Math::figuredEntryIds(), (QStringList{"layout", "family-bar", "grid", "touch", "modes", "edit",
                                                    "transport", "steps", "link", "knobs", "deck"}));
    EXPECT_NEAR(Math::levelOpacity(0.3), 0.426, 1e-9);
    EXPECT_NEAR(Math::levelOpacity(0.65), 0.713, 1e-9);
    EXPECT_NEAR(Math::levelOpacity(1), 1, 1e-9);
    EXPECT_FALSE(Math::levelGlows(0.65));
    EXPECT_TRUE(Math::levelGlows(1));
    EXPECT_EQ(Math::padNumber(3, 0), 1); // bottom left
    EXPECT_EQ(Math::padNumber(0, 3), 16);
    EXPECT_EQ(Math::padNumber(0, 0), 13);

    double lowest = 100, highest = 0;
    int kept = 0;
    for (int bar = 0; bar < Math::kDeckBars; ++bar) {
        lowest = std::min(lowest, Math::deckBarHeight(bar));
        highest = std::max(highest, Math::deckBarHeight(bar));
        kept += Math::isKeptBar(bar);
    }
    EXPECT_DOUBLE_EQ(Math::deckBarHeight(0), 11);
    EXPECT_GE(lowest, 11);
    EXPECT_LE(highest, 35);
    EXPECT_GT(highest, 34.9);
    // Bars 9 to 26 make 18. The checks below pin both edges, so the total and the edges together
    // leave no room for a hole in the span.
    EXPECT_EQ(kept, 18);
    EXPECT_FALSE(Math::isKeptBar(8));
    EXPECT_TRUE(Math::isKeptBar(9));
    EXPECT_TRUE(Math::isKeptBar(26));
    EXPECT_FALSE(Math::isKeptBar(27));
}

// The refused ids are near misses in case, hyphen or a trailing blank, along with the empty id and
// "manual-top", which is a link target but no entry. The match has to be exact.
TEST(ChapterFigures, OnlyTheElevenExactIdsHaveOne) {
    for (const char* id : {"Layout", "family bar", "", "grid ", "manual-top"})
        EXPECT_EQ(FieldManualView::figure(id), nullptr) << id;
    for (const QString& id : Math::figuredEntryIds()) {
        std::unique_ptr<QWidget> figure(FieldManualView::figure(id));
        ASSERT_TRUE(figure) << id.toStdString();
        EXPECT_EQ(static_cast<ChapterFigure*>(figure.get())->id(), id);
    }
}

TEST(ChapterFigures, EveryFigureDrawsNarrowAndWideAndNotesWrap) {
    for (const QString& id : Math::figuredEntryIds()) {
        SCOPED_TRACE(id.toStdString());
        const QImage narrow = render(id, 200), wide = render(id, 640);
        EXPECT_GT(narrow.height(), 10);
        // Equal heights are allowed here since not every figure has text that wraps. The five
        // named below must really grow.
        EXPECT_GE(narrow.height(), wide.height());
    }
    // Notes and captions take more lines, never fewer letters, when the card is narrow.
    for (const char* id : {"touch", "modes", "deck", "link", "layout"})
        EXPECT_GT(render(id, 200).height(), render(id, 640).height()) << id;
}

TEST(ChapterFigures, PadGridLightsOnlyTheBottomLeftPad) {
    const int width = 400;
    const QImage image = render("grid", width);
    // Four cells share the width left by three gaps of 3: (400 - 9) / 4 = 97.75. Rows are 25
    // apart, so the probe for the bottom left pad is at 6, 79.
    const double cell = (width - 9) / 4.0;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
            // Inside the cell, off its number.
            const QPoint probe(int(column * (cell + 3) + 6), row * 25 + 4);
            // Works both ways: the one pad must be lit and the other fifteen must not.
            EXPECT_EQ(isAccent(image.pixelColor(probe)), row == 3 && column == 0);
        }
    }
}

TEST(ChapterFigures, DeckLightsTheKeptSpan) {
    const int width = 400;
    const QImage image = render("deck", width);
    // Thirty-six bars of 3 with 35 gaps of 2 are 178 wide, centred in 400, so the first bar starts
    // at 111. Bars are 5 apart and the probe sits 1.5 inside: bar 9 is read at 157.
    const double left = (width - (36 * 3 + 35 * 2)) / 2.0;
    const int middle = (42 + 16) / 2;
    for (int bar = 0; bar < Math::kDeckBars; ++bar) {
        SCOPED_TRACE(bar);
        const QColor colour = image.pixelColor(int(left + bar * 5 + 1.5), middle);
        EXPECT_EQ(isAccent(colour), Math::isKeptBar(bar));
    }
}

// The sample editor's chop fills the bank's pads from the top row's left pad on; the editor figure's
// chop row says where.
TEST(ChapterFigures, TheEditFigureSaysWhereAChopStarts) {
    std::unique_ptr<QWidget> figure(FieldManualView::figure("edit"));
    ASSERT_TRUE(figure);
    figure->resize(640, figure->heightForWidth(640));
    // A paint device that keeps the strings drawn on it, so the figure is rendered to it without
    // an image.
    test::DrawnTexts texts(figure->size());
    figure->render(&texts);
    QStringList drawn;
    for (const test::DrawnTexts::Text& text : texts.texts())
        drawn << text.text;
    // The number comes from printedPadNumber(), so the figure's words must follow the numbering
    // that PadGrid uses.
    EXPECT_TRUE(drawn.contains(QStringLiteral("SLICES ONTO PADS FROM %1").arg(printedPadNumber(0))))
        << drawn.join(" | ").toStdString();
}

TEST(ChapterFigures, OnlyTheHardSquareGlows) {
    const QImage image = render("touch", 500);
    // The squares are 34 wide in columns as wide as their captions, 14 apart; probe 3 points
    // outside each square's left edge, level with its middle.
    double x = 0;
    for (const auto& [name, glows] : {std::pair{"LIGHT", false}, {"FIRM", false}, {"HARD", true}}) {
        // A column is as wide as its caption but at least 34, the width of the square, which is
        // centred in it. The caption has to be measured in the font the figure uses, or the probes
        // for the later squares would drift.
        const double column =
            std::max(34.0, QFontMetricsF(manualFont(7, QFont::DemiBold, FontDesign::mono, 1))
                               .horizontalAdvance(QString::fromLatin1(name)));
        const double squareLeft = x + (column - 34) / 2;
        SCOPED_TRACE(name);
        EXPECT_TRUE(amberish(image.pixelColor(int(squareLeft + 17), 17))); // the square itself
        // The first square can start less than 3 points from the image's edge, and the probe would
        // then fall outside the image. The probe on the right has the gap of 14 to fall in.
        if (squareLeft >= 3) {
            EXPECT_EQ(amberish(image.pixelColor(int(squareLeft - 3), 17)), glows);
        }
        EXPECT_EQ(amberish(image.pixelColor(int(squareLeft + 34 + 2), 17)), glows);
        x += column + 14;
    }
}

TEST(Wordmark, ThreeRunsInkAccentInk) {
    const auto runs = wordmark();
    EXPECT_EQ(runs[0].text, QStringLiteral("Q"));
    EXPECT_EQ(runs[1].text, QStringLiteral("-"));
    EXPECT_EQ(runs[2].text, QStringLiteral("27"));
    EXPECT_EQ(runs[0].colour, Palette::ink());
    EXPECT_EQ(runs[1].colour, Palette::accent());
    EXPECT_EQ(runs[2].colour, Palette::ink());

    // Drawn large on the chassis: the hyphen's pixels are amber, the letters' are ink.
    const QFont font = manualFont(80, QFont::Bold);
    const QSizeF size = wordmarkSize(font);
    QImage image(size.toSize() + QSize(4, 4), QImage::Format_ARGB32);
    image.fill(Palette::chassis());
    QPainter painter(&image);
    // Without smoothing, each pixel has one pure colour. Blended edges would match neither ink,
    // accent nor chassis and would be counted as stray.
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    const QFontMetricsF metrics(font);
    // The text is placed by its baseline, so the ascent is added to the margin of 2 to keep the
    // tops of the letters inside the image.
    paintWordmark(painter, font, {2, 2 + metrics.ascent()});
    painter.end();
    const double q = metrics.horizontalAdvance("Q"), hyphen = metrics.horizontalAdvance("-");
    int accent = 0, ink = 0, stray = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (near(c, Palette::chassis(), 2)) continue;
            // The hyphen's columns start after the margin and the advance of "Q" and are as wide
            // as its own advance. Accent counts only inside them and ink only outside.
            const bool inHyphen = x >= 2 + q && x < 2 + q + hyphen;
            if (inHyphen && near(c, Palette::accent(), 2))
                ++accent;
            else if (!inHyphen && near(c, Palette::ink(), 2))
                ++ink;
            else
                ++stray;
        }
    }
    EXPECT_GT(accent, 50);
    EXPECT_GT(ink, 500);
    // No stray pixel means that no letter reaches into the hyphen's columns, no accent lies
    // outside them, and no third colour was drawn.
    EXPECT_EQ(stray, 0);
}

} // namespace
} // namespace q27
