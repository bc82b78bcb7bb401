// Feeds bytes to the field manual's book decoder: whatever decodes numbers, filters, plans its pages
// and renders every paragraph and title without fault.
#include "Q27AU/manual/GravelManualBook.h"
#include "Q27AU/manual/GravelManualPagePlan.h"
#include "platform/Text.h"
#include "tests/fuzz/ManualFuzzChecks.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace q27;
    const auto decoded = GravelManualBook::decode(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!decoded) return 0;
    const GravelManualBook book = decoded->numbered().withoutPhoneEntries();
    std::size_t entries = 0;
    for (const auto& group : book.groups) {
        FUZZ_CHECK(!group.entries.empty());
        for (const auto& entry : group.entries) {
            FUZZ_CHECK(!entry.n.isEmpty());
            fuzz::checkParagraph(text::uppercased(entry.title), QStringLiteral("a"));
            for (const QString& paragraph : entry.body)
                fuzz::checkParagraph(paragraph, QStringLiteral("a"));
            ++entries;
        }
    }
    for (const QString& paragraph : book.thesis.body)
        fuzz::checkParagraph(paragraph, {});
    const QSet<QString> figured{QStringLiteral("grid")};
    const auto whole = GravelManualPagePlan::make(book, {}, figured);
    FUZZ_CHECK(whole.rows.size() >= 3 + entries);
    (void)GravelManualPagePlan::make(book, QStringLiteral("e"), figured);
    return 0;
}
