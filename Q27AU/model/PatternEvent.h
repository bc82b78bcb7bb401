#pragma once
#include <nlohmann/json_fwd.hpp>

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

    // The stored form; absent members are left out.
    nlohmann::ordered_json toJson() const;
    // nullopt when "step" or "pad" is missing or any known member holds the wrong kind of value;
    // other members are ignored and a null optional member counts as absent.
    static std::optional<PatternEvent> fromJson(const nlohmann::json& value);
};

} // namespace q27
