/*
 * Keeps the section tags of the pattern slots as one dictionary in the user defaults, read whole
 * and changed one entry at a time inside the defaults' update call.
 */
#include "Q27AU/patterns/PatternSection.h"

namespace q27 {

namespace {

// Bank 0, slot 2 gives "0_2", both counted from zero.
std::string slotKey(int bank, int slot) {
    return std::to_string(bank) + "_" + std::to_string(slot);
}

// Empty when the value is not a dictionary of texts.
std::map<std::string, std::string> readTags(const UserDefaults::Value& stored) {
    if (!stored.is_object()) return {};
    std::map<std::string, std::string> tags;
    for (const auto& [key, value] : stored.items()) {
        // One value that is not text discards the whole dictionary, so the next setSection()
        // stores its own entry at most.
        if (!value.is_string()) return {};
        tags.emplace(key, value.get<std::string>());
    }
    return tags;
}

} // namespace

std::map<std::string, std::string> PatternSection::loadSlotSections(UserDefaults& defaults) {
    const auto stored = defaults.object(slotSectionsKey);
    return stored ? readTags(*stored) : std::map<std::string, std::string>{};
}

void PatternSection::setSection(const std::optional<std::string>& tag, int bank, int slot,
                                UserDefaults& defaults) {
    // Only this slot's entry changes, so another instance's tags of other slots stay.
    defaults.update(slotSectionsKey, [tag, key = slotKey(bank, slot)](UserDefaults::Value& stored) {
        // Makes the value an object of texts whatever was stored before, which the indexing and
        // the erase below need.
        stored = UserDefaults::Value(readTags(stored));
        if (tag)
            stored[key] = *tag;
        else
            stored.erase(key);
    });
}

std::optional<std::string> PatternSection::section(int bank, int slot, UserDefaults& defaults) {
    const auto tags = loadSlotSections(defaults);
    const auto found = tags.find(slotKey(bank, slot));
    if (found == tags.end()) return std::nullopt;
    return found->second;
}

} // namespace q27
