// Laying a preset onto a bank: each drum role finds its pad by reading the pads' sample names.

#include "Q27AU/patterns/PatternPreset.h"

#include "Q27AU/patterns/PatternText.h"

#include <algorithm>
#include <set>
#include <utility>

namespace q27 {

namespace {

using patterntext::contains;

// Tested in order against the upper-cased name; a rule matches when every group has a keyword
// somewhere in the name. The two-letter keywords (BD, SD, HH) catch more on purpose.
struct NameRule {
    std::string_view role;
    // The outer list is an AND and each inner list an OR: {{"HAT", "HH"}, {"OPEN", "OPN"}} takes
    // "HH OPEN 1" but not "HAT 1".
    std::vector<std::vector<std::string_view>> allOf;
};
const std::vector<NameRule>& nameRules() {
    // The first match wins, so narrow rules stand before broad ones. "HHO 2" also contains HH and
    // would turn into a hat if the hat rule came before the open ones, and "FLOOR TOM" would end
    // as tomHi if the bare TOM rule came first.
    static const std::vector<NameRule> rules{
        {"kick", {{"KICK", "BD", "808", "BASS DRUM"}}},
        {"clap", {{"CLAP"}}},
        {"snare", {{"SNARE", "SD", "RIM"}}},
        {"open", {{"HHO"}}},
        {"open", {{"HAT", "HH"}, {"OPEN", "OPN"}}},
        {"hat", {{"HAT", "HHC", "HH"}}},
        {"tomLo", {{"TOM"}, {"LOW", "LO", "FLOOR"}}},
        {"tomMid", {{"TOM"}, {"MID"}}},
        {"tomHi", {{"TOM"}}},
        {"crash", {{"CRASH", "CYM"}}},
        {"ride", {{"RIDE"}}},
        {"perc", {{"PERC", "SHAKER", "TAMB", "CONGA", "COW", "BONGO", "CLAVE"}}},
    };
    return rules;
}

std::string roleOfUppercasedName(std::string_view upper) {
    for (const NameRule& rule : nameRules()) {
        const bool matches = std::all_of(rule.allOf.begin(), rule.allOf.end(), [&](const auto& anyOf) {
            return std::any_of(anyOf.begin(), anyOf.end(),
                               [&](std::string_view k) { return contains(upper, k); });
        });
        if (matches) return std::string(rule.role);
    }
    // Empty means that no rule knows the name. A pad with a sample can therefore have an empty
    // role too, which is why holdsSample() looks at the names and not at the roles.
    return {};
}

// Home pads, and the name roles each role accepts there.
struct Home {
    std::string_view role;
    int pad;
    std::vector<std::string_view> accepts;
};
const std::vector<Home>& homes() {
    // The accepted words are results of nameRules(), which never yields "kick2"; a pad named "KICK
    // 2" reads as "kick", so that is what kick2 accepts.
    static const std::vector<Home> list{
        {"kick", 12, {"kick"}},
        {"snare", 13, {"snare"}},
        {"hat", 14, {"hat"}},
        {"open", 15, {"open"}},
        {"kick2", 8, {"kick"}},
        {"clap", 9, {"clap", "snare"}},
        {"tomLo", 10, {"tomLo", "tomMid", "tomHi"}},
        {"crash", 11, {"crash", "ride"}}, // and any name with CYM in it
    };
    return list;
}

// Where a role looks when its home pad is no use: the best pad of each listed name role in turn,
// then a fixed pad when it holds a sample.
struct Fallback {
    std::vector<std::string_view> roles;
    std::vector<std::string_view> bestOf;
    // Checked only for holding a sample, whatever its name says. Without a value the role may end
    // up with no pad, and events() then drops the hit.
    std::optional<int> lastResort;
};
const std::vector<Fallback>& fallbacks() {
    // Each role word stands in exactly one row, and Bank::pad() relies on that by stopping at the
    // first row that lists it.
    static const std::vector<Fallback> list{
        {{"kick", "kick2"}, {"kick"}, 12},
        {{"snare"}, {"snare", "clap"}, 13},
        {{"clap"}, {"clap", "snare"}, 13},
        {{"hat"}, {"hat", "open"}, 14},
        {{"open"}, {"open", "hat"}, std::nullopt},
        {{"tomLo"}, {"tomLo", "tomMid", "tomHi"}, std::nullopt},
        {{"tomMid"}, {"tomMid", "tomLo", "tomHi"}, std::nullopt},
        {{"tomHi"}, {"tomHi", "tomMid", "tomLo"}, std::nullopt},
        {{"crash"}, {"crash"}, std::nullopt},
        {{"ride"}, {"ride", "hat"}, std::nullopt},
        {{"perc"}, {"perc", "hat"}, std::nullopt},
    };
    return list;
}

// The bank as the rules see it, read once per laying.
struct Bank {
    // A view of the caller's names, which must outlive the Bank; the two vectors below are its own
    // and run parallel to it by pad index.
    std::span<const std::string> names;
    std::vector<std::string> upperNames;
    std::vector<std::string> roles; // empty for an empty pad

    explicit Bank(std::span<const std::string> padNames) : names(padNames) {
        for (const auto& name : names) {
            upperNames.push_back(patterntext::uppercased(name));
            roles.push_back(name.empty() ? std::string() : roleOfUppercasedName(upperNames.back()));
        }
    }
    Bank(std::span<const std::string> roleList, std::span<const std::string> padNames) : names(padNames) {
        for (const auto& name : names)
            upperNames.push_back(patterntext::uppercased(name));
        roles.assign(roleList.begin(), roleList.end());
        // Extra roles are cut and absent ones become empty, so an index found in roles is valid in
        // upperNames as well.
        roles.resize(names.size());
    }

