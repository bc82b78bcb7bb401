// The 41 built-in patterns. Rows are written as the library's tables read: drum voices as
// "pad: steps (velocity)", tonal notes as step, note, length, velocity.

#include "Q27AU/patterns/GravelPatternFile.h"

#include "Q27AU/engine/realtime/PadGrid.h"

#include <algorithm>
#include <cmath>

namespace q27::GravelPatternFile {

namespace {

// ---- Note makers in velocities; the public helpers below take levels.

std::vector<Note> notesOnSteps(int pad, const std::vector<std::int64_t>& steps, int velocity) {
    std::vector<Note> notes;
    notes.reserve(steps.size());
    for (std::int64_t step : steps)
        notes.push_back({step, drumNote(pad), velocity, 1});
    return notes;
}

// Every `spacing` steps over the bars; the accent falls on steps that are multiples of 4 (eighths)
// or of 2 (sixteenths), the ghost on the others.
std::vector<Note> evenlySpaced(int pad, int bars, int spacing, int accent, int ghost) {
    std::vector<Note> notes;
    // A bar is 16 steps and the end is exclusive. One bar with spacing 2 gives 0, 2, ... 14,
    // accented on 0, 4, 8 and 12, the multiples of 2 * spacing. Spacing must be positive or the
    // loop cannot reach its end.
    for (std::int64_t step = 0; step < std::int64_t{bars} * 16; step += spacing)
        notes.push_back({step, drumNote(pad), step % (std::int64_t{2} * spacing) == 0 ? accent : ghost, 1});
    return notes;
}

// One drum voice of a table row.
struct Voice {
    enum class Kind { steps, eighths, sixteenths };
    Kind kind;
    int pad;
    // Counted from the start of the pattern, not of the bar; empty for the two evenly spaced
    // kinds, whose steps follow from the bar count.
    std::vector<std::int64_t> steps;
    int velocity; // the accent for eighths and sixteenths
    // Read only for eighths and sixteenths; a plain step list plays all its hits at velocity.
    int ghost = 0;
};
Voice on(int pad, std::vector<std::int64_t> steps, int velocity) {
    return {Voice::Kind::steps, pad, std::move(steps), velocity};
}
Voice eighthsOf(int pad, int accent, int ghost) {
    return {Voice::Kind::eighths, pad, {}, accent, ghost};
}
Voice sixteenthsOf(int pad, int accent, int ghost) {
    return {Voice::Kind::sixteenths, pad, {}, accent, ghost};
}

// The enumerators serve as indexes into feels, so their order must match that array. The enum is
// unscoped so that a value converts to the int drumPattern takes.
enum Feel { ambient, lofi, hiphop, funk, rock, house, jazz, trap };

// Turns each table voice into its own note list, which drumPattern then joins in voice order. The
// notes are therefore grouped by voice, not sorted by step, and a pad may have several voices:
// POCKET plays pad 2 at 127 on 4 and 12 and at 36 on 7, 9 and 15.
Pattern drums(std::string name, Feel feel, double bpm, int bars, const std::vector<Voice>& voices) {
    std::vector<std::vector<Note>> notes;
    for (const Voice& v : voices) {
        switch (v.kind) {
        case Voice::Kind::steps:
            notes.push_back(notesOnSteps(v.pad, v.steps, v.velocity));
            break;
        case Voice::Kind::eighths:
            notes.push_back(evenlySpaced(v.pad, bars, 2, v.velocity, v.ghost));
            break;
        case Voice::Kind::sixteenths:
            notes.push_back(evenlySpaced(v.pad, bars, 1, v.velocity, v.ghost));
            break;
        }
    }
    return drumPattern(std::move(name), feel, bars, notes, bpm);
}

const Key aMinor{9, true};
const Key cMajor{0, false};

// step:key/length (velocity)
Note n(std::int64_t step, int key, std::int64_t length, int velocity) {
    // The arguments follow the tables, length before velocity, but Note stores velocity before
    // length, so the last two swap places here.
    return {step, key, velocity, length};
}

// Several notes at one step: one note per key, in order, all alike.
std::vector<Note> chord(std::int64_t step, const std::vector<int>& keys, std::int64_t length, int velocity) {
    std::vector<Note> notes;
    notes.reserve(keys.size());
    for (int key : keys)
        notes.push_back(n(step, key, length, velocity));
    return notes;
}

// more must be a different vector from notes: inserting a vector's own range into itself is
// undefined.
void append(std::vector<Note>& notes, const std::vector<Note>& more) {
    notes.insert(notes.end(), more.begin(), more.end());
}

// feels is indexed unchecked because feel comes from the enum above, while the public drumPattern
// takes a plain int and uses at(). Notes are stored as given, so a table must itself keep them
// within bars * 16 steps.
Pattern tonal(std::string name, Role role, Feel feel, double bpm, int bars, Key key,
              std::vector<Note> notes) {
    return Pattern{std::move(name), role, bpm, bars, key, std::move(notes), std::string(feels[feel])};
}

// One note on every step of a bar, keys given by step; velocity `accent` on 0, 4, 8, 12.
std::vector<Note> everyStep(const std::vector<int>& keys, int accent, int other) {
    std::vector<Note> notes;
    for (std::size_t step = 0; step < keys.size(); ++step)
        notes.push_back(n(static_cast<std::int64_t>(step), keys[step], 1, step % 4 == 0 ? accent : other));
    return notes;
}

// Steps run on across bars: bar two starts at 16, so a backbeat on 4 and 12 returns on 20 and 28.
// Velocities are already converted from levels, 102 being velocity(0.8) and 38 velocity(0.3).
// Extra hits on a pad avoid the steps it already has, as 13, 15, 29 and 31 do beside the eighths
// in HALF TIME.
std::vector<Pattern> makeDrums() {
    return {
        drums("TAPE HISS", lofi, 78, 1, {on(1, {0, 9, 10}, 127), on(2, {4, 12}, 102), eighthsOf(3, 64, 38)}),
        drums("SUNDAY", lofi, 82, 2,
              {on(1, {0, 10, 16, 22, 26}, 127), on(2, {4, 12, 20, 28}, 102), on(2, {31}, 38),
               eighthsOf(3, 64, 38), on(4, {30}, 51)}),
        drums("HEAD NOD", hiphop, 86, 2,
              {on(1, {0, 6, 10, 16, 19, 26}, 127), on(2, {4, 12, 20, 28}, 127), on(2, {15, 31}, 38),
               eighthsOf(3, 95, 57), on(4, {14}, 70)}),
        drums("DUSTY", hiphop, 90, 1, {on(1, {0, 7, 10}, 127), on(2, {4, 12}, 127), eighthsOf(3, 95, 57)}),
        drums("POCKET", funk, 102, 1,
              {on(1, {0, 6, 10}, 127), on(2, {4, 12}, 127), on(2, {7, 9, 15}, 36), sixteenthsOf(3, 64, 38),
               on(4, {14}, 64)}),
        drums("BREAK", funk, 108, 2,
              {on(1, {0, 2, 10, 11, 16, 18, 26}, 127), on(2, {4, 12, 20, 28}, 127),
               on(2, {7, 9, 23, 25, 31}, 38), eighthsOf(3, 95, 57)}),
        drums("STRAIGHT", rock, 120, 1, {on(1, {0, 8}, 127), on(2, {4, 12}, 127), eighthsOf(3, 102, 64)}),
        drums("DRIVING", rock, 132, 1,
              {on(1, {0, 6, 8, 14}, 127), on(2, {4, 12}, 127), eighthsOf(3, 102, 64), on(8, {0}, 76)}),
        drums(
            "DEEP", house, 120, 1,
            {on(1, {0, 4, 8, 12}, 127), on(6, {4, 12}, 102), on(3, {2, 6, 10, 14}, 76), on(3, {3, 11}, 38)}),
        drums("FOUR FLOOR", house, 124, 1,
              {on(1, {0, 4, 8, 12}, 127), on(6, {4, 12}, 127), on(4, {2, 6, 10, 14}, 76),
               sixteenthsOf(3, 46, 30)}),
        drums("HALF TIME", trap, 140, 2,
              {on(1, {0, 10, 16, 22, 26}, 127), on(6, {8, 24}, 127), eighthsOf(3, 76, 53),
               on(3, {13, 15, 29, 31}, 48), on(4, {6}, 64)}),
        drums("BOUNCE", trap, 146, 2,
              {on(1, {0, 3, 6, 16, 19, 27}, 127), on(6, {8, 24}, 127), sixteenthsOf(3, 70, 38),
               on(4, {14, 30}, 64)}),
        drums("HEARTBEAT", ambient, 70, 2,
              {on(1, {0, 16}, 102), on(1, {3, 19}, 64), on(3, {8, 24}, 32), on(7, {28}, 44)}),
        drums("DRIFTWOOD", ambient, 70, 2,
              {on(1, {0, 20}, 95), on(3, {4, 12, 20, 28}, 32), on(4, {8}, 38), on(6, {24}, 51)}),
        drums("SWING", jazz, 132, 2,
              {on(3, {0, 8, 16, 24}, 89), on(3, {4, 12, 20, 28}, 108), on(3, {7, 15, 23, 31}, 64),
               on(1, {0, 4, 8, 12, 16, 20, 24, 28}, 38), on(2, {10}, 44), on(2, {22, 31}, 51)}),
        drums("BOSSA", jazz, 132, 1,
              {on(1, {0, 8}, 95), on(1, {6, 14}, 76), on(2, {0, 3, 6, 10, 13}, 70), eighthsOf(3, 64, 51)}),
    };
}

std::vector<Pattern> makeBass() {
    std::vector<Note> pulse;
    for (std::int64_t step = 0; step <= 14; step += 2)
        pulse.push_back(n(step, 45, 1, step % 4 == 0 ? 114 : 76));

    // Key 33 falls on the beats and 45, an octave up, two steps later. Two loops write them, so
    // the list runs 0, 4, 8, 12, 2, 6, 10, 14; the order of notes in a pattern is not step order.
    std::vector<Note> octaves;
    for (std::int64_t step : {0, 4, 8, 12})
        octaves.push_back(n(step, 33, 2, 114));
    for (std::int64_t step : {2, 6, 10, 14})
        octaves.push_back(n(step, 45, 2, 89));

    std::vector<Note> boom;
    // One root per bar, played 0, 7 and 10 steps into it. Bar index 2 puts key 48 on steps 32, 39
    // and 42, and the last of these ends at 46, two steps before the next bar.
    const int boomRoots[] = {45, 41, 48, 43};
    for (std::int64_t bar = 0; bar < 4; ++bar) {
        const int root = boomRoots[bar];
        append(boom,
               {n(16 * bar, root, 4, 114), n(16 * bar + 7, root, 2, 89), n(16 * bar + 10, root, 4, 108)});
    }

    std::vector<Note> walking;
    // One key per beat over four bars, so the table and the loop below must agree on 16. Index 5
    // gives step 20, key 47, velocity 108: beats two and four are the louder ones. Length 3 leaves
    // one silent step between notes.
    const int walk[] = {38, 41, 45, 41, 43, 47, 50, 47, 48, 40, 43, 47, 45, 48, 52, 40};
    for (std::int64_t i = 0; i < 16; ++i)
        walking.push_back(n(4 * i, walk[i], 3, i % 2 == 0 ? 95 : 108));

    // Each line plays one note at a time and ends within its pattern: LOW END closes with step 26
    // and length 6, exactly the 32 steps of two bars.
    return {
        tonal("ROLLER", Role::bass, funk, 100, 2, aMinor,
              {n(0, 45, 3, 108), n(3, 45, 1, 76), n(6, 45, 2, 108), n(8, 45, 2, 108), n(11, 48, 1, 76),
               n(14, 43, 2, 108), n(16, 41, 3, 108), n(19, 41, 1, 76), n(22, 41, 2, 108), n(24, 41, 2, 108),
               n(27, 45, 1, 76), n(30, 43, 2, 108)}),
        tonal("PULSE", Role::bass, rock, 120, 1, aMinor, pulse),
        tonal("OCTAVES", Role::bass, house, 124, 1, aMinor, octaves),
        tonal("SIXTEENTHS", Role::bass, house, 128, 1, aMinor,
              everyStep({45, 45, 57, 45, 48, 45, 43, 45, 45, 52, 45, 57, 43, 45, 48, 50}, 114, 83)),
        tonal("TIDE", Role::bass, ambient, 72, 4, cMajor,
              {n(0, 48, 16, 89), n(16, 45, 16, 89), n(32, 41, 16, 89), n(48, 43, 16, 89)}),
        tonal("SOFT STEP", Role::bass, lofi, 80, 2, aMinor,
              {n(0, 45, 6, 108), n(6, 40, 2, 76), n(10, 45, 4, 108), n(16, 41, 6, 108), n(22, 48, 2, 76),
               n(26, 43, 6, 108)}),
        tonal("BOOM", Role::bass, hiphop, 90, 4, aMinor, boom),
        tonal("WALKING", Role::bass, jazz, 132, 4, cMajor, walking),
        tonal("LOW END", Role::bass, trap, 140, 2, aMinor,
              {n(0, 33, 8, 121), n(10, 33, 4, 114), n(16, 29, 6, 121), n(22, 31, 4, 114), n(26, 33, 6, 121)}),
    };
}

std::vector<Pattern> makeHarmony() {
    // Four chords, one a bar, each held `length` steps.
    const auto chordPerBar = [](const std::vector<std::vector<int>>& chords, std::int64_t length,
                                int velocity) {
        // The number of chords sets how many bars are filled, so it must agree with the bars given
        // to tonal. Length 16 joins the WIDE PADS chords without a gap; 14 leaves two silent steps
        // before the next chord.
        std::vector<Note> notes;
        for (std::size_t bar = 0; bar < chords.size(); ++bar)
            append(notes, chord(16 * static_cast<std::int64_t>(bar), chords[bar], length, velocity));
        return notes;
    };

    std::vector<Note> offbeat;
    for (std::int64_t step : {2, 6, 10, 14})
        append(offbeat, chord(step, {62, 65, 69}, 2, 95));

    std::vector<Note> stabs;
    for (std::int64_t step : {0, 3, 6, 10})
        append(stabs, chord(step, {57, 60, 64, 67}, 2, 102));
    for (std::int64_t step : {16, 19, 22, 26})
        append(stabs, chord(step, {53, 57, 60, 64}, 2, 102));

    std::vector<Note> rainy;
    const std::vector<std::vector<int>> sevenths{
        {53, 57, 60, 64}, {52, 55, 59, 62}, {50, 53, 57, 60}, {48, 52, 55, 59}};
    // Each chord sounds twice: 10 steps at 76, then 4 steps at 57, starting just as the first
    // ends. Bar index 1 gives steps 16 and 26 and falls silent at 30.
    for (std::int64_t bar = 0; bar < 4; ++bar) {
        append(rainy, chord(16 * bar, sevenths[bar], 10, 76));
        append(rainy, chord(16 * bar + 10, sevenths[bar], 4, 57));
    }

    // chordStabs fills one bar from the step it is given, hence the starts 16 apart.
    std::vector<Note> power;
    append(power, chordStabs(0, {45, 52, 57}));
    append(power, chordStabs(16, {41, 48, 53}));
    append(power, chordStabs(32, {48, 55, 60}));
    append(power, chordStabs(48, {43, 50, 55}));

    std::vector<Note> twoFiveOne;
    // The last chord has three keys and the others four; chord takes any number, so rows need not
    // be equally long.
    const std::vector<std::vector<int>> cadence{
        {53, 57, 60, 64}, {53, 57, 59, 64}, {52, 55, 59, 62}, {55, 60, 64}};
    for (std::int64_t bar = 0; bar < 4; ++bar) {
        append(twoFiveOne, chord(16 * bar, cadence[bar], 3, 89));
        append(twoFiveOne, chord(16 * bar + 6, cadence[bar], 2, 76));
    }

    return {
        tonal("WIDE PADS", Role::harmony, ambient, 72, 4, cMajor,
              chordPerBar({{48, 55, 59, 64}, {45, 55, 60, 64}, {41, 57, 60, 64}, {43, 55, 59, 62}}, 16, 83)),
        tonal("FOUR CHORDS", Role::harmony, hiphop, 90, 4, aMinor,
              chordPerBar({{57, 60, 64}, {53, 57, 60}, {55, 60, 64}, {55, 59, 62}}, 14, 95)),
        tonal("OFFBEAT", Role::harmony, funk, 110, 1, aMinor, offbeat),
        tonal("STABS", Role::harmony, house, 118, 2, aMinor, stabs),
        tonal("RAINY SEVENTHS", Role::harmony, lofi, 78, 4, cMajor, rainy),
        tonal("POWER", Role::harmony, rock, 120, 4, aMinor, power),
        tonal("TWO FIVE ONE", Role::harmony, jazz, 132, 4, cMajor, twoFiveOne),
        tonal("DARK KEYS", Role::harmony, trap, 140, 4, aMinor,
              chordPerBar({{57, 60, 64}, {53, 57, 60}, {62, 65, 69}, {52, 55, 59}}, 14, 76)),
    };
}

std::vector<Pattern> makeLead() {
    const std::vector<int> arpeggio{57, 60, 64, 69, 72, 69, 64, 60};
    // everyStep writes one note per key, so the eight-key figure is doubled to fill 16 steps. The
    // second half is inserted from arpeggio because a vector may not insert its own range.
    std::vector<int> riseAndFall = arpeggio;
    riseAndFall.insert(riseAndFall.end(), arpeggio.begin(), arpeggio.end());

    // Leads are single lines: a note ends no later than the next begins, as in BELLS, where step
    // 24 with length 4 meets the note on 28. Gaps are rests, such as steps 22 and 23 in BEBOP.
    return {
        tonal("SLOW BURN", Role::lead, lofi, 80, 4, aMinor,
              {n(0, 69, 12, 108), n(12, 67, 4, 108), n(16, 64, 16, 108), n(32, 62, 12, 108),
               n(44, 64, 4, 108), n(48, 57, 16, 108)}),
        tonal("QUESTION", Role::lead, hiphop, 100, 2, aMinor,
              {n(0, 64, 2, 108), n(2, 67, 2, 108), n(4, 69, 4, 108), n(8, 67, 2, 108), n(10, 64, 2, 108),
               n(12, 62, 4, 108), n(16, 64, 2, 108), n(18, 67, 2, 108), n(20, 69, 4, 108), n(24, 67, 2, 108),
               n(26, 64, 2, 108), n(28, 60, 4, 108)}),
        tonal("HOOK", Role::lead, rock, 112, 2, aMinor,
              {n(0, 72, 3, 108), n(3, 71, 1, 89), n(4, 67, 4, 108), n(8, 64, 2, 108), n(10, 67, 2, 108),
               n(12, 69, 4, 108), n(16, 72, 3, 108), n(19, 71, 1, 89), n(20, 67, 4, 108), n(24, 69, 2, 108),
               n(26, 67, 2, 108), n(28, 64, 4, 108)}),
        tonal("RISE AND FALL", Role::lead, house, 126, 1, aMinor, everyStep(riseAndFall, 114, 89)),
        tonal("GLASS", Role::lead, ambient, 70, 4, cMajor,
              {n(0, 76, 8, 76), n(8, 79, 8, 70), n(16, 76, 12, 76), n(32, 72, 8, 76), n(40, 74, 8, 70),
               n(48, 71, 16, 76)}),
        tonal("SCRATCH", Role::lead, funk, 104, 2, aMinor,
              {n(0, 76, 1, 114), n(2, 79, 1, 89), n(3, 76, 1, 89), n(6, 74, 2, 108), n(8, 72, 1, 114),
               n(10, 69, 2, 108), n(13, 72, 1, 89), n(14, 74, 2, 108), n(16, 76, 1, 114), n(18, 79, 1, 89),
               n(19, 76, 1, 89), n(22, 81, 2, 108), n(24, 79, 1, 114), n(26, 76, 2, 108), n(29, 74, 1, 89),
               n(30, 72, 2, 108)}),
        tonal("BEBOP", Role::lead, jazz, 132, 2, cMajor,
              {n(0, 69, 2, 89), n(2, 72, 2, 108), n(4, 76, 2, 89), n(6, 74, 2, 108), n(8, 71, 2, 89),
               n(10, 67, 2, 108), n(12, 65, 2, 89), n(14, 62, 2, 108), n(16, 64, 6, 108), n(24, 67, 2, 89),
               n(26, 64, 2, 89), n(28, 60, 4, 102)}),
        tonal("BELLS", Role::lead, trap, 140, 2, aMinor,
              {n(0, 76, 2, 102), n(3, 72, 2, 89), n(6, 69, 2, 95), n(8, 76, 2, 102), n(11, 74, 2, 89),
               n(14, 72, 2, 95), n(16, 76, 2, 102), n(19, 72, 2, 89), n(22, 69, 2, 95), n(24, 71, 4, 102),
               n(28, 67, 4, 95)}),
    };
}

} // namespace

int drumNote(int pad) {
    // Pads count from 1, hence the - 1: pad 1 gives kBottomLeftPadNote itself. Clamping comes
    // first, so pad 0 acts as pad 1 and anything above kPadCount as the last pad.
    return std::clamp(pad, 1, kPadCount) + kBottomLeftPadNote - 1;
}

int velocity(double level) {
    const double rounded = std::round(level * 127);
    // A level of 0.5 is 63.5 and rounds to 64; zero and negative levels give 1, never 0. Both
    // limits are tested on the double before the cast, so a huge level cannot overflow the int,
    // and NaN fails both tests and gives 1.
    return rounded >= 127 ? 127 : rounded >= 1 ? static_cast<int>(rounded) : 1;
}

std::vector<Note> eighths(int pad, int bars, double accent, double ghost) {
    return evenlySpaced(pad, bars, 2, velocity(accent), velocity(ghost));
}

std::vector<Note> sixteenths(int pad, int bars, double accent, double ghost) {
    return evenlySpaced(pad, bars, 1, velocity(accent), velocity(ghost));
}

std::vector<Note> hits(int pad, const std::vector<std::int64_t>& steps, double level) {
    // One level covers all the steps. For a second level on the same pad, make another list with
    // another call and pass both to drumPattern.
    return notesOnSteps(pad, steps, velocity(level));
}

Pattern drumPattern(std::string name, int feel, int bars, const std::vector<std::vector<Note>>& voices,
                    double bpm) {
    // at() throws std::out_of_range when feel is no index of feels, and a negative value throws
    // too, since it converts to a huge unsigned index. Drums carry no key, hence nullopt.
    Pattern pattern{std::move(name), Role::drums, bpm, bars, std::nullopt, {}, std::string(feels.at(feel))};
    for (const auto& voice : voices)
        append(pattern.notes, voice);
    return pattern;
}

std::vector<Note> chordStabs(std::int64_t at, const std::vector<int>& keys) {
    std::vector<Note> notes;
    // Eight stabs two steps apart and two steps long fill a bar without a gap. From step 16 they
    // fall on 16, 18, ... 30, with 108 on 16, 20, 24 and 28. These numbers are velocities, not
    // levels.
    for (std::int64_t stab = 0; stab < 8; ++stab)
        append(notes, chord(at + 2 * stab, keys, 2, stab % 2 == 0 ? 108 : 89));
    return notes;
}

const std::vector<Pattern>& builtInDrums() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // If several threads call at once, one builds the list while the others wait. The other
    // built-in lists work the same way.
    static const std::vector<Pattern> patterns = makeDrums();
    return patterns;
}

