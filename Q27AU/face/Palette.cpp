/*
 * Turns hex strings into QColors and supplies the colours the interface paints with. A string is
 * trimmed, scanned as one number and split into components by its trimmed length, so a malformed
 * string still yields a colour. Each palette function builds its colour along that path on its
 * first call and then hands out the same object. darkWidgetPalette spreads these colours over the
 * roles of a QPalette, and withOpacity thins one of them for the placeholder text.
 */
#include "Q27AU/face/Palette.h"

#include "platform/Text.h"

#include <cstdint>

namespace q27 {

namespace {

// Works on whole code points, not UTF-16 units, so a character stored as a surrogate pair is
// judged once and never cut in half.
QString trimmed(QStringView text) {
    const QList<uint> codes = text.toUcs4();
    qsizetype first = 0, last = codes.size();
    while (first < last && !text::isLetterMarkOrNumber(codes[first]))
        ++first;
    while (last > first && !text::isLetterMarkOrNumber(codes[last - 1]))
        --last;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codes.constData()) + first, last - first);
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// An unsigned 64-bit hex number from the start of the text, saturating when it does not fit.
std::uint64_t scanHex(const QString& text) {
    qsizetype at = 0;
    // The prefix is skipped only when a hex digit follows it; otherwise the scan starts at the 0,
    // stops at the x and gives 0.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X') && hexDigit(text[2]) >= 0)
        at = 2;
    std::uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const int digit = hexDigit(text[at]);
        if (digit < 0) break;
        // Tested before the shift, which would push the top digit out of a value above 60 bits.
        // Sixteen F digits still fit; a seventeenth returns UINT64_MAX.
        if (value > (UINT64_MAX >> 4)) return UINT64_MAX;
        value = value << 4 | std::uint64_t(digit);
    }
    return value;
}

} // namespace

Color::Color(QStringView hex) {
    const QString text = trimmed(hex);
    const std::uint64_t v = scanHex(text);
    int a = 255, r = 200, g = 200, b = 200;
    // The count includes a 0x prefix: "0x1234" has six characters and reads as 00 12 34.
    switch (text::graphemeCount(text)) {
    case 8:
        a = int(v >> 24 & 0xFF), r = int(v >> 16 & 0xFF), g = int(v >> 8 & 0xFF), b = int(v & 0xFF);
        break;
    case 6:
        r = int(v >> 16 & 0xFF), g = int(v >> 8 & 0xFF), b = int(v & 0xFF);
        break;
    case 3:
        // Times 17 repeats the digit: F80 gives 255, 136, 0.
        r = int(v >> 8 & 0xF) * 17, g = int(v >> 4 & 0xF) * 17, b = int(v & 0xF) * 17;
        break;
    default:
        break;
    }
    rgba_ = QColor::fromRgb(r, g, b, a);
}

#define Q27_PALETTE_COLOUR(name, hex)                                                                        \
    const QColor& Palette::name() {                                                                          \
        static const QColor colour = Color(u"" hex);                                                         \
        return colour;                                                                                       \
    }
Q27_PALETTE_COLOUR(chassis, "17191C")
Q27_PALETTE_COLOUR(surface, "1E2126")
Q27_PALETTE_COLOUR(panel, "212429")
Q27_PALETTE_COLOUR(control, "2A2E34")
Q27_PALETTE_COLOUR(controlDim, "262A30")
Q27_PALETTE_COLOUR(hairline, "33373E")
Q27_PALETTE_COLOUR(ink, "E9E6DF")
Q27_PALETTE_COLOUR(inkDim, "8A8F97")
Q27_PALETTE_COLOUR(accent, "F4A62A")
Q27_PALETTE_COLOUR(red, "FF453A")
#undef Q27_PALETTE_COLOUR

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QPalette darkWidgetPalette() {
    QPalette palette;
    const QColor well = Color(u"0A0B0D");
    // All three groups get the same colours, so a window that loses focus does not change its
    // look.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, Palette::chassis());
        palette.setColor(group, QPalette::WindowText, Palette::ink());
        palette.setColor(group, QPalette::Base, well);
        palette.setColor(group, QPalette::AlternateBase, Palette::panel());
        palette.setColor(group, QPalette::Text, Palette::ink());
        palette.setColor(group, QPalette::PlaceholderText, withOpacity(Palette::inkDim(), 0.6));
        palette.setColor(group, QPalette::Button, Palette::control());
        palette.setColor(group, QPalette::ButtonText, Palette::ink());
        palette.setColor(group, QPalette::Highlight, Palette::accent());
        palette.setColor(group, QPalette::HighlightedText, Palette::chassis());
        palette.setColor(group, QPalette::Light, Palette::hairline());
        palette.setColor(group, QPalette::Mid, Palette::hairline());
        palette.setColor(group, QPalette::Dark, Palette::chassis());
        palette.setColor(group, QPalette::Shadow, Qt::black);
    }
    // Must follow the loop, which would set these two back to ink.
    palette.setColor(QPalette::Disabled, QPalette::Text, Palette::inkDim());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Palette::inkDim());
    return palette;
}

} // namespace q27
