#include "Q27AU/face/Palette.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace q27;

TEST(PaletteTest, HexTextReadsByItsTrimmedLength) {
    struct Case {
        QString text;
        QColor expected;
    };
    const Case cases[] = {
        {"#F4A62A", QColor(244, 166, 42)},
        {"F4A62A", QColor(244, 166, 42)},
        {"  F4A62A \n", QColor(244, 166, 42)},
        {"FFF", QColor(255, 255, 255)},
        {"F80", QColor(255, 136, 0)},
        {"80FF0000", QColor(255, 0, 0, 128)}, // opacity first
        {"12345", QColor(200, 200, 200)},
        {"", QColor(200, 200, 200)},
        {"#", QColor(200, 200, 200)},
        {"GGGGGG", QColor(0, 0, 0)},                        // six characters, nothing scans
        {"0x1E2126", QColor(30, 33, 38, 0)},                // eight characters with the prefix
        {"12G456", QColor(0, 0, 0x12)},                     // scanning stops at G
        {"FFFFFFFFFFFFFFFFFFFFFF", QColor(200, 200, 200)},  // too long, and more than 64 bits
        {QStringLiteral("F80\u0301"), QColor(255, 136, 0)}, // a mark stays, and counts as no character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QColor color = Color(c.text);
        EXPECT_EQ(color.rgba(), c.expected.rgba());
    }
}

TEST(PaletteTest, NamedColoursAndTheKnobAliases) {
    EXPECT_EQ(Palette::knobRing(), Palette::hairline());
    EXPECT_EQ(Palette::knobPointer(), Palette::ink());
    EXPECT_EQ(Palette::knobLabel(), Palette::inkDim());
    EXPECT_EQ(Palette::accent(), QColor(244, 166, 42));
    EXPECT_EQ(Palette::chassis(), QColor(23, 25, 28));
    EXPECT_EQ(Palette::red(), QColor(255, 69, 58));
    EXPECT_EQ(Palette::controlDim().alpha(), 255);
}
