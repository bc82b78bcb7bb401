/*
 * Turns words into pattern values: a role word, a key name, a key signature or a whole label.
 * parseLabel splits its text at the middle dots and offers each part after the first to tempo,
 * bars and key in that order, asking Key::fromName about the last; a part that nothing takes
 * rejoins the name. Key names and label parts are matched on upper-cased copies.
 */
#include "Q27AU/patterns/GravelPatternFile.h"

#include "Q27AU/patterns/PatternText.h"

#include <algorithm>

namespace q27::GravelPatternFile {

namespace {

// Indexed by Role::Value, so the order has to follow the enum.
constexpr std::array<std::string_view, 5> roleNames{"DRUMS", "BASS", "HARMONY", "LEAD", "OTHER"};

constexpr std::array<std::string_view, 12> sharpTonics{"C",  "C#", "D",  "D#", "E",  "F",
                                                       "F#", "G",  "G#", "A",  "A#", "B"};

struct FlatTonic {
    std::string_view name;
    int tonic;
};
// Spelled as upper-casing leaves them: "Db" arrives as "DB". The numbers are positions in
// sharpTonics.
constexpr std::array<FlatTonic, 5> flatTonics{{{"DB", 1}, {"EB", 3}, {"GB", 6}, {"AB", 8}, {"BB", 10}}};

// Sharps (positive) or flats (negative) of the major key on each tonic 0-11.
constexpr std::array<int, 12> majorSignatures{0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};

bool isKeySuffix(std::string_view text) {
    return text.empty() || text == "M" || text == "MIN" || text == "MINOR" || text == "MAJ" ||
           text == "MAJOR";
}

// Upper-casing has removed the difference between m and M, so "Am" and "AM" both read as A minor;
// an empty suffix means major.
bool isMinorSuffix(std::string_view text) {
    return text == "M" || text == "MIN" || text == "MINOR";
}

std::string joinedWithMiddleDots(const std::vector<std::string_view>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += " \u00B7 ";
        out += parts[i];
    }
    return out;
}

// Every " BPM" removed in one pass from the left.
std::string withoutBpmWords(std::string_view text) {
    constexpr std::string_view word = " BPM";
    std::string out;
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word)) {
        out += text.substr(0, at);
        text.remove_prefix(at + word.size());
    }
    out += text;
    return out;
}

} // namespace

std::string_view Role::rawValue() const {
    return roleNames[value_];
}

std::optional<Role> Role::fromRawValue(std::string_view text) {
    for (Value role : allCases)
        if (roleNames[role] == text) return Role(role);
    return std::nullopt;
}

std::optional<Key> Key::fromName(std::string_view name) {
    // The views below point into this copy, so it has to outlive them.
    const std::string upper = patterntext::uppercased(name);
    const std::string_view text = patterntext::trimmed(upper);
    if (text.empty() || text.front() < 'A' || text.front() > 'G') return std::nullopt;

    std::string tonicName(1, text.front());
    std::string_view rest = text.substr(1);
    constexpr std::string_view sharpSign = "\u266F", flatSign = "\u266D";
    if (rest.starts_with('#') || rest.starts_with(sharpSign)) {
        tonicName += '#';
        rest.remove_prefix(rest.front() == '#' ? 1 : sharpSign.size());
    } else if (rest.starts_with(flatSign)) {
        tonicName += 'B';
        rest.remove_prefix(flatSign.size());
    } else if (rest.starts_with('B') && isKeySuffix(patterntext::trimmed(rest.substr(1)))) {
        // "BB" is B flat, but the B of "A BOSSA" or "ABX" is no flat.
        tonicName += 'B';
        rest.remove_prefix(1);
    }

    // "Bb minor" gets here with tonicName "BB" and leaves the suffix "MINOR", which gives tonic
    // 10, minor.
    const std::string_view suffix = patterntext::trimmed(rest);
    if (!isKeySuffix(suffix)) return std::nullopt;

    std::optional<int> tonic;
    if (const auto sharp = std::find(sharpTonics.begin(), sharpTonics.end(), tonicName);
        sharp != sharpTonics.end())
        tonic = static_cast<int>(sharp - sharpTonics.begin());
    for (const auto& flat : flatTonics)
        if (!tonic && flat.name == tonicName) tonic = flat.tonic;
    if (!tonic) return std::nullopt; // E#, B#, CB, FB
    return Key{*tonic, isMinorSuffix(suffix)};
}

std::optional<Key> Key::fromSharpsFlats(int sharpsFlats, bool minor) {
    // C sharp, G flat and C flat major are read as D flat, F sharp and B major.
    if (sharpsFlats == 7) sharpsFlats = -5;
    if (sharpsFlats == -6) sharpsFlats = 6;
    if (sharpsFlats == -7) sharpsFlats = 5;
    // The position found is the tonic: -3 sits at index 3, E flat major, and as a minor key (3 +
    // 9) % 12 gives 0, C minor. A count beyond seven matches no entry.
    const auto found = std::find(majorSignatures.begin(), majorSignatures.end(), sharpsFlats);
    if (found == majorSignatures.end()) return std::nullopt;
    const int major = static_cast<int>(found - majorSignatures.begin());
    if (!minor) return Key{major, false};
    return Key{(major + 9) % 12, true}; // the relative minor, three semitones down
}

Label parseLabel(std::string_view label) {
    const auto parts = patterntext::trimmedPartsAtMiddleDot(label);
    Label out;
    if (parts.size() < 2) {
        out.name = std::string(label);
        return out;
    }
    std::vector<std::string_view> nameParts{parts.front()};
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string upper = patterntext::uppercased(parts[i]);
        if (!out.bpm) {
            const auto bpm = patterntext::wholeNumber(withoutBpmWords(upper));
            // The range leaves other numbers to the name: in "KIT · 808 · 92 BPM" the tempo is 92
            // and the name "KIT · 808".
            if (bpm && *bpm >= 20 && *bpm <= 400) {
                out.bpm = bpm;
                continue;
            }
        }
        if (!out.bars && (upper.ends_with("BAR") || upper.ends_with("BARS"))) {
            // "2 BARS" gives "2". Without a space the whole word is tried as a number, so
            // "CROWBAR" stays in the name.
            const std::string_view firstPiece = std::string_view(upper).substr(0, upper.find(' '));
            if (const auto bars = patterntext::wholeNumber(firstPiece)) {
                out.bars = bars;
                continue;
            }
        }
        // A key is only looked for after the tempo, so "DUSTY · A MINOR · 92 BPM" keeps its name.
        if (out.bpm && !out.key) {
            if (const auto key = Key::fromName(upper)) {
                out.key = key;
                continue;
            }
        }
        // The part as written, not its upper-cased copy: the name keeps its spelling, and a view
        // of `upper` would dangle after this turn of the loop.
        nameParts.push_back(parts[i]);
    }
    out.name = joinedWithMiddleDots(nameParts);
    return out;
}

} // namespace q27::GravelPatternFile
