/*
 * Works on text as raw bytes for the pattern code: checking, trimming, splitting, upper-casing and
 * reading numbers. trimmed() and trimmedPartsAtMiddleDot() return views into the caller's text,
 * which must outlive them, while uppercased() returns a string of its own.
 */
#include "Q27AU/patterns/PatternText.h"

#include "platform/Text.h"

#include <QString>

#include <charconv>
#include <limits>

namespace q27::patterntext {

bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        char32_t minimum = 0;
        char32_t cp = 0;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1, minimum = 0x80, cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, minimum = 0x800, cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, minimum = 0x10000, cp = lead & 0x07;
        } else {
            // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
            return false;
        }
        // The distance counts the lead byte too, so it must exceed extra: E2 82 at the end leaves
        // 2 bytes where 3 are needed.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes
        // must reach.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p += extra + 1;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> trimmedPartsAtMiddleDot(std::string_view text) {
    constexpr std::string_view middleDot = "\u00B7";
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(middleDot);
        // Without a further dot, at is npos and the whole rest becomes the last part. Empty text
        // therefore gives one empty part.
        parts.push_back(trimmed(text.substr(0, at)));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + middleDot.size());
    }
}

std::string uppercased(std::string_view text) {
    std::string ascii(text);
    bool onlyAscii = true;
    for (char& c : ascii) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            onlyAscii = false;
            break;
        }
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // After a non-ASCII byte the half-converted copy is dropped and the conversion starts again
    // from the untouched input.
    if (onlyAscii) return ascii;
    const QString upper =
        text::uppercased(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return upper.toStdString();
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // Only digits are left by now, so the failure to expect is a number too large for 64 unsigned
    // bits.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > largest + 1) return std::nullopt;
        // The smallest value, -9223372036854775808, has a magnitude one above the largest positive
        // number. It is returned directly because that magnitude does not fit the signed type to
        // be negated.
        return magnitude == largest + 1 ? std::numeric_limits<std::int64_t>::min()
                                        : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > largest) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

} // namespace q27::patterntext
