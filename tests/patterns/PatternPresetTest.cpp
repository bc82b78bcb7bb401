/*
 * Pins down drum pattern presets as plain data: the built-in list, the conversion of library
 * patterns into hits, the id scheme and the JSON format. A hit carries a step, a role word, an
 * optional pad and an optional level, and an absent level stands for full velocity. Library notes
 * enter through the constructor that takes a Pattern, while stored presets pass through encode and
 * decode, which have to be exact inverses. Several tests pick built-ins by index, so they depend
 * on the list order that the first test fixes.
 */
#include "Q27AU/patterns/PatternPreset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

namespace q27 {
namespace {

using Hit = PatternPreset::Hit;
using GravelPatternFile::Note;
using GravelPatternFile::Pattern;
using GravelPatternFile::Role;

// The role words a built-in hit may use. A role missing here fails the well-formedness test, so a
// new role has to be added in this set as well.
const std::set<std::string> roleWords{"kick",  "kick2",  "snare", "clap",  "hat",  "open",
                                      "tomLo", "tomMid", "tomHi", "crash", "ride", "perc"};

// The expected rows run by rising tempo and, at equal tempo, by name: at 132 BPM the order is
// 2-STEP, BOSSA, DRIVE, DRIVING, SPARSE, SWING. A new built-in shifts the fixed indices used
// further down.
TEST(PatternPreset, BuiltInListInOrder) {
    const std::vector<std::tuple<std::string, std::string, double, std::int64_t>> expected{
        {"DRIFTWOOD", "AMBIENT", 70, 2}, {"HEARTBEAT", "AMBIENT", 70, 2}, {"TAPE HISS", "LO-FI", 78, 1},
        {"SUNDAY", "LO-FI", 82, 2},      {"HEAD NOD", "HIP-HOP", 86, 2},  {"DUSTY", "HIP-HOP", 90, 1},
        {"GHOSTED", "HIP-HOP", 93, 1},   {"DEMBOW", "DEMBOW", 96, 1},     {"HALF TIME", "ROCK", 100, 1},
        {"POCKET", "FUNK", 102, 1},      {"BREAK", "FUNK", 108, 2},       {"LAGOS", "AFRO", 108, 1},
        {"MIRRORBALL", "DISCO", 118, 1}, {"DEEP", "HOUSE", 120, 1},       {"STRAIGHT", "ROCK", 120, 1},
        {"FOUR FLOOR", "HOUSE", 124, 1}, {"JACK", "HOUSE", 126, 2},       {"2-STEP", "GARAGE", 132, 1},
        {"BOSSA", "JAZZ", 132, 1},       {"DRIVE", "TECHNO", 132, 1},     {"DRIVING", "ROCK", 132, 1},
        {"SPARSE", "TRAP", 132, 1},      {"SWING", "JAZZ", 132, 2},       {"RUMBLE", "TECHNO", 136, 1},
        {"HALF TIME", "TRAP", 140, 2},   {"BOUNCE", "TRAP", 146, 2},      {"TWO STEP", "D&B", 172, 1},
        {"ROLLER", "D&B", 174, 2},
    };
    std::vector<std::tuple<std::string, std::string, double, std::int64_t>> actual;
    for (const auto& p : PatternPreset::builtIn())
        actual.emplace_back(p.name, p.genre, p.bpm, p.bars);
    EXPECT_EQ(actual, expected);
    // The two sources together give the 28 rows above, 16 + 12.
    EXPECT_EQ(PatternPreset::libraryPresets().size(), 16u);
    EXPECT_EQ(PatternPreset::handmadePresets().size(), 12u);
}

TEST(PatternPreset, EveryBuiltInIsWellFormed) {
    std::set<std::string> ids;
    for (const auto& p : PatternPreset::builtIn()) {
        SCOPED_TRACE(p.name);
        // insert() reports false in second for a repeated id. HALF TIME occurs under both ROCK and
        // TRAP, so the genre part is what keeps those two ids apart.
        EXPECT_TRUE(ids.insert(p.id()).second);
        EXPECT_FALSE(p.mine);
        EXPECT_NE(std::find(PatternPreset::genres().begin(), PatternPreset::genres().end(), p.genre),
                  PatternPreset::genres().end());
        for (const Hit& h : p.hits) {
            EXPECT_GE(h.step, 0);
            // A bar holds 16 steps, so a two-bar preset may use steps 0 to 31.
            EXPECT_LT(h.step, p.bars * 16);
            EXPECT_TRUE(roleWords.count(h.role)) << h.role;
            // Built-ins name roles and no pads, so they are not tied to one bank's layout.
            EXPECT_FALSE(h.pad.has_value());
            if (h.vel) {
                // Both bounds are exclusive: full level is written as an absent value, so a stored
                // 1 would be a second spelling of the same thing.
                EXPECT_GT(*h.vel, 0);
                EXPECT_LT(*h.vel, 1);
            }
        }
    }
}

TEST(PatternPreset, HandMadeRunsAlternateFromTheirFirstStep) {
    // The index counts within the handmade list, not within builtIn(), where JACK sits at 16. The
    // name check stops the test at once if the order changes.
    const auto& jack = PatternPreset::handmadePresets()[2];
    ASSERT_EQ(jack.name, "JACK");
    std::vector<Hit> hats;
    std::copy_if(jack.hits.begin(), jack.hits.end(), std::back_inserter(hats),
                 [](const Hit& h) { return h.role == "hat"; });
    ASSERT_EQ(hats.size(), 32u);
    // Two bars give 32 hats, one on each step. Even steps are the louder ones at 0.34 and odd
    // steps the softer at 0.22.
    for (std::size_t i = 0; i < hats.size(); ++i)
        EXPECT_EQ(hats[i],
                  (Hit{static_cast<std::int64_t>(i), "hat", std::nullopt, i % 2 == 0 ? 0.34f : 0.22f}));
    EXPECT_EQ(jack.hits.size(), 8u + 5 + 8 + 32);
    // Index 12 is the last of the first 8 + 5 hits. Step 27 falls in the second bar, at 27 - 16 =
    // 11.
    EXPECT_EQ(jack.hits[12], (Hit{27, "clap", std::nullopt, 0.4f}));
}

TEST(PatternPreset, ConvertsTheLibraryPatternTapeHiss) {
    const auto& tapeHiss = PatternPreset::builtIn()[2];
    // Library velocities run to 127, so 102 becomes 102 / 127, about 0.80. The expected value uses
    // the same float division so that it can be compared exactly.
    const auto vel = [](int v) { return std::optional<float>(static_cast<float>(v) / 127.0f); };
    std::vector<Hit> expected{{0, "kick", {}, {}},
                              {9, "kick", {}, {}},
                              {10, "kick", {}, {}},
                              {4, "snare", {}, vel(102)},
                              {12, "snare", {}, vel(102)}};
    // Eight hats on the even steps. Those on a beat (0, 4, 8, 12) have velocity 64, those between
    // beats 38.
    for (std::int64_t step = 0; step <= 14; step += 2)
        expected.push_back({step, "hat", {}, vel(step % 4 == 0 ? 64 : 38)});
    EXPECT_EQ(tapeHiss, PatternPreset("TAPE HISS", "LO-FI", 78, 1, expected, false));
}

// The expected values follow the key's distance from 36, wrapped into 0 to 15. Distances 0 to 7
// give roles, 8 to 11 give pads 4 to 7, and 12 to 15 give pads 0 to 3. Key 52 wraps to 0 and is a
// kick again; key 35 is -1, wraps to 15 and gives pad 3; key 255 is 219, wraps to 11 and gives pad
// 7. Velocity 127 or more leaves the level absent, and 0 is raised to 1 / 127.
TEST(PatternPreset, NotesToRolesOrPads) {
    const struct {
        int key;
        int velocity;
        Hit hit;
    } cases[] = {
        {36, 127, {0, "kick", {}, {}}},
        {37, 127, {0, "snare", {}, {}}},
        {38, 127, {0, "hat", {}, {}}},
        {39, 127, {0, "open", {}, {}}},
        {40, 127, {0, "kick2", {}, {}}},
        {41, 127, {0, "clap", {}, {}}},
        {42, 127, {0, "tomLo", {}, {}}},
        {43, 127, {0, "crash", {}, {}}},
        {44, 127, {0, "", 4, {}}},
        {47, 127, {0, "", 7, {}}},
        {48, 127, {0, "", 0, {}}},
        {51, 127, {0, "", 3, {}}},
        {52, 127, {0, "kick", {}, {}}},
        {35, 127, {0, "", 3, {}}},
        {0, 127, {0, "", 0, {}}},
        {255, 127, {0, "", 7, {}}},
        {36, 200, {0, "kick", {}, {}}},
        {36, 126, {0, "kick", {}, 126.0f / 127}},
        {36, 0, {0, "kick", {}, 1.0f / 127}},
    };
    for (const auto& c : cases) {
        // One note on step 0 per pattern, so the single hit shows the mapping of that key and
        // velocity alone.
        const Pattern pattern{"P",         Role::drums, 100, 1, std::nullopt, {{0, c.key, c.velocity, 3}},
                              std::nullopt};
        const PatternPreset preset(pattern, "SHELF");
        ASSERT_EQ(preset.hits.size(), 1u);
        EXPECT_EQ(preset.hits[0], c.hit) << c.key << " " << c.velocity;
    }
}

TEST(PatternPreset, IdsAndGenres) {
    // An id is genre/name. A user's preset gets a further MINE/ in front, which is why the next
    // line expects MINE twice.
    EXPECT_EQ(PatternPreset("DUSTY", "SHELF", 90, 1, {}, false).id(), "SHELF/DUSTY");
    EXPECT_EQ(PatternPreset("GROOVE", "MINE", 90, 1, {}, true).id(), "MINE/MINE/GROOVE");
    EXPECT_EQ(PatternPreset::builtIn()[13].id(), "HOUSE/DEEP");
    EXPECT_EQ(PatternPreset::builtIn()[8].id(), "ROCK/HALF TIME");
    EXPECT_EQ(PatternPreset::builtIn()[24].id(), "TRAP/HALF TIME");
    EXPECT_EQ(PatternPreset::genres(),
              (std::vector<std::string>{"AMBIENT", "LO-FI", "HIP-HOP", "FUNK", "ROCK", "HOUSE", "JAZZ",
                                        "TRAP", "TECHNO", "GARAGE", "DISCO", "D&B", "DEMBOW", "AFRO"}));
}

// ---- JSON.

std::string presetJson(const std::string& hit, const std::string& bars = "1", const std::string& extra = "") {
    // The arguments are pasted in as raw JSON text, so a caller can pass malformed values such as
    // a quoted or fractional bar count. extra lands after the last field and has to bring its own
    // leading comma.
    return R"([{"name":"GROOVE 1","genre":"MINE","bpm":92,"bars":)" + bars + R"(,"hits":[)" + hit +
           R"(],"mine":true)" + extra + "}]";
}

TEST(PatternPreset, JsonRoundTripsAndLeavesAbsentFieldsOut) {
    const auto decoded = PatternPreset::decode(
        R"([{"name":"GROOVE 1","genre":"MINE","bpm":92,"bars":1,"hits":[{"step":0,"role":"kick","pad":12},{"step":4,"role":"","pad":5,"vel":0.5}],"mine":true}])");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (std::vector<PatternPreset>{PatternPreset(
                            "GROOVE 1", "MINE", 92, 1, {{0, "kick", 12, {}}, {4, "", 5, 0.5f}}, true)}));

