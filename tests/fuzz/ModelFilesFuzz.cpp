// Feeds bytes to the decoders of state.json, patterns.json and patternBars.json: never a crash, and
// a decoded state list encodes again.
#include "Q27AU/model/PadData.h"
#include "Q27AU/model/PatternStore.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto records = q27::PadData::decodeList(bytes)) {
        if (!q27::PadData::encodeList(*records)) std::abort();
    }
    q27::PatternStore::decodePatterns(bytes);
    q27::PatternStore::decodeBars(bytes);
    return 0;
}
