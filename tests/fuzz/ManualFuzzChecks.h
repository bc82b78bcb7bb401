#pragma once
// Properties every paragraph of the manual keeps, whatever text it holds.
#include "Q27AU/manual/GravelManualMarkup.h"
#include "tests/fuzz/FuzzCheck.h"

namespace q27::fuzz {

inline void checkParagraph(const QString& paragraph, const QString& needle) {
    const GravelManualInk ink{Argb{0xFFF4A62A}, Argb{0xFFF4A62A}, Argb{0xFF17181A}};
    const auto runs = GravelManualMarkup::parse(paragraph);
    QString shown;
    for (const auto& run : runs) {
        FUZZ_CHECK(run.kind != GravelManualMarkup::Run::Kind::text || !run.text.isEmpty());
        shown += run.shown();
    }
    for (bool inked : {false, true}) {
        const StyledText styled = GravelManualMarkup::attributed(paragraph, needle, ink, inked);
        FUZZ_CHECK(styled.text == shown);
        qsizetype end = 0;
        for (const StyledSpan& span : styled.spans) {
            FUZZ_CHECK(span.start == end && span.length > 0);
            end += span.length;
        }
        FUZZ_CHECK(end == styled.text.size());
        end = 0;
        for (const StyledHit& hit : styled.hits) {
            FUZZ_CHECK(hit.start >= end && hit.length == needle.size() &&
                       hit.start + hit.length <= styled.text.size());
            end = hit.start + hit.length;
        }
    }
    (void)GravelManualMarkup::plainText(paragraph);
}

} // namespace q27::fuzz
