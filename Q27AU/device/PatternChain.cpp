/*
 * Picks the slots that play in turn, joins their events into one list of hits, and maps a running
 * step count back to a slot and its step. flatten() offsets each slot by the lengths before it,
 * and locate() takes those lengths off again, so both need the same chain in the same order.
 */
#include "Q27AU/device/PatternChain.h"

#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/PatternStore.h"

namespace q27 {

std::vector<std::int64_t> chainOf(const PatternStore& store, std::int64_t bank) {
    if (store.isLinked(bank)) {
        std::vector<std::int64_t> filled = store.filledSlots(bank);
        if (!filled.empty()) return filled;
    }
    return {store.currentSlot(bank)};
}

FlatPattern flatten(std::span<const std::int64_t> chain, const PatternStore& store, std::int64_t bank,
                    std::span<PadSlot* const> pads) {
    FlatPattern flat;
    std::int64_t offset = 0;
    for (const std::int64_t slot : chain) {
        const std::int64_t length = store.bars(bank, slot) * PatternStore::stepsPerBar;
        if (const auto found = store.patterns().find(PatternStore::slotKey(bank, slot));
            found != store.patterns().end()) {
            for (const PatternEvent& event : found->second) {
                // A step past its slot's length would otherwise land in the next slot.
                if (event.step < 0 || event.step >= length || event.key < 0 || event.key >= std::ssize(pads))
                    continue;
                const PadSlot& pad = *pads[std::size_t(event.key)];
                if (!pad.hasSample()) continue;
                flat.hits.push_back(
                    {int(offset + event.step), int(event.key), pad.volume() * event.velocity.value_or(1.0f)});
            }
        }
        // Added for a slot without events too, so that it still takes up its time.
        offset += length;
    }
    flat.steps = int(offset);
    return flat;
}

ChainPosition locate(std::int64_t n, std::span<const std::int64_t> lengths) {
    std::int64_t total = 0;
    for (const std::int64_t length : lengths)
        total += length;
    if (total < 2) total = 1;
    // % keeps the sign of n: with a total of 32, -1 stays -1, and adding 32 makes it 31.
    std::int64_t left = ((n % total) + total) % total;
    for (std::size_t index = 0; index < lengths.size(); ++index) {
        if (left < lengths[index]) return {index, left};
        left -= lengths[index];
    }
    // Reached when no slot has a length above 0 or the chain is empty.
    return {lengths.empty() ? 0 : lengths.size() - 1, 0};
}

} // namespace q27
