#include "Q27AU/patterns/PatternSection.h"

namespace q27 {

namespace {

std::string slotKey(int bank, int slot) {
    return std::to_string(bank) + "_" + std::to_string(slot);
}

} // namespace

std::map<std::string, std::string> PatternSection::loadSlotSections(UserDefaults& defaults) {
    const auto stored = defaults.object(slotSectionsKey);
    if (!stored || !stored->is_object()) return {};
    std::map<std::string, std::string> tags;
    for (const auto& [key, value] : stored->items()) {
        if (!value.is_string()) return {};
        tags.emplace(key, value.get<std::string>());
    }
    return tags;
}

void PatternSection::setSection(const std::optional<std::string>& tag, int bank, int slot,
                                UserDefaults& defaults) {
    auto tags = loadSlotSections(defaults);
    if (tag)
        tags[slotKey(bank, slot)] = *tag;
    else
        tags.erase(slotKey(bank, slot));
    defaults.set(slotSectionsKey, UserDefaults::Value(tags));
}

std::optional<std::string> PatternSection::section(int bank, int slot, UserDefaults& defaults) {
    const auto tags = loadSlotSections(defaults);
    const auto found = tags.find(slotKey(bank, slot));
    if (found == tags.end()) return std::nullopt;
    return found->second;
}

} // namespace q27
