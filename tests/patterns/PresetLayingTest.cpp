/*
 * Checks how a preset's hits are laid on the pads of a bank, judged by the names of the samples
 * there. role() turns a name into a role word, pad() finds a pad for a role among the names, and
 * events() takes the hits in order and gives each one it can place a step and a pad key. A pad is
 * a position in the list of names, and an empty name means that it holds no sample. The tests go
 * from names to single pads and then to whole presets, where a step and pad may be taken once.
 */
#include "Q27AU/patterns/PatternPreset.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace q27 {
namespace {

using Hit = PatternPreset::Hit;
using Names = std::vector<std::string>;

// A bank of sixteen pads with the given names on the given pads.
Names bank(std::initializer_list<std::pair<int, std::string>> pads) {
    Names names(16);
    for (const auto& [pad, name] : pads)
        names[static_cast<std::size_t>(pad)] = name;
    return names;
}

PatternPreset presetOf(std::vector<Hit> hits, std::string genre = "ROCK") {
    return PatternPreset("P", std::move(genre), 120, 1, std::move(hits), false);
}

Hit hit(std::int64_t step, std::string role, std::optional<float> vel = std::nullopt) {
    return {step, std::move(role), std::nullopt, vel};
}

TEST(PresetLaying, SampleNamesToRoles) {
    // When a name fits several roles, one takes precedence: "808 Cowbell" is a kick rather than
    // perc, "HH Open" an open hat rather than a hat, "Ride Cymbal" a crash rather than a ride.
    // "Floor" has no role without "Tom". The name that starts with U+017F, the long s, matches
    // because case folding turns that letter into s.
    const std::pair<const char*, const char*> cases[] = {
        {"BD_Tight", "kick"},
        {"snare 2", "snare"},
        {"HHC 03", "hat"},
        {"Open Hat", "open"},
        {"808 Cowbell", "kick"},
        {"Rimshot", "snare"},
        {"HH Open", "open"},
        {"Floor Tom", "tomLo"},
        {"Cymbal", "crash"},
        {"Shaker", "perc"},
        {"Vox", ""},
        {"Bass Drum", "kick"},
        {"Clap Snare", "clap"},
        {"HHO 2", "open"},
        {"Hat Opn", "open"},
        {"Closed HH", "hat"},
        {"Tom Lo", "tomLo"},
        {"Tom Mid", "tomMid"},
        {"Tom", "tomHi"},
        {"Ride Cymbal", "crash"},
        {"Ride", "ride"},
        {"Cowbell", "perc"},
        {"Tambourine", "perc"},
        {"Floor", ""},
        {"kick", "kick"},
        {"\u017Fnare", "snare"},
        {"", ""},
    };
    for (const auto& [name, role] : cases)
        EXPECT_EQ(PatternPreset::role(name), role) << name;
}

TEST(PresetLaying, LabelledHomePadsTakeTheirRoles) {
    const Names names = bank({{12, "BD_Tight"}, {13, "snare 2"}, {14, "HHC 03"}, {15, "Open Hat"}});
    const std::map<std::string, std::int64_t> home{{"kick", 12}, {"snare", 13}, {"hat", 14}, {"open", 15}};
    for (const auto& preset : PatternPreset::builtIn()) {
        SCOPED_TRACE(preset.name);
        const auto events = preset.events(names);
        std::set<std::pair<std::int64_t, std::int64_t>> laid;
        for (const auto& e : events)
            laid.emplace(e.step, e.key);
        for (const Hit& h : preset.hits)
            if (home.count(h.role)) {
                // Looks for the place, not for an event of the hit's own: another hit may have
                // taken the same step and pad first.
                EXPECT_TRUE(laid.count({h.step, home.at(h.role)})) << h.role << " " << h.step;
            }
    }
}

TEST(PresetLaying, RolesFindTheirPadsAwayFromHome) {
    // A sample named for the role wins over the home pad: with "Snare A" on 12 and "Kick A" on 13,
    // the kick goes to 13. Among several hats a closed one comes first, then the smaller name,
    // then the lower pad, so "HAT A" on 5 beats "HAT B" on 4. Without a match, a related role's
    // pad or the home pad can serve, as when a clap takes the snare's.
    const struct {
        const char* what;
        Names names;
        // An empty optional means that the role finds no pad in this bank.
        std::vector<std::pair<const char*, std::optional<int>>> pads;
    } cases[] = {
        {"a kit on the top row",
         bank({{0, "Kick"}, {1, "Snare"}, {2, "Closed Hat"}, {3, "Open Hat"}}),
         {{"kick", 0},
          {"kick2", 0},
          {"snare", 1},
          {"clap", 1},
          {"hat", 2},
          {"open", 3},
          {"ride", 2},
          {"crash", {}}}},
        {"the smaller hat name", bank({{4, "HAT B"}, {5, "HAT A"}}), {{"hat", 5}, {"open", 5}, {"perc", 5}}},
        {"a closed hat first", bank({{4, "HAT B"}, {5, "HAT A"}, {7, "HAT CL"}}), {{"hat", 7}}},
        {"equal names: the lower pad", bank({{6, "hat"}, {3, "HAT"}}), {{"hat", 3}}},
        {"unlabelled samples at home",
         bank({{12, "Vox"}, {13, "Pad"}, {8, "Thing"}}),
         {{"kick", 12}, {"snare", 13}, {"kick2", 8}, {"clap", 13}, {"hat", {}}}},
        {"last resorts",
         bank({{12, "Snare A"}, {13, "Kick A"}, {14, "Ride"}}),
         {{"kick", 13}, {"snare", 12}, {"hat", 14}, {"ride", 14}}},
        {"numeric last resorts",
         bank({{12, "Vox Kick"}, {13, "Tom"}, {14, "Crash"}}),
         {{"snare", 13}, {"clap", 13}, {"hat", 14}, {"open", {}}}},
        {"a ride at the crash's home", bank({{11, "Ride Long"}}), {{"crash", 11}, {"ride", 11}}},
        {"a cymbal name at the crash's home", bank({{11, "BD Cym"}}), {{"crash", 11}}},
        {"a kick at the crash's home", bank({{11, "Kick"}}), {{"crash", {}}}},
        {"toms",
         bank({{1, "Tom Mid"}, {2, "High Tom"}}),
         {{"tomLo", 1}, {"tomMid", 1}, {"tomHi", 2}, {"perc", {}}, {"cowbell", {}}}},
        {"a clap at home, a snare elsewhere", bank({{9, "Clap"}, {0, "Snare"}}), {{"clap", 9}, {"snare", 0}}},
        {"a snare at the clap's home", bank({{9, "Snare"}}), {{"clap", 9}, {"snare", 9}}},
        {"four names only", Names{"", "", "", "Vox"}, {{"kick", {}}, {"hat", {}}}},
        {"an empty bank", Names(16), {{"kick", {}}, {"snare", {}}, {"hat", {}}}},
    };
    for (const auto& c : cases)
        for (const auto& [role, pad] : c.pads)
            EXPECT_EQ(PatternPreset::pad(role, c.names), pad) << c.what << ": " << role;
}

TEST(PresetLaying, HelpersAnswerAsTheLayingDoes) {
    const Names names = bank({{12, "Snare"}, {3, "BD B"}, {5, "BD A"}});
    // Pad 12 is the kick's home but holds a snare here, so it is not offered. A sample whose name
    // has no role, like "x" on 13, does serve the snare.
    EXPECT_EQ(PatternPreset::defaultPad("kick", names), std::nullopt);
    EXPECT_EQ(PatternPreset::defaultPad("snare", bank({{13, "x"}})), 13);
    EXPECT_EQ(PatternPreset::defaultPad("perc", names), std::nullopt);
    // Runs parallel to names, so index i is the same pad in both lists. The kick then goes to "BD
    // A" on 5, not "BD B" on 3: the name counts before the pad number.
    Names roles(16);
    for (std::size_t i = 0; i < names.size(); ++i)
        roles[i] = names[i].empty() ? "" : PatternPreset::role(names[i]);
    EXPECT_EQ(PatternPreset::bestPad("kick", roles, names), 5);
    EXPECT_EQ(PatternPreset::bestPad("hat", roles, names), std::nullopt);
}

TEST(PresetLaying, CollisionsKeepTheFirstHit) {
    // No clap sample: claps fall to the snare; the earlier of a colliding pair sounds.
    const Names snareOnly = bank({{12, "Kick"}, {13, "Snare"}});
    // Snare and clap both fall on pad 13 at step 4, and the first keeps its 0.5 although the clap
    // is louder: order decides here, not level.
    EXPECT_EQ(presetOf({hit(4, "snare", 0.5f), hit(4, "clap", 0.9f), hit(8, "clap", 0.9f)}).events(snareOnly),
              (std::vector<PatternEvent>{{4, 13, 0.5f, {}}, {8, 13, 0.9f, {}}}));
    // An open hat with only a closed hat in the bank goes there, unless a hat came first.
    const Names hatOnly = bank({{14, "Hat"}});
    EXPECT_EQ(presetOf({hit(0, "hat"), hit(0, "open"), hit(2, "open")}).events(hatOnly),
              (std::vector<PatternEvent>{{0, 14, {}, {}}, {2, 14, {}, {}}}));
}

TEST(PresetLaying, PadHits) {
    const auto lay = [](Hit h, const Names& names) { return presetOf({h}).events(names); };
    const Hit padFive{4, "", 5, 0.5f};
    EXPECT_TRUE(lay(padFive, bank({{12, "Kick"}})).empty());
    EXPECT_EQ(lay(padFive, bank({{5, "Anything"}})), (std::vector<PatternEvent>{{4, 5, 0.5f, {}}}));
    // A pad hit with a role stays only when the pad's sample plays that role.
    EXPECT_EQ(lay({4, "kick", 5, {}}, bank({{5, "Kick"}, {12, "BD"}})),
              (std::vector<PatternEvent>{{4, 5, {}, {}}}));
    // Pad 5 holds a snare, so the kick is looked up by role and goes to 12. Pads 99 and -1 lie
    // outside the bank and lead to the same search.
    EXPECT_EQ(lay({4, "kick", 5, {}}, bank({{5, "Snare"}, {12, "BD"}})),
              (std::vector<PatternEvent>{{4, 12, {}, {}}}));
    EXPECT_EQ(lay({4, "kick", 99, {}}, bank({{12, "BD"}})), (std::vector<PatternEvent>{{4, 12, {}, {}}}));
    EXPECT_EQ(lay({4, "kick", -1, {}}, bank({{12, "BD"}})), (std::vector<PatternEvent>{{4, 12, {}, {}}}));
    // With no role there is nothing to search by, so the hit is dropped.
    EXPECT_TRUE(lay({4, "", 99, {}}, bank({{12, "BD"}})).empty());
    EXPECT_TRUE(lay(hit(4, "cowbell"), bank({{12, "BD"}})).empty());
}

// Whatever the bank, every event lands on a pad that holds a sample, once per step and pad.
TEST(PresetLaying, EventsLandOnSamplesOncePerStepAndPad) {
    const std::vector<Names> banks{
        Names(16),
        bank({{12, "Kick"}}),
        bank({{0, "Kick"}, {1, "Snare"}, {2, "Closed Hat"}, {3, "Open Hat"}}),
        bank({{12, "BD"},
              {13, "SD"},
              {14, "HH"},
              {15, "HHO"},
              {8, "Kick 2"},
              {9, "Clap"},
              {10, "Low Tom"},
              {11, "Crash"}}),
        bank({{4, "Ride"}, {5, "Perc"}, {6, "Tom"}, {7, "Tom Mid"}, {11, "Vox"}}),
        Names{"Kick", "Snare", "Hat"},
    };
    std::vector<PatternPreset> presets = PatternPreset::builtIn();
    // Adds hits that name a pad outright: pad 15 is empty in some of these banks and past the end
    // of the one with three names.
    presets.push_back(
        presetOf({{0, "", 0, {}}, {0, "", 2, {}}, {1, "", 15, {}}, {2, "hat", 4, {}}, hit(2, "perc")}));
    for (const Names& names : banks) {
        for (const auto& preset : presets) {
            std::set<std::pair<std::int64_t, std::int64_t>> seen;
            for (const PatternEvent& e : preset.events(names)) {
                // The bounds are fatal checks because the key is used as an index right after.
                ASSERT_GE(e.key, 0);
                ASSERT_LT(e.key, static_cast<std::int64_t>(names.size()));
                EXPECT_FALSE(names[static_cast<std::size_t>(e.key)].empty()) << preset.name;
                EXPECT_TRUE(seen.emplace(e.step, e.key).second) << preset.name;
                EXPECT_FALSE(e.duration.has_value());
            }
        }
    }
}

} // namespace
} // namespace q27