    // Takes the 64-bit index a hit carries and checks its range before the cast, so a negative or
    // too large pad counts as empty.
    bool holdsSample(std::int64_t pad) const {
        return pad >= 0 && pad < static_cast<std::int64_t>(names.size()) &&
               !names[static_cast<std::size_t>(pad)].empty();
    }

    std::optional<int> homePad(std::string_view role) const {
        const auto home =
            std::find_if(homes().begin(), homes().end(), [&](const Home& h) { return h.role == role; });
        // tomMid, tomHi, ride and perc have no home and go straight to the fallbacks, as does a
        // role whose home pad is empty.
        if (home == homes().end() || !holdsSample(home->pad)) return std::nullopt;
        const auto at = static_cast<std::size_t>(home->pad);
        const std::string_view nameRole = roles[at];
        // An unrecognised name keeps the role at home: "THUD" on pad 12 still plays the kick,
        // while "CLAP" there sends the kick looking elsewhere. The CYM test reads the name itself
        // because an earlier rule may have claimed it: "HAT CYM" has the role hat, yet crash
        // accepts it on pad 11.
        const bool accepted =
            nameRole.empty() ||
            std::find(home->accepts.begin(), home->accepts.end(), nameRole) != home->accepts.end() ||
            (role == "crash" && contains(upperNames[at], "CYM"));
        return accepted ? std::optional<int>(home->pad) : std::nullopt;
    }

    std::optional<int> bestPad(std::string_view role) const {
        std::vector<int> candidates;
        for (std::size_t i = 0; i < roles.size(); ++i)
            if (roles[i] == role) candidates.push_back(static_cast<int>(i));
        // Candidates are in pad order, so the lowest pad with a closed-hat mark wins here, ahead
        // of the choice by name below.
        if (role == "hat") {
            for (int pad : candidates) {
                const auto& upper = upperNames[static_cast<std::size_t>(pad)];
                if (contains(upper, "CL") || contains(upper, "HHC")) return pad; // a closed hat
            }
        }
        // Must precede min_element, whose result for an empty list is the end iterator and may not
        // be dereferenced.
        if (candidates.empty()) return std::nullopt;
        // The smallest name in code-point order (UTF-8 bytes), then the lowest pad.
        return *std::min_element(candidates.begin(), candidates.end(), [&](int a, int b) {
            return std::pair(upperNames[static_cast<std::size_t>(a)], a) <
                   std::pair(upperNames[static_cast<std::size_t>(b)], b);
        });
    }

    // With "CLAP 1" on pad 12 and "KICK" on pad 3, a kick is refused at home and goes to pad 3.
    // Were there no kick name at all, the last resort would still give it pad 12.
    std::optional<int> pad(std::string_view role) const {
        if (const auto home = homePad(role)) return home;
        for (const Fallback& fallback : fallbacks()) {
            if (std::find(fallback.roles.begin(), fallback.roles.end(), role) == fallback.roles.end())
                continue;
            for (std::string_view other : fallback.bestOf)
                if (const auto best = bestPad(other)) return best;
            if (fallback.lastResort && holdsSample(*fallback.lastResort)) return fallback.lastResort;
            return std::nullopt;
        }
        return std::nullopt;
    }
};

} // namespace

std::string PatternPreset::role(std::string_view sampleName) {
    return roleOfUppercasedName(patterntext::uppercased(sampleName));
}

// This and the two functions below read all the names again on each call; events() builds one Bank
// and uses it for all its hits.
std::optional<int> PatternPreset::defaultPad(std::string_view role, std::span<const std::string> names) {
    return Bank(names).homePad(role);
}

std::optional<int> PatternPreset::bestPad(std::string_view role, std::span<const std::string> roles,
                                          std::span<const std::string> names) {
    return Bank(roles, names).bestPad(role);
}

std::optional<int> PatternPreset::pad(std::string_view role, std::span<const std::string> names) {
    return Bank(names).pad(role);
}

std::vector<PatternEvent> PatternPreset::events(std::span<const std::string> names) const {
    const Bank bank(names);
    std::vector<PatternEvent> events;
    std::set<std::pair<std::int64_t, int>> taken; // (step, pad)
    for (const Hit& hit : hits) {
        // A hit's own pad is used only when it holds a sample and the hit has no role or exactly
        // the pad's name role. Otherwise the role decides, and a hit with neither gets no pad.
        std::optional<int> target;
        if (hit.pad && bank.holdsSample(*hit.pad) &&
            (hit.role.empty() || bank.roles[static_cast<std::size_t>(*hit.pad)] == hit.role))
            target = static_cast<int>(*hit.pad);
        else if (!hit.role.empty())
            target = bank.pad(hit.role);
        // The order of the tests keeps a hit without a pad from claiming a slot. If kick and kick2
        // on step 0 both land on pad 12, the second is dropped along with its level, even if it is
        // the louder.
        if (!target || !taken.emplace(hit.step, *target).second) continue;
        events.push_back(PatternEvent{hit.step, *target, hit.vel, std::nullopt});
    }
    return events;
}

} // namespace q27
