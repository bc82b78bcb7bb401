// Feeds text to the manual's markup: the first byte splits the input into a paragraph and a search
// needle, read as UTF-8 or, for odd first bytes, as raw UTF-16 (lone surrogates included).
#include "tests/fuzz/ManualFuzzChecks.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool utf16 = data[0] & 1;
    const std::size_t split = std::min<std::size_t>(data[0] >> 1, size - 1);
    const auto* needleBytes = data + 1;
    const auto* paragraphBytes = data + 1 + split;
    const std::size_t paragraphSize = size - 1 - split;
    const auto read = [utf16](const std::uint8_t* bytes, std::size_t n) {
        return utf16 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes), qsizetype(n / 2))
                     : QString::fromUtf8(reinterpret_cast<const char*>(bytes), qsizetype(n));
    };
    // Unaligned UTF-16 is copied first.
    const QByteArray needle(reinterpret_cast<const char*>(needleBytes), qsizetype(split));
    const QByteArray paragraph(reinterpret_cast<const char*>(paragraphBytes), qsizetype(paragraphSize));
    q27::fuzz::checkParagraph(
        read(reinterpret_cast<const std::uint8_t*>(paragraph.constData()), paragraphSize),
        read(reinterpret_cast<const std::uint8_t*>(needle.constData()), split));
    return 0;
}
