/*
 * Checks the built-in patterns and the helpers that build them. The first two tests go over the
 * finished list: its exact order and counts, then the limits that the notes, keys and feels of a
 * pattern must keep. The other two call the small building functions with known values and look at
 * how one finished pattern joins its voices. A pattern that is added, renamed or given another
 * tempo has to be entered in the expected table, and the counts per role must still add up to its
 * size.
 */
#include "Q27AU/patterns/GravelPatternFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace q27 {
namespace {

using namespace GravelPatternFile;

TEST(PatternLibrary, HoldsFortyOnePatternsInTempoRoleAndNameOrder) {
    const std::vector<std::pair<double, std::string>> expected{
        {70, "DRIFTWOOD"},      {70, "HEARTBEAT"},   {70, "GLASS"},          {72, "TIDE"},
        {72, "WIDE PADS"},      {78, "TAPE HISS"},   {78, "RAINY SEVENTHS"}, {80, "SOFT STEP"},
        {80, "SLOW BURN"},      {82, "SUNDAY"},      {86, "HEAD NOD"},       {90, "DUSTY"},
        {90, "BOOM"},           {90, "FOUR CHORDS"}, {100, "ROLLER"},        {100, "QUESTION"},
        {102, "POCKET"},        {104, "SCRATCH"},    {108, "BREAK"},         {110, "OFFBEAT"},
        {112, "HOOK"},          {118, "STABS"},      {120, "DEEP"},          {120, "STRAIGHT"},
        {120, "PULSE"},         {120, "POWER"},      {124, "FOUR FLOOR"},    {124, "OCTAVES"},
        {126, "RISE AND FALL"}, {128, "SIXTEENTHS"}, {132, "BOSSA"},         {132, "DRIVING"},
        {132, "SWING"},         {132, "WALKING"},    {132, "TWO FIVE ONE"},  {132, "BEBOP"},
        {140, "HALF TIME"},     {140, "LOW END"},    {140, "DARK KEYS"},     {140, "BELLS"},
        {146, "BOUNCE"},
    };
    // Compares tempo and name in list order, so a pattern in the wrong place fails just like a
    // missing one.
    std::vector<std::pair<double, std::string>> actual;
    for (const Pattern& p : builtIns())
        actual.emplace_back(p.bpm, p.name);
    EXPECT_EQ(actual, expected);

    std::map<Role::Value, int> perRole;
    for (const Pattern& p : builtIns())
        ++perRole[p.role];
    // 16 + 9 + 8 + 8 makes the 41 of the table. The lists for single roles below must have the
    // same sizes.
    EXPECT_EQ(perRole, (std::map<Role::Value, int>{
                           {Role::drums, 16}, {Role::bass, 9}, {Role::harmony, 8}, {Role::lead, 8}}));
    EXPECT_EQ(builtInDrums().size(), 16u);
    EXPECT_EQ(builtInBass().size(), 9u);
    EXPECT_EQ(builtInHarmony().size(), 8u);
    EXPECT_EQ(builtInLead().size(), 8u);
    // Compares addresses, not contents: both calls must return the same object.
    EXPECT_EQ(&builtIns(), &builtIns()); // built once
}

// Catches slips in the tables: every note fits its pattern.
TEST(PatternLibrary, EveryPatternIsWellFormed) {
    for (const Pattern& p : builtIns()) {
        SCOPED_TRACE(p.name);
        EXPECT_GE(p.bars, 1);
        EXPECT_LE(p.bars, 4);
        // Fatal, because the feel is dereferenced on the next line.
        ASSERT_TRUE(p.feel.has_value());
        EXPECT_NE(std::find(feels.begin(), feels.end(), *p.feel), feels.end());
        // Holds in both directions: drums must have no key, and the other roles must have one.
        EXPECT_EQ(p.key.has_value(), p.role != Role::drums);
        EXPECT_FALSE(p.notes.empty());
        for (const Note& n : p.notes) {
            EXPECT_GE(n.velocity, 1);
            EXPECT_LE(n.velocity, 127);
            EXPECT_GE(n.length, 1);
            EXPECT_GE(n.step, 0);
            // A note may end exactly on the last bar line but not past it: in one bar, step 14
            // with length 2 just fits.
            EXPECT_LE(n.step + n.length, p.bars * 16);
            if (p.role == Role::drums) {
                // The sixteen keys that drumNote can return, 36 to 51.
                EXPECT_GE(n.key, 36);
                EXPECT_LE(n.key, 51);
                EXPECT_EQ(n.length, 1);
            }
        }
    }
}

TEST(PatternLibrary, DrumHelpers) {
    // The result is 35 plus the number, held between 36 and 51, so 0 and -4 end at the bottom and
    // 20 at the top.
    EXPECT_EQ(drumNote(1), 36);
    EXPECT_EQ(drumNote(0), 36);
    EXPECT_EQ(drumNote(-4), 36);
    EXPECT_EQ(drumNote(16), 51);
    EXPECT_EQ(drumNote(20), 51);
    // The level is multiplied by 127, rounded and held between 1 and 127, so even a level of 0
    // gives a note that sounds.
    EXPECT_EQ(velocity(0), 1);
    EXPECT_EQ(velocity(-1), 1);
    EXPECT_EQ(velocity(0.5), 64); // 63.5: halves away from zero
    EXPECT_EQ(velocity(1.2), 127);

    // Two bars of eight notes on every other step. The two levels alternate, beginning with the
    // first: 0.5 gives 64 and 0.3 gives 38.
    const std::vector<Note> e = eighths(3, 2, 0.5, 0.3);
    ASSERT_EQ(e.size(), 16u);
    for (std::size_t i = 0; i < e.size(); ++i)
        EXPECT_EQ(e[i], (Note{static_cast<std::int64_t>(2 * i), 38, i % 2 == 0 ? 64 : 38, 1}));

    const std::vector<Note> s = sixteenths(1, 1, 0.8, 0.5);
    ASSERT_EQ(s.size(), 16u);
    for (std::size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(s[i], (Note{static_cast<std::int64_t>(i), 36, i % 2 == 0 ? 102 : 64, 1}));

    // The steps stay in the order given, 12 before 4, as hits does not sort.
    EXPECT_EQ(hits(2, {12, 4}, 0.8), (std::vector<Note>{{12, 37, 102, 1}, {4, 37, 102, 1}}));
    EXPECT_TRUE(hits(2, {}, 1).empty());

    // The hits of the voices are joined one after the other, and the 6 comes out as the feel JAZZ.
    const Pattern p = drumPattern("X", 6, 1, {hits(1, {0}, 1), hits(2, {4}, 1)}, 99);
    EXPECT_EQ(p,
              (Pattern{"X", Role::drums, 99, 1, std::nullopt, {{0, 36, 127, 1}, {4, 37, 127, 1}}, "JAZZ"}));

    // Eight stabs of two keys make the 16 notes, from step 16 to step 30. The keys of a stab stand
    // side by side, and 108 and 89 alternate from stab to stab.
    const std::vector<Note> stabs = chordStabs(16, {45, 52});
    ASSERT_EQ(stabs.size(), 16u);
    EXPECT_EQ(stabs[0], (Note{16, 45, 108, 2}));
    EXPECT_EQ(stabs[1], (Note{16, 52, 108, 2}));
    EXPECT_EQ(stabs[2], (Note{18, 45, 89, 2}));
    EXPECT_EQ(stabs[15], (Note{30, 52, 89, 2}));
}

TEST(PatternLibrary, VoicesKeepTheirOrder) {
    // Comparing iterators from separate calls is valid because builtIns returns the same list each
    // time.
    const auto swing = std::find_if(builtIns().begin(), builtIns().end(),
                                    [](const Pattern& p) { return p.name == "SWING"; });
    ASSERT_NE(swing, builtIns().end());
    EXPECT_EQ(swing->notes.front(), (Note{0, 38, 89, 1}));
    // One number for each of the six voices, 23 hits in all.
    EXPECT_EQ(swing->notes.size(), 4u + 4 + 4 + 8 + 1 + 2);
}

} // namespace
} // namespace q27