    // Absent pad and level must leave no key behind, not a null. The level 0.28f has to be written
    // as 0.28, not with the longer digits it shows once widened to double.
    const PatternPreset bare("B", "ROCK", 120.5, 2, {{3, "hat", {}, {}}, {5, "hat", {}, 0.28f}}, false);
    EXPECT_EQ(
        PatternPreset::encode({bare}),
        R"([{"name":"B","genre":"ROCK","bpm":120.5,"bars":2,"hits":[{"step":3,"role":"hat"},{"step":5,"role":"hat","vel":0.28}],"mine":false}])");
    EXPECT_EQ(PatternPreset::decode(PatternPreset::encode(PatternPreset::builtIn())),
              PatternPreset::builtIn());

    // Every level survives the trip exactly, however awkward its decimal.
    std::vector<Hit> awkward;
    // Includes the smallest positive float (1.4e-45), the largest one below 1 (0.99999994), a
    // value with no finite decimal (1 / 3) and both ends of the range. A writer that rounds to a
    // fixed number of digits would lose some of these.
    for (float v : {1e-30f, 1.4e-45f, 0.1f, 0.3f, 1.0f / 3, 0.99999994f, 0.0f, 1.0f})
        awkward.push_back({0, "hat", {}, v});
    const PatternPreset levels("L", "ROCK", 0.1, 1, awkward, false);
    EXPECT_EQ(PatternPreset::decode(PatternPreset::encode({levels})), std::vector<PatternPreset>{levels});
}

// Bars must be a whole number from 1 to 64 and a step one from 0 to 1023, which is 64 * 16 - 1.
// The step is checked against that overall limit and not against the preset's own bars, so step 40
// in a one-bar preset is readable. Unknown keys are ignored, and null counts as absent for pad and
// vel.
TEST(PatternPreset, JsonIsReadStrictly) {
    const struct {
        const char* what;
        std::string json;
        bool readable;
    } cases[] = {
        {"no pad or vel", presetJson(R"({"step":0,"role":"kick"})"), true},
        {"null pad and vel", presetJson(R"({"step":0,"role":"kick","pad":null,"vel":null})"), true},
        {"extra keys", presetJson(R"({"step":0,"role":"kick","x":[1]})", "1", R"(,"colour":"red")"), true},
        {"step past the preset's bars", presetJson(R"({"step":40,"role":"kick"})"), true},
        {"highest step and bars", presetJson(R"({"step":1023,"role":"kick"})", "64"), true},
        {"bpm with a fraction", R"([{"name":"G","genre":"MINE","bpm":92.5,"bars":1,"hits":[],"mine":false}])",
         true},
        {"empty list", "[]", true},
        {"missing mine", R"([{"name":"G","genre":"MINE","bpm":92,"bars":1,"hits":[]}])", false},
        {"missing role", presetJson(R"({"step":0})"), false},
        {"bars as text", presetJson("", "\"1\""), false},
        {"bars as 2.0", presetJson("", "2.0"), false},
        {"bars 0", presetJson("", "0"), false},
        {"bars 65", presetJson("", "65"), false},
        {"bars past 64 bits", presetJson("", "18446744073709551615"), false},
        {"step 1.0", presetJson(R"({"step":1.0,"role":"kick"})"), false},
        {"step -1", presetJson(R"({"step":-1,"role":"kick"})"), false},
        {"step 1024", presetJson(R"({"step":1024,"role":"kick"})"), false},
        {"pad 1.5", presetJson(R"({"step":0,"role":"","pad":1.5})"), false},
        {"pad past 64 bits", presetJson(R"({"step":0,"role":"","pad":18446744073709551615})"), false},
        {"vel as text", presetJson(R"({"step":0,"role":"kick","vel":"loud"})"), false},
        {"role as number", presetJson(R"({"step":0,"role":1})"), false},
        {"hit as number", presetJson("3"), false},
        {"hits as object", R"([{"name":"G","genre":"MINE","bpm":92,"bars":1,"hits":{},"mine":false}])",
         false},
        {"not an array", R"({"name":"G"})", false},
        {"not JSON", "[{", false},
        {"invalid UTF-8", "[{\"name\":\"\xC0\xAF\"}]", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PatternPreset::decode(c.json).has_value(), c.readable) << c.what;

    // One bad preset makes the whole list unreadable.
    const std::string good = R"({"name":"G","genre":"MINE","bpm":92,"bars":1,"hits":[],"mine":false})";
    EXPECT_TRUE(PatternPreset::decode("[" + good + "," + good + "]"));
    EXPECT_FALSE(PatternPreset::decode("[" + good + R"(,{"name":1}])"));
}

TEST(PatternPreset, JsonClampsLevels) {
    const auto levelOf = [](const std::string& vel) {
        const auto decoded =
            PatternPreset::decode(presetJson(R"({"step":0,"role":"kick","vel":)" + vel + "}"));
        // An unreadable list and an absent level both come back as nullopt, so either one fails
        // the comparisons below.
        return decoded ? decoded->at(0).hits.at(0).vel : std::nullopt;
    };
    EXPECT_EQ(levelOf("1.5"), 1.0f);
    EXPECT_EQ(levelOf("-0.2"), 0.0f);
    // 1e300 does not fit in a float, so the level has to be limited before it is narrowed.
    EXPECT_EQ(levelOf("1e300"), 1.0f);
    EXPECT_EQ(levelOf("1"), 1.0f);
    EXPECT_EQ(levelOf("0.25"), 0.25f);
}

} // namespace
} // namespace q27