const std::vector<Pattern>& builtInBass() {
    static const std::vector<Pattern> patterns = makeBass();
    return patterns;
}

const std::vector<Pattern>& builtInHarmony() {
    static const std::vector<Pattern> patterns = makeHarmony();
    return patterns;
}

const std::vector<Pattern>& builtInLead() {
    static const std::vector<Pattern> patterns = makeLead();
    return patterns;
}

const std::vector<Pattern>& builtIns() {
    static const std::vector<Pattern> library = [] {
        std::vector<Pattern> all;
        // Pointers are used because an initializer list of the vectors themselves would copy them
        // first.
        for (const auto* part : {&builtInDrums(), &builtInBass(), &builtInHarmony(), &builtInLead()})
            all.insert(all.end(), part->begin(), part->end());
        // Tempo first, then the order of Role's enumerators, then name: the drum patterns at 132
        // come out as BOSSA, DRIVING, SWING. Code that filters this list, such as
        // PatternPreset::libraryPresets, inherits the order.
        std::stable_sort(all.begin(), all.end(), [](const Pattern& a, const Pattern& b) {
            if (a.bpm != b.bpm) return a.bpm < b.bpm;
            if (a.role != b.role) return a.role < b.role;
            return a.name < b.name; // UTF-8 bytes compare in code-point order
        });
        return all;
    }();
    return library;
}

} // namespace q27::GravelPatternFile
