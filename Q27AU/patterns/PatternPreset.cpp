/*
 * Builds the drum presets and reads and writes presets as JSON. Built-in ones come from two
 * sources: the drum patterns of GravelPatternFile::builtIns, whose notes are turned into hits with
 * a role or a pad, and a hand-made table written as runs of one role. builtIn joins both and sorts
 * them by tempo, then name. The lists are built on first use and shared by const reference. In a
 * hit made from a note, a missing vel means full velocity. Decoding is strict: one malformed hit
 * or preset refuses the whole list.
 */
#include "Q27AU/patterns/PatternPreset.h"

#include "Q27AU/engine/realtime/PadGrid.h"
#include "platform/JsonValues.h"

#include <algorithm>
#include <array>
#include <limits>

namespace q27 {

namespace {

using Hit = PatternPreset::Hit;
using Steps = std::vector<std::int64_t>;

// The roles of the pads printed 1-8, which drum notes 36-43 (and every sixteen notes on) play.
constexpr std::array<std::string_view, 8> rolesByNote{"kick",  "snare", "hat",   "open",
                                                      "kick2", "clap",  "tomLo", "crash"};

// ---- The hand-made presets, written as role runs.

Steps stepsFrom(std::int64_t first, std::int64_t last, std::int64_t by) {
    // last is included when the stride reaches it: 2 to 30 by 4 gives eight steps, 2, 6, ... 30.
    // by must be positive; a first beyond last gives an empty list.
    Steps steps;
    for (std::int64_t step = first; step <= last; step += by)
        steps.push_back(step);
    return steps;
}
Steps evenSteps(std::int64_t first, std::int64_t last) {
    return stepsFrom(first, last, 2);
}
Steps everyStep(std::int64_t first, std::int64_t last) {
    return stepsFrom(first, last, 1);
}

std::vector<Hit> run(std::string_view role, const Steps& steps, std::optional<float> vel = std::nullopt) {
    return PatternPreset::roleHits(role, steps, vel);
}

// Two levels taking turns over a run, the first on its first step.
std::vector<Hit> alternating(std::string_view role, const Steps& steps, float first, float second) {
    // Levels alternate by position in the list, not by step number: over the even steps 0 to 14
    // the first level lands on 0, 4, 8 and 12, the second on 2, 6, 10 and 14.
    std::vector<Hit> hits = run(role, steps);
    for (std::size_t i = 0; i < hits.size(); ++i)
        hits[i].vel = i % 2 == 0 ? first : second;
    return hits;
}

PatternPreset handmade(std::string name, std::string genre, double bpm, std::int64_t bars,
                       const std::vector<std::vector<Hit>>& runs) {
    // Runs are joined in the order written, so hits are grouped by run and not sorted by step.
    std::vector<Hit> hits;
    for (const auto& r : runs)
        hits.insert(hits.end(), r.begin(), r.end());
    return PatternPreset(std::move(name), std::move(genre), bpm, bars, std::move(hits), false);
}

std::vector<PatternPreset> makeHandmade() {
    // A run without a level leaves vel unset. Quiet extra hits get a run of their own on steps the
    // main run skips: GHOSTED has the snare on 4 and 12 with no level and on 7, 9 and 15 at 0.28.
    // The ride role has no entry in rolesByNote, so library patterns never produce it.
    return {
        handmade("GHOSTED", "HIP-HOP", 93, 1,
                 {run("kick", {0, 3, 10}), run("snare", {4, 12}), run("snare", {7, 9, 15}, 0.28f),
                  alternating("hat", evenSteps(0, 14), 0.75f, 0.45f)}),
        handmade(
            "HALF TIME", "ROCK", 100, 1,
            {run("kick", {0, 6, 10}), run("snare", {8}), alternating("ride", evenSteps(0, 14), 0.7f, 0.45f)}),
        handmade("JACK", "HOUSE", 126, 2,
                 {run("kick", stepsFrom(0, 28, 4)), run("clap", {4, 12, 20, 28}), run("clap", {27}, 0.4f),
                  run("open", stepsFrom(2, 30, 4), 0.6f),
                  alternating("hat", everyStep(0, 31), 0.34f, 0.22f)}),
        handmade("SPARSE", "TRAP", 132, 1,
                 {run("kick", {0, 11}), run("clap", {8}), alternating("hat", evenSteps(0, 14), 0.6f, 0.4f),
                  run("hat", {13, 15}, 0.35f)}),
        handmade("DRIVE", "TECHNO", 132, 1,
                 {run("kick", {0, 4, 8, 12}), run("open", {2, 6, 10, 14}, 0.6f), run("clap", {4, 12}, 0.55f),
                  alternating("ride", everyStep(0, 15), 0.3f, 0.2f)}),
        handmade("RUMBLE", "TECHNO", 136, 1,
                 {run("kick", {0, 4, 8, 12}), run("kick", {14}, 0.6f),
                  alternating("hat", everyStep(0, 15), 0.5f, 0.3f), run("clap", {12}, 0.7f)}),
        handmade("2-STEP", "GARAGE", 132, 1,
                 {run("kick", {0, 10}), run("kick", {7}, 0.6f), run("snare", {4, 12}),
                  run("hat", {2, 6, 10, 14}, 0.6f), run("hat", {3, 15}, 0.3f)}),
        handmade("MIRRORBALL", "DISCO", 118, 1,
                 {run("kick", {0, 4, 8, 12}), run("snare", {4, 12}), run("open", {2, 6, 10, 14}, 0.65f),
                  alternating("hat", everyStep(0, 15), 0.4f, 0.26f)}),
        handmade("TWO STEP", "D&B", 172, 1,
                 {run("kick", {0, 10}), run("snare", {4, 12}), run("snare", {7}, 0.3f),
                  alternating("hat", evenSteps(0, 14), 0.6f, 0.4f)}),
        handmade("ROLLER", "D&B", 174, 2,
                 {run("kick", {0, 10, 16, 22, 26}), run("snare", {4, 12, 20, 28}),
                  run("snare", {14, 30}, 0.3f), alternating("hat", evenSteps(0, 30), 0.6f, 0.4f)}),
        handmade("DEMBOW", "DEMBOW", 96, 1,
                 {run("kick", {0, 4, 8, 12}), run("snare", {3, 6, 11, 14}),
                  alternating("hat", evenSteps(0, 14), 0.55f, 0.4f)}),
        handmade("LAGOS", "AFRO", 108, 1,
                 {run("kick", {0, 6, 10}), run("snare", {4, 12}, 0.85f), run("clap", {7, 15}, 0.4f),
                  run("hat", {0, 2, 3, 6, 8, 10, 11, 14}, 0.5f)}),
    };
}

// ---- JSON.

// Steps, bars and pads are written as integers: 2.0 is not one here.
std::optional<std::int64_t> integerValue(const nlohmann::json& value) {
    return jsonvalue::asInteger(value, jsonvalue::IntegralFloats::rejected);
}

std::optional<Hit> hitFromJson(const nlohmann::json& json) {
    const auto* step = jsonvalue::member(json, "step");
    const auto* role = jsonvalue::member(json, "role");
    if (!step || !role) return std::nullopt;
    const auto stepValue = integerValue(*step);
    auto roleValue = jsonvalue::asString(*role);
    if (!stepValue || *stepValue < 0 || *stepValue > PatternPreset::maxStep || !roleValue)
        return std::nullopt;
    Hit hit;
    hit.step = *stepValue;
    hit.role = std::move(*roleValue);
    // pad and vel may be missing, but one that is present with the wrong type rejects the hit
    // instead of being ignored.
    if (const auto* pad = jsonvalue::member(json, "pad")) {
        hit.pad = integerValue(*pad);
        if (!hit.pad) return std::nullopt;
    }
    if (const auto* vel = jsonvalue::member(json, "vel")) {
        const auto velocity = jsonvalue::asNumber(*vel);
        if (!velocity) return std::nullopt;
        // A level outside 0 to 1 is pulled in rather than refused: 1.4 becomes 1.
        hit.vel = static_cast<float>(std::clamp(*velocity, 0.0, 1.0));
    }
    return hit;
}

} // namespace

PatternPreset::PatternPreset(std::string name, std::string genre, double bpm, std::int64_t bars,
                             std::vector<Hit> hits, bool mine)
    : name(std::move(name)), genre(std::move(genre)), bpm(bpm), bars(bars), hits(std::move(hits)),
      mine(mine) {}

// Note lengths and the pattern's key are dropped, as a hit has no place for them. The genre is
// passed separately because the pattern's feel may be unset.
PatternPreset::PatternPreset(const GravelPatternFile::Pattern& pattern, std::string genre)
    : name(pattern.name), genre(std::move(genre)), bpm(pattern.bpm), bars(pattern.bars), mine(false) {
    for (const auto& note : pattern.notes) {
        const int printed = printedNumberOfNote(note.key);
        Hit hit{note.step, {}, std::nullopt, std::nullopt};
        // Note 38 is printed pad 3, index 2, so its role is hat and pad stays unset. Note 44 is
        // printed pad 9, beyond the eight roles, so the hit keeps an empty role and carries a pad
        // index instead.
        if (printed <= static_cast<int>(rolesByNote.size()))
            hit.role = rolesByNote[static_cast<std::size_t>(printed - 1)];
        else
            hit.pad = padIndexOfPrintedNumber(printed); // notes 44-51: the top two rows
        // Velocity 127 is stored as no level at all, while 64 becomes about 0.504. The floor of 1
        // keeps a velocity of 0 or less from giving a level of zero or below.
        if (note.velocity < 127) hit.vel = static_cast<float>(std::max(note.velocity, 1)) / 127.0f;
        hits.push_back(std::move(hit));
    }
}

std::string PatternPreset::id() const {
    // The prefix keeps a preset with mine set apart from a built-in one of the same genre and
    // name. Genre is needed too: HALF TIME is in both the library and the hand-made list, under
    // different genres.
    return (mine ? "MINE/" : "") + genre + "/" + name;
}

std::vector<PatternPreset::Hit> PatternPreset::roleHits(std::string_view role,
                                                        const std::vector<std::int64_t>& steps,
                                                        std::optional<float> vel) {
    std::vector<Hit> hits;
    hits.reserve(steps.size());
    for (std::int64_t step : steps)
        hits.push_back({step, std::string(role), std::nullopt, vel});
    return hits;
}

const std::vector<std::string>& PatternPreset::genres() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> all(GravelPatternFile::feels.begin(), GravelPatternFile::feels.end());
        for (const char* more : {"TECHNO", "GARAGE", "DISCO", "D&B", "DEMBOW", "AFRO"})
            all.emplace_back(more);
        return all;
    }();
    return list;
}

