/*
 * Supplies one shared empty table, built on the first call, and the check for loaded pads.
 */
#include "Q27AU/engine/realtime/PadBuffer.h"

namespace q27 {

std::shared_ptr<const PadTable> PadTable::empty() {
    static const std::shared_ptr<const PadTable> table = [] {
        auto t = std::make_shared<PadTable>();
        t->name = "EMPTY";
        return t;
    }();
    return table;
}

bool PadTable::hasAnyPad() const {
    // A buffer counts even when playable() would reject it.
    for (const auto& pad : pads)
        if (pad) return true;
    return false;
}

} // namespace q27
