/*
 * Converts one hit to and from its JSON object. Reading checks the two required members first,
 * then the optional ones, and gives up at the first bad value, so the caller gets a whole event or
 * nothing.
 */
#include "Q27AU/model/PatternEvent.h"

#include "platform/JsonValues.h"

namespace q27 {

nlohmann::ordered_json PatternEvent::toJson() const {
    nlohmann::ordered_json hit = {{"step", step}, {"pad", key}};
    if (velocity) hit["velocity"] = jsonvalue::shortestFloat(*velocity);
    if (duration) hit["len"] = *duration;
    return hit;
}

std::optional<PatternEvent> PatternEvent::fromJson(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto* step = jsonvalue::member(value, "step");
    const auto* pad = jsonvalue::member(value, "pad");
    if (!step || !pad) return std::nullopt;
    PatternEvent event;
    const auto stepValue = jsonvalue::asInteger(*step);
    const auto padValue = jsonvalue::asInteger(*pad);
    if (!stepValue || !padValue) return std::nullopt;
    event.step = *stepValue;
    event.key = *padValue;
    if (const auto* velocity = jsonvalue::member(value, "velocity")) {
        // The conversion result goes straight into the optional, so an empty one here means a
        // wrong kind of value; an absent member never enters this block.
        event.velocity = jsonvalue::asFloat(*velocity);
        if (!event.velocity) return std::nullopt;
    }
    if (const auto* length = jsonvalue::member(value, "len")) {
        event.duration = jsonvalue::asInteger(*length);
        if (!event.duration) return std::nullopt;
    }
    return event;
}

} // namespace q27
