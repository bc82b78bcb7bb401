#pragma once
#include "Q27AU/model/PatternEvent.h"
#include "Q27AU/patterns/GravelPatternFile.h"
#include "Q27AU/patterns/PatternSection.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace q27 {

// A drum pattern written in drum roles rather than pads ("kick on 0 and 10"), so that it can be
// laid onto whatever kit a bank holds. Role words: "kick", "kick2", "snare", "clap", "hat", "open",
// "tomLo", "tomMid", "tomHi", "crash", "ride", "perc".
struct PatternPreset {
    struct Hit {
        std::int64_t step = 0;           // sixteenth step from the preset's start
        std::string role;                // a role word, or empty for a hit that names its pad
        std::optional<std::int64_t> pad; // pad index 0-15 (0 top-left)
        std::optional<float> vel;        // level 0...1; absent means full level

        bool operator==(const Hit&) const = default;
    };

    std::string name;
    std::string genre;
    double bpm = 120;
    std::int64_t bars = 1;
    std::vector<Hit> hits;
    bool mine = false;

    PatternPreset() = default;
    PatternPreset(std::string name, std::string genre, double bpm, std::int64_t bars, std::vector<Hit> hits,
                  bool mine);
    // One hit per note, in note order: notes 36-43 become kick, snare, hat, open, kick2, clap, tomLo
    // and crash (repeating every 16 notes), the others name one of the top eight pads.
    PatternPreset(const GravelPatternFile::Pattern& pattern, std::string genre);

    bool operator==(const PatternPreset&) const = default;

    // "MINE/" for the user's own, then genre "/" name.
    std::string id() const;

    // One role hit per step, in order.
    static std::vector<Hit> roleHits(std::string_view role, const std::vector<std::int64_t>& steps,
                                     std::optional<float> vel = std::nullopt);

    // The eight feels, then TECHNO, GARAGE, DISCO, D&B, DEMBOW, AFRO.
    static const std::vector<std::string>& genres();
    // HOUSE, TECHNO, DISCO, GARAGE: fills and choruses keep their kicks.
    static bool isFourOnTheFloor(std::string_view genre);
    // The library's drum patterns, each with its feel as the genre.
    static const std::vector<PatternPreset>& libraryPresets();
    static const std::vector<PatternPreset>& handmadePresets();
    // Both lists, sorted by tempo, then name: 28 presets.
    static const std::vector<PatternPreset>& builtIn();
    // Slower first, equal tempos by name in code-point order; a stable sort.
    static void sortByTempoThenName(std::vector<PatternPreset>& presets);

    // ---- JSON, the form of pattern-presets.json.
    // Everything is read strictly: a missing key or a wrong type fails, as does "bars" outside
    // 1-maxBars or a "step" outside 0-maxStep (numbers no slot can hold); "vel" is clamped to 0...1.
    // 64 bars is far past the 8 a slot holds, and 1024 steps is 64 bars of sixteenths.
    static constexpr std::int64_t maxBars = 64;
    static constexpr std::int64_t maxStep = 1023;
    nlohmann::ordered_json toJson() const;
    static std::optional<PatternPreset> fromJson(const nlohmann::json& json);
    // An array of presets, compact. One unreadable preset makes the whole array unreadable.
    static std::string encode(const std::vector<PatternPreset>& presets);
    static std::optional<std::vector<PatternPreset>> decode(std::string_view json);

    // ---- Laying onto a bank. `names` are the bank's pad names in pad order: the sample name of a
    // pad that holds a sample, an empty text for an empty pad.
    static std::string role(std::string_view sampleName);
    static std::optional<int> defaultPad(std::string_view role, std::span<const std::string> names);
    static std::optional<int> bestPad(std::string_view role, std::span<const std::string> roles,
                                      std::span<const std::string> names);
    static std::optional<int> pad(std::string_view role, std::span<const std::string> names);
    // At most one event per step and pad; the first hit in preset order wins.
    std::vector<PatternEvent> events(std::span<const std::string> names) const;

    // ---- Sections of a song.
    std::vector<Hit> tiledHits(std::int64_t bars) const;
    std::vector<Hit> fill(std::vector<Hit> hits, std::int64_t bar, bool longFill) const;
    PatternPreset section(PatternSection section) const;

    // ---- Drum patterns on the family library's shelf, genre "SHELF".
    static constexpr const char* shelfGenre = "SHELF";
    static constexpr const char* shelfFolder = "GRAVEL/SOUNDS/PATTERNS/DRUMS";
    // The shelf is a folder anyone can fill: a file is read only when it is a regular file under
    // 1 MiB, which no drum pattern comes near.
    static constexpr std::int64_t shelfFileLimit = (std::int64_t{1} << 20) - 1;
    // The ".mid" files (extension in any case) directly in the drums folder under `libraryRoot`,
    // hidden ones too, each read with its file name less the extension as the label. A file that
    // cannot be read, is no MIDI file or holds no note is left out. Sorted by tempo, then name; ties
    // keep file-name order. Empty when the library is out of reach (none) or has no such folder.
    // Blocks while it reads, touches no shared state: run it off the main thread.
    static std::vector<PatternPreset> shelfPresets(const std::optional<QString>& libraryRoot);
};

} // namespace q27
