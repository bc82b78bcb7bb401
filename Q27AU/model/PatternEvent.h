#pragma once
#include <cstdint>
#include <optional>

namespace q27 {

// One hit of a pattern slot. Stored in patterns.json as {"step", "pad", "velocity"?, "len"?}.
struct PatternEvent {
    std::int64_t step = 0;
    std::int64_t key = 0;                 // pad index 0-15 within the bank ("pad")
    std::optional<float> velocity;        // absent means 1.0
    std::optional<std::int64_t> duration; // "len": carried through loading and saving

    bool operator==(const PatternEvent&) const = default;
};

} // namespace q27
