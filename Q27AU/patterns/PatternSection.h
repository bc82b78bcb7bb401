#pragma once
#include "platform/UserDefaults.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace q27 {

// A part of a song made from a preset (PatternPreset::section). Each pattern slot remembers the
// section it holds as a three-letter tag in the user defaults.
class PatternSection {
public:
    enum Value : std::uint8_t { intro, verse, chorus, bridge, breakdown, outro };
    static constexpr std::array<Value, 6> allCases{intro, verse, chorus, bridge, breakdown, outro};
    // What LAY THE SONG puts on slots P1-P8: 56 bars. BREAK is no part of it.
    static constexpr std::array<Value, 8> songOrder{intro,  verse,  chorus, verse,
                                                    chorus, bridge, chorus, outro};

    constexpr PatternSection(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    constexpr std::string_view rawValue() const { return rows[value_].rawValue; }
    constexpr std::string_view tag() const { return rows[value_].tag; }
    constexpr int bars() const { return rows[value_].bars; }
    static constexpr std::optional<PatternSection> fromRawValue(std::string_view text) {
        for (Value section : allCases)
            if (rows[section].rawValue == text) return PatternSection(section);
        return std::nullopt;
    }

    // ---- Slot tags: {"<bank>_<slot>": tag} under "q27.slotSections".
    static constexpr const char* slotSectionsKey = "q27.slotSections";
    // Empty when nothing is stored or the value is not a dictionary of texts.
    static std::map<std::string, std::string>
    loadSlotSections(UserDefaults& defaults = *UserDefaults::standard());
    // Sets the slot's tag, or removes it when there is none, leaving the other slots' tags.
    static void setSection(const std::optional<std::string>& tag, int bank, int slot,
                           UserDefaults& defaults = *UserDefaults::standard());
    static std::optional<std::string> section(int bank, int slot,
                                              UserDefaults& defaults = *UserDefaults::standard());

private:
    struct Row {
        std::string_view rawValue;
        std::string_view tag;
        int bars;
    };
    // By case.
    static constexpr std::array<Row, 6> rows{{
        {"INTRO", "INT", 4},
        {"VERSE", "VRS", 8},
        {"CHORUS", "CHO", 8},
        {"BRIDGE", "BRG", 8},
        {"BREAK", "BRK", 4},
        {"OUTRO", "OUT", 4},
    }};

    Value value_;
};

} // namespace q27