bool PatternPreset::isFourOnTheFloor(std::string_view genre) {
    // Goes by the genre name alone, matched exactly with its capitals; the hits are not looked at.
    return genre == "HOUSE" || genre == "TECHNO" || genre == "DISCO" || genre == "GARAGE";
}

const std::vector<PatternPreset>& PatternPreset::libraryPresets() {
    static const std::vector<PatternPreset> presets = [] {
        std::vector<PatternPreset> all;
        // builtIns is already sorted by tempo, and leaving out the other roles keeps that order. A
        // pattern without a feel gets an empty genre.
        for (const auto& pattern : GravelPatternFile::builtIns())
            if (pattern.role == GravelPatternFile::Role::drums)
                all.emplace_back(pattern, pattern.feel.value_or(""));
        return all;
    }();
    return presets;
}

const std::vector<PatternPreset>& PatternPreset::handmadePresets() {
    static const std::vector<PatternPreset> presets = makeHandmade();
    return presets;
}

const std::vector<PatternPreset>& PatternPreset::builtIn() {
    static const std::vector<PatternPreset> presets = [] {
        // Works on a copy, since the library list is shared and const. The sort is stable, so on
        // equal tempo and name a library preset stays first. At 132 the two sources interleave as
        // 2-STEP, BOSSA, DRIVE, DRIVING, SPARSE, SWING.
        std::vector<PatternPreset> all = libraryPresets();
        all.insert(all.end(), handmadePresets().begin(), handmadePresets().end());
        sortByTempoThenName(all);
        return all;
    }();
    return presets;
}

