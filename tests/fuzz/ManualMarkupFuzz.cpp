// Feeds text to the manual's markup: the first byte splits the input into a paragraph and a search
// needle, read as UTF-8 or, for odd first bytes, as raw UTF-16 (lone surrogates included). The
// paragraph is then laid out as the manual shows it. scripts/fuzz keeps inputs to 4 KiB, so that a run
// tries thousands; bench/ManualBench.cpp times the layout of a book as large as is read.
#include "Q27AU/manual/views/ManualFonts.h"
#include "Q27AU/manual/views/StyledTextView.h"
#include "tests/fuzz/ManualFuzzChecks.h"

#include <QApplication>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "ManualMarkupFuzz";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    return 0;
}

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
    const QString text = read(reinterpret_cast<const std::uint8_t*>(paragraph.constData()), paragraphSize);
    const QString search = read(reinterpret_cast<const std::uint8_t*>(needle.constData()), split);
    q27::fuzz::checkParagraph(text, search);

    static q27::StyledTextView view({q27::manualFont(14.5, QFont::Normal), Qt::white, Qt::yellow, 5});
    const q27::GravelManualInk ink{q27::Argb{0xFFF4A62A}, q27::Argb{0xFFF4A62A}, q27::Argb{0xFF17181A}};
    view.setStyledText(q27::GravelManualMarkup::attributed(text, search, ink, true));
    FUZZ_CHECK(view.heightForWidth(320) > 0);
    return 0;
}
