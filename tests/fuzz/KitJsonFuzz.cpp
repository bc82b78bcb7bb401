// Feeds bytes to the kit.json decoder: never a crash, and whatever decodes survives a round trip.
#include "Q27AU/engine/Q27AUShared.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    const auto kit = q27::Q27AUShared::Kit::decode(json);
    if (!kit) return 0;
    const auto again = q27::Q27AUShared::Kit::decode(kit->encode());
    if (!again || !(*again == *kit)) std::abort();
    return 0;
}
