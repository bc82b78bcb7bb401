#include "Q27AU/face/Symbols.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <string>

namespace {

// The symbols the screen's controls, header, pattern panel and part face name, the sample
// editor's and the tape sheet's.
const char* const screenSymbols[] = {
    "play.fill",
    "stop.fill",
    "record.circle",
    "stop.circle",
    "metronome",
    "dot.radiowaves.left.and.right",
    "chevron.left",
    "chevron.right",
    "recordingtape",
    "list.bullet",
    "arrow.up.left.and.arrow.down.right",
    "arrow.down.right.and.arrow.up.left",
    "link",
    "slider.horizontal.3",
    "waveform",
    "square.and.arrow.down",
    "mic.fill",
    "trash",
    "forward.end.fill",
    "pause.fill",
    "repeat",
    "minus.magnifyingglass",
    "plus.magnifyingglass",
    "largecircle.fill.circle",
    "stop.circle.fill",
    "tray.and.arrow.down.fill",
    "shippingbox",
    "shippingbox.fill",
    "books.vertical.fill",
    "icloud.and.arrow.up",
    "square.and.arrow.up",
};

struct Ink {
    int pixels = 0;
    QRect bounds;
};

Ink inkOf(const char* name, QSize size, QRectF rect, QFont::Weight weight = QFont::Normal) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        q27::drawSymbol(painter, QString::fromLatin1(name), rect, Qt::white, weight);
    }
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) {
                ++ink.pixels;
                ink.bounds |= QRect(x, y, 1, 1);
            }
    return ink;
}

TEST(Symbols, EveryNamedSymbolDrawsInsideItsRect) {
    const QRectF rect(10, 10, 40, 40);
    for (const char* name : screenSymbols) {
        SCOPED_TRACE(name);
        const Ink ink = inkOf(name, QSize(60, 60), rect);
        EXPECT_GT(ink.pixels, 40);
        EXPECT_TRUE(rect.toAlignedRect().adjusted(-1, -1, 1, 1).contains(ink.bounds));
        // As large as fits: it reaches across at least most of the rect one way or the other.
        EXPECT_GE(std::max(ink.bounds.width(), ink.bounds.height()), 30);
    }
}

TEST(Symbols, BoldDrawsHeavierThanRegular) {
    const QRectF rect(0, 0, 26, 26);
    for (const char* name : {"chevron.left", "metronome", "link"}) {
        SCOPED_TRACE(name);
        EXPECT_GT(inkOf(name, QSize(26, 26), rect, QFont::Bold).pixels,
                  inkOf(name, QSize(26, 26), rect, QFont::Normal).pixels);
    }
}

std::vector<std::string> warnings;

void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg) warnings.push_back(message.toStdString());
}

TEST(Symbols, AnUnknownNameDrawsNothingAndIsReportedOnce) {
    warnings.clear();
    const auto previous = qInstallMessageHandler(keepWarning);
    const Ink first = inkOf("no.such.symbol", QSize(20, 20), QRectF(0, 0, 20, 20));
    const Ink again = inkOf("no.such.symbol", QSize(20, 20), QRectF(0, 0, 20, 20));
    inkOf("nor.this.one", QSize(20, 20), QRectF(0, 0, 20, 20));
    qInstallMessageHandler(previous);

    EXPECT_EQ(first.pixels, 0);
    EXPECT_EQ(again.pixels, 0);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("no.such.symbol"), std::string::npos);
    EXPECT_NE(warnings[1].find("nor.this.one"), std::string::npos);
}

} // namespace
