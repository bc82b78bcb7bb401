#include "Q27AU/model/PatternEvent.h"

#include "Q27AU/model/JsonNumbers.h"

namespace q27 {

nlohmann::ordered_json PatternEvent::toJson() const {
    nlohmann::ordered_json hit = {{"step", step}, {"pad", key}};
    if (velocity) hit["velocity"] = json_numbers::forWriting(*velocity);
    if (duration) hit["len"] = *duration;
    return hit;
}

std::optional<PatternEvent> PatternEvent::fromJson(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto member = [&](const char* name) -> const nlohmann::json* {
        const auto found = value.find(name);
        return found == value.end() ? nullptr : &*found;
    };
    const auto* step = member("step");
    const auto* pad = member("pad");
    if (!step || !pad) return std::nullopt;
    PatternEvent event;
    const auto stepValue = json_numbers::asInteger(*step);
    const auto padValue = json_numbers::asInteger(*pad);
    if (!stepValue || !padValue) return std::nullopt;
    event.step = *stepValue;
    event.key = *padValue;
    if (const auto* velocity = member("velocity"); velocity && !velocity->is_null()) {
        event.velocity = json_numbers::asFloat(*velocity);
        if (!event.velocity) return std::nullopt;
    }
    if (const auto* length = member("len"); length && !length->is_null()) {
        event.duration = json_numbers::asInteger(*length);
        if (!event.duration) return std::nullopt;
    }
    return event;
}

} // namespace q27
