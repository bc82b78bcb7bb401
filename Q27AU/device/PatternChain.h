#pragma once
#include "Q27AU/engine/realtime/HostPattern.h"

#include <cstdint>
#include <span>
#include <vector>

namespace q27 {

class PadSlot;
class PatternStore;

// The slots of a bank that play one after another: the filled slots in order when the bank is
// linked and any slot is filled, else the lit slot alone.
std::vector<std::int64_t> chainOf(const PatternStore& store, std::int64_t bank);

// The chain laid end to end as the unit plays it.
struct FlatPattern {
    int steps = 0;
    std::vector<HostPattern::Hit> hits;
};
// Each slot is bars × 16 steps; an event counts when its step lies inside its slot, its pad is 0-15
// and that pad of `pads` holds a sample; its level is the pad's volume × (velocity or 1), unclamped.
FlatPattern flatten(std::span<const std::int64_t> chain, const PatternStore& store, std::int64_t bank,
                    std::span<PadSlot* const> pads);

// Where the unit's step number `n` falls in a chain of slots of these lengths (in steps): the index
// into the chain and the step within that slot. The count wraps, negative numbers included; a
// chain shorter than two steps counts as one step long.
struct ChainPosition {
    std::size_t index = 0;
    std::int64_t step = 0;
};
ChainPosition locate(std::int64_t n, std::span<const std::int64_t> lengths);

} // namespace q27