void PatternPreset::sortByTempoThenName(std::vector<PatternPreset>& presets) {
    std::stable_sort(presets.begin(), presets.end(), [](const PatternPreset& a, const PatternPreset& b) {
        return a.bpm != b.bpm ? a.bpm < b.bpm : a.name < b.name;
    });
}

nlohmann::ordered_json PatternPreset::toJson() const {
    auto hitList = nlohmann::ordered_json::array();
    for (const Hit& hit : hits) {
        nlohmann::ordered_json h{{"step", hit.step}, {"role", hit.role}};
        // Optional values are written only when set, so an unset vel reads back as unset and not
        // as a number.
        if (hit.pad) h["pad"] = *hit.pad;
        if (hit.vel) h["vel"] = jsonvalue::shortestFloat(*hit.vel);
        hitList.push_back(std::move(h));
    }
    return {{"name", name}, {"genre", genre}, {"bpm", bpm}, {"bars", bars}, {"hits", std::move(hitList)},
            {"mine", mine}};
}

std::optional<PatternPreset> PatternPreset::fromJson(const nlohmann::json& json) {
    const auto* name = jsonvalue::member(json, "name");
    const auto* genre = jsonvalue::member(json, "genre");
    const auto* bpm = jsonvalue::member(json, "bpm");
    const auto* bars = jsonvalue::member(json, "bars");
    const auto* hits = jsonvalue::member(json, "hits");
    const auto* mine = jsonvalue::member(json, "mine");
    // All six members must be present, mine included, and null pointers have to be ruled out
    // before the values are read below. An empty hits array passes.
    if (!name || !genre || !bpm || !bars || !hits || !mine || !hits->is_array()) return std::nullopt;
    auto nameValue = jsonvalue::asString(*name);
    auto genreValue = jsonvalue::asString(*genre);
    const auto bpmValue = jsonvalue::asNumber(*bpm);
    const auto barCount = integerValue(*bars);
    const auto mineValue = jsonvalue::asBool(*mine);
    if (!nameValue || !genreValue || !bpmValue || !mineValue || !barCount || *barCount < 1 ||
        *barCount > PatternPreset::maxBars)
        return std::nullopt;

    PatternPreset preset(std::move(*nameValue), std::move(*genreValue), *bpmValue, *barCount, {}, *mineValue);
    for (const auto& element : *hits) {
        auto hit = hitFromJson(element);
        // One bad hit refuses the whole preset, so none comes back with some of its hits missing.
        if (!hit) return std::nullopt;
        preset.hits.push_back(std::move(*hit));
    }
    return preset;
}

std::string PatternPreset::encode(const std::vector<PatternPreset>& presets) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& preset : presets)
        list.push_back(preset.toJson());
    // -1 gives compact text without line breaks, false leaves non-ASCII characters as UTF-8, and
    // replace puts U+FFFD in place of invalid UTF-8, where the default would throw.
    return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::vector<PatternPreset>> PatternPreset::decode(std::string_view json) {
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (!parsed.is_array()) return std::nullopt; // a parse failure is "discarded", not an array
    std::vector<PatternPreset> presets;
    for (const auto& element : parsed) {
        auto preset = fromJson(element);
        // One bad preset gives nullopt for the whole list, whereas an empty JSON array decodes to
        // an empty list, so callers can tell the two apart.
        if (!preset) return std::nullopt;
        presets.push_back(std::move(*preset));
    }
    return presets;
}

} // namespace q27
