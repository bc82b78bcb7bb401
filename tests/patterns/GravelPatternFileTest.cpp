/*
 * Pins down how the text and numbers that describe a pattern are read: role names, key names, key
 * signatures and labels whose parts are separated by a middle dot. Each test runs a table of
 * inputs against exact results, where an empty optional means the input was not understood. Label
 * parsing builds on the same keys that the name table covers.
 */
#include "Q27AU/patterns/GravelPatternFile.h"

#include <gtest/gtest.h>

namespace q27 {
namespace {

using GravelPatternFile::Key;
using GravelPatternFile::Label;
using GravelPatternFile::Role;

// A key is a pitch class counted in semitones from C, here 9 for A, and a flag that is true for
// minor.
const Key aMinor{9, true};

TEST(GravelPatternFile, RolesReadOnlyTheirExactUpperCaseNames) {
    // Going to the name and back must give the same role, so a role added to allCases is covered
    // without a change here.
    for (Role::Value role : Role::allCases)
        EXPECT_EQ(Role::fromRawValue(Role(role).rawValue()), Role(role));
    EXPECT_EQ(Role(Role::harmony).rawValue(), "HARMONY");
    for (const char* text : {"drums", " DRUMS", "DRUMS ", "", "PERCUSSION"})
        EXPECT_EQ(Role::fromRawValue(text), std::nullopt) << text;
}

// Case carries no meaning, so "AM" is A minor just like "Am", and "BB" is B flat. Sharps and flats
// of one pitch share a number, as F# and Gb do with 6. E#, B#, Cb and Fb are refused although they
// sound like natural notes, and trailing text voids the whole name.
TEST(GravelPatternFile, KeyNames) {
    const struct {
        const char* name;
        std::optional<Key> key;
    } cases[] = {
        {"A", Key{9, false}},
        {"a", Key{9, false}},
        {"A MAJ", Key{9, false}},
        {"A MAJOR", Key{9, false}},
        {"Am", aMinor},
        {"AM", aMinor},
        {"A MIN", aMinor},
        {"a minor", aMinor},
        {" \tA minor\t ", aMinor},
        {"F#", Key{6, false}},
        {"F\u266F", Key{6, false}},
        {"Gb", Key{6, false}},
        {"G\u266D", Key{6, false}},
        {"g\u266D minor", Key{6, true}},
        {"Bb", Key{10, false}},
        {"BB", Key{10, false}},
        {"B", Key{11, false}},
        {"B MAJOR", Key{11, false}},
        {"BBM", Key{10, true}},
        {"AB MINOR", Key{8, true}},
        {"Db", Key{1, false}},
        {"C#m", Key{1, true}},
        {"Am\u0131n", aMinor}, // the dotless i upper-cases to I
        {"A BOSSA", std::nullopt},
        {"ABX", std::nullopt},
        {"A#X", std::nullopt},
        {"E#", std::nullopt},
        {"B#", std::nullopt},
        {"CB", std::nullopt},
        {"Fb", std::nullopt},
        {"H", std::nullopt},
        {"\nA", std::nullopt}, // line breaks are not trimmed
        {"", std::nullopt},
        {" ", std::nullopt},
        {"\u266F", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Key::fromName(c.name), c.key) << c.name;
}

// Each sharp raises the tonic by 7 semitones modulo 12 and each flat lowers it likewise; minor
// adds 9. Three flats major give -21, which wraps to 3, and one sharp minor gives 7 + 9 = 16,
// which wraps to 4. Counts beyond seven either way have no key.
TEST(GravelPatternFile, KeySignatures) {
    const struct {
        int sharpsFlats;
        bool minor;
        std::optional<Key> key;
    } cases[] = {
        {0, true, aMinor},         {0, false, Key{0, false}}, {-3, false, Key{3, false}},
        {7, false, Key{1, false}}, {-6, true, Key{3, true}},  {-7, false, Key{11, false}},
        {6, false, Key{6, false}}, {1, true, Key{4, true}},   {5, true, Key{8, true}},
        {8, false, std::nullopt},  {-8, true, std::nullopt},  {127, false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Key::fromSharpsFlats(c.sharpsFlats, c.minor), c.key) << c.sharpsFlats << " " << c.minor;
}

// The first part that fits a field fills it, and parts left over stay in the name: in "DUSTY · 92
// · 88 BPM" the bare 92 becomes the tempo and "88 BPM" remains. A key counts only after a tempo,
// so "A MINOR" ahead of "92 BPM" stays in the name.
TEST(GravelPatternFile, Labels) {
    const struct {
        const char* label;
        // The values are name, tempo, bars and key, in that order. Tempos are limited in range
        // (400 is read, 12 and 500 are not), whereas bars accept even -3 and fail only when the
        // number does not fit.
        Label reading;
    } cases[] = {
        {"DUSTY · 92 BPM · 2 BARS · A MINOR", {"DUSTY", 92, 2, aMinor}},
        {"DUSTY · A MINOR · 92 BPM", {"DUSTY · A MINOR", 92, {}, {}}},
        {"DUSTY · 92 · 88 BPM", {"DUSTY · 88 BPM", 92, {}, {}}},
        {"DUSTY · 12 BPM", {"DUSTY · 12 BPM", {}, {}, {}}},
        {"  DUSTY  ", {"  DUSTY  ", {}, {}, {}}},
        {"· 90 BPM", {"", 90, {}, {}}},
        {"LOW · 90 bpm", {"LOW", 90, {}, {}}},
        {"LOW · 92BPM", {"LOW · 92BPM", {}, {}, {}}},
        {"LOW · 92  BPM", {"LOW · 92  BPM", {}, {}, {}}},
        {"LOW · 92\tBPM", {"LOW · 92\tBPM", {}, {}, {}}},
        {"LOW · 500 BPM", {"LOW · 500 BPM", {}, {}, {}}},
        {"LOW · 400", {"LOW", 400, {}, {}}},
        {"LOW · +92", {"LOW", 92, {}, {}}},
        {"LOW · -0", {"LOW · -0", {}, {}, {}}},
        {"LOW · 99999999999999999999 BPM", {"LOW · 99999999999999999999 BPM", {}, {}, {}}},
        {"LOW · 92 B BPMPM", {"LOW · 92 B BPMPM", {}, {}, {}}}, // one pass leaves "92 BPM"
        {"LOW ·  · 92 BPM", {"LOW · ", 92, {}, {}}},
        {"LOW · 1 BAR", {"LOW", {}, 1, {}}},
        {"LOW · 2BARS", {"LOW · 2BARS", {}, {}, {}}},
        {"LOW · -3 bars", {"LOW", {}, -3, {}}},
        {"LOW · 99999999999999999999 BARS", {"LOW · 99999999999999999999 BARS", {}, {}, {}}},
        {"LOW · 2 BARS · 3 BARS", {"LOW · 3 BARS", {}, 2, {}}},
        {"LOW · 92 BPM · a minor · C MAJOR", {"LOW · C MAJOR", 92, {}, aMinor}},
        {"LOW · 92 BPM · A BOSSA", {"LOW · A BOSSA", 92, {}, {}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GravelPatternFile::parseLabel(c.label), c.reading) << c.label;
}

} // namespace
} // namespace q27
