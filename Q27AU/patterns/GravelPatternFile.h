#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The family's pattern model: a named phrase for one role, as notes on a grid of sixteenth steps.
// Patterns come from Standard MIDI Files and from the built-in library. Everything here is a plain
// value or a pure function, safe on any thread.
namespace q27::GravelPatternFile {

class Role {
public:
    // The case order is the library's sort order.
    enum Value : std::uint8_t { drums, bass, harmony, lead, other };
    static constexpr std::array<Value, 5> allCases{drums, bass, harmony, lead, other};

    constexpr Role(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    std::string_view rawValue() const; // "DRUMS", "BASS", "HARMONY", "LEAD", "OTHER"
    // Exactly one of the five raw values, upper case, untrimmed.
    static std::optional<Role> fromRawValue(std::string_view text);
    // Only bass, harmony and lead keep a key when read from a file.
    bool isTonal() const { return value_ == bass || value_ == harmony || value_ == lead; }

private:
    Value value_;
};

struct Key {
    int tonic = 0; // pitch class, 0 = C ... 11 = B
    bool minor = false;

    // A key name such as "A MINOR", "F#", "Bb" or "G♭m"; none when the text is no key name.
    static std::optional<Key> fromName(std::string_view name);
    // A MIDI key signature: sharps positive, flats negative; none outside -7...7.
    static std::optional<Key> fromSharpsFlats(int sharpsFlats, bool minor);

    bool operator==(const Key&) const = default;
};

struct Note {
    std::int64_t step = 0;   // sixteenth step from the pattern's start
    int key = 0;             // MIDI note number; a drum note is its pad + 35
    int velocity = 127;      // 1-127
    std::int64_t length = 1; // in sixteenth steps, at least 1

    bool operator==(const Note&) const = default;
};

struct Pattern {
    std::string name;
    Role role = Role::other;
    double bpm = 120;
    std::int64_t bars = 1;
    std::optional<Key> key;
    std::vector<Note> notes; // in the order they were made
    std::optional<std::string> feel;

    bool operator==(const Pattern&) const = default;
};

// What a label such as "DUSTY · 92 BPM · 2 BARS · A MINOR" (a file name) says.
struct Label {
    std::string name;
    std::optional<std::int64_t> bpm;
    std::optional<std::int64_t> bars;
    std::optional<Key> key;

    bool operator==(const Label&) const = default;
};
Label parseLabel(std::string_view label);

// One pattern from the bytes of a Standard MIDI File: every track and channel merged, notes
// quantised to sixteenths. None when the data is no MIDI file or its division is unusable; any
// other damage only cuts the reading short.
std::optional<Pattern> read(std::span<const std::uint8_t> midi, std::string_view label,
                            std::optional<Role> role);

// ---- The built-in library.

// Feel words by index: the drum pattern maker takes the index, a pattern carries the word.
inline constexpr std::array<std::string_view, 8> feels{"AMBIENT", "LO-FI", "HIP-HOP", "FUNK",
                                                       "ROCK",    "HOUSE", "JAZZ",    "TRAP"};

// The 41 patterns, sorted by tempo, role order, then name. Built once, on first use.
const std::vector<Pattern>& builtIns();
// Each in its table order.
const std::vector<Pattern>& builtInDrums();
const std::vector<Pattern>& builtInBass();
const std::vector<Pattern>& builtInHarmony();
const std::vector<Pattern>& builtInLead();

// Pads here count 1-16 as in a drum map.
int drumNote(int pad);      // clamp(pad, 1, 16) + 35
int velocity(double level); // level x 127, halves away from zero, within 1-127
std::vector<Note> eighths(int pad, int bars, double accent, double ghost);
std::vector<Note> sixteenths(int pad, int bars, double accent, double ghost);
std::vector<Note> hits(int pad, const std::vector<std::int64_t>& steps, double level);
Pattern drumPattern(std::string name, int feel, int bars, const std::vector<std::vector<Note>>& voices,
                    double bpm);
// One bar of eight stabs of the chord: at offset + 0, 2, ... 14, length 2.
std::vector<Note> chordStabs(std::int64_t at, const std::vector<int>& keys);

} // namespace q27::GravelPatternFile
