/*
 * Builds MIDI files byte by byte and checks the Pattern that GravelPatternFile::read makes of
 * them. A test chains calls on Track to collect event bytes, smf wraps the tracks in a header and
 * chunks, and readOk passes the result to the reader with an optional label and role. The bytes
 * are written without any checks, so the same helpers give both sound and damaged input. The
 * expected notes are {step, key, velocity, length} with sixteen steps to a bar. At division 96,
 * which most tests use, a step is 24 ticks, so ticks divided by 24 and rounded give the expected
 * numbers.
 */
#include "Q27AU/patterns/GravelPatternFile.h"
#include "Q27AU/patterns/PatternPreset.h"
#include "Q27AU/patterns/PatternSection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace q27 {
namespace {

using GravelPatternFile::Key;
using GravelPatternFile::Note;
using GravelPatternFile::Pattern;
using GravelPatternFile::Role;
using Bytes = std::vector<std::uint8_t>;

// ---- A small Standard MIDI File writer: events are a delta time followed by raw bytes, so
// tests can write broken files as easily as good ones.

void appendQuantity(Bytes& out, std::uint32_t value) {
    // The lowest seven bits form the last byte, whose clear top bit marks the end of the quantity.
    Bytes groups{static_cast<std::uint8_t>(value & 0x7F)};
    // The shift comes before the test, so 0 still yields its one byte. Higher groups go in front
    // with the top bit set: 200 leaves 0x48, then 1 becomes 0x81, giving 81 48.
    while (value >>= 7)
        groups.insert(groups.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    out.insert(out.end(), groups.begin(), groups.end());
}

// Collects the body of one track chunk. The calls return the same object, so events chain in file
// order, and each delta counts from the event before it. No end-of-track event is added unless a
// test calls end.
struct Track {
    Bytes bytes;

    // The data may start without a status byte, which is how tests write running status.
    Track& event(std::uint32_t delta, std::initializer_list<std::uint8_t> data) {
        appendQuantity(bytes, delta);
        return raw(data);
    }
    // Appends bytes with no delta in front, so a tail can break off in the middle of a delta, a
    // length or a message.
    Track& raw(std::initializer_list<std::uint8_t> data) {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    // Channels count from 0 here, so the default 9 is MIDI channel 10, the drum channel, and gives
    // the status byte 0x99. The velocity is not masked, which lets a test write 200.
    Track& on(std::uint32_t delta, int note, int velocity, int channel = 9) {
        return event(delta, {std::uint8_t(0x90 | channel), std::uint8_t(note), std::uint8_t(velocity)});
    }
    Track& off(std::uint32_t delta, int note, int channel = 9) {
        return event(delta, {std::uint8_t(0x80 | channel), std::uint8_t(note), 0});
    }
    // The length is itself a variable-length quantity, counted from the data, so it is right here.
    // Tests that need a wrong length write the event with raw.
    Track& meta(std::uint32_t delta, std::uint8_t type, const Bytes& data) {
        event(delta, {0xFF, type});
        appendQuantity(bytes, static_cast<std::uint32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    Track& text(std::uint32_t delta, std::uint8_t type, const std::string& s) {
        return meta(delta, type, Bytes(s.begin(), s.end()));
    }
    Track& tag(const std::string& s) { return text(0, 0x01, s); }
    Track& name(const std::string& s) { return text(0, 0x03, s); }
    // Microseconds per quarter note in three bytes, highest first: 500000 becomes 07 A1 20. Bits
    // above the 24th are lost.
    Track& tempo(std::uint32_t micros) {
        return meta(0, 0x51, {std::uint8_t(micros >> 16), std::uint8_t(micros >> 8), std::uint8_t(micros)});
    }
    // Flats are negative and wrap to two's complement in the cast: -3 is written as 0xFD.
    Track& keySignature(int sharpsFlats, int minor) {
        return meta(0, 0x59, {std::uint8_t(sharpsFlats), std::uint8_t(minor)});
    }
    Track& end(std::uint32_t delta = 0) { return meta(delta, 0x2F, {}); }
};

// Counts down from the highest byte, as MIDI numbers are stored: 96 in two bytes gives 00 60.
void appendBigEndian(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Makes the 14 bytes of a format 1 header. The track count stays 1 however many chunks follow, and
// tests with several tracks still expect the notes of every one.
Bytes header(int division) {
    Bytes out{'M', 'T', 'h', 'd'};
    appendBigEndian(out, 6, 4);
    appendBigEndian(out, 1, 2);
    appendBigEndian(out, 1, 2);
    appendBigEndian(out, static_cast<std::uint64_t>(division), 2);
    return out;
}

// A declaredLength replaces the real size in the length field while the data stays as it is, which
// lets a test announce more bytes than follow. The id needs at least four characters, as exactly
// four are copied.
Bytes chunk(const char* id, const Bytes& data, std::optional<std::uint32_t> declaredLength = std::nullopt) {
    Bytes out(id, id + 4);
    appendBigEndian(out, declaredLength.value_or(static_cast<std::uint32_t>(data.size())), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes smf(int division, std::initializer_list<Track> tracks) {
    Bytes out = header(division);
    for (const Track& t : tracks) {
        const Bytes c = chunk("MTrk", t.bytes);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// The drums hint is the default, so tests about notes don't depend on how a role is worked out.
// Tests of that choice pass std::nullopt.
std::optional<Pattern> read(const Bytes& midi, std::string_view label = "",
                            std::optional<Role> role = Role(Role::drums)) {
    return GravelPatternFile::read(midi, label, role);
}

// Uses EXPECT because a fatal ASSERT can't be used in a function that returns a value. After a
// failed read the test goes on with an empty Pattern instead of dereferencing an empty optional.
Pattern readOk(const Bytes& midi, std::string_view label = "", std::optional<Role> role = Role(Role::drums)) {
    auto pattern = read(midi, label, role);
    EXPECT_TRUE(pattern.has_value());
    return pattern.value_or(Pattern{});
}

// ---- The header.

TEST(MidiReader, RefusesWhatIsNoMidiFileOrHasNoQuarterDivision) {
    // Both bad headers start from a good one, so a single thing is wrong in each: the id in one, a
    // missing last byte in the other.
    Bytes riff = header(96);
    std::copy_n("RIFF", 4, riff.begin());
    Bytes thirteen = header(96);
    thirteen.pop_back();
    // A division of 0 gives no length for a step. The three last values have the top bit set,
    // which in a MIDI header means SMPTE frames and not ticks per quarter note.
    for (const Bytes& bytes :
         {Bytes{}, thirteen, riff, header(0), header(0x8000), header(0xE728), header(0xFFFF)})
        EXPECT_EQ(read(bytes), std::nullopt);
}

TEST(MidiReader, BareHeaderGivesAnEmptyPatternFromTheLabelAndDefaults) {
    const Pattern plain = readOk(header(96), "", std::nullopt);
    EXPECT_EQ(plain, (Pattern{"PATTERN", Role::other, 120, 1, std::nullopt, {}, std::nullopt}));

    // The label supplies name, tempo and key, but its 3 BARS are not taken: with no events the
    // pattern stays at 1 bar. Key 9 is A, counted in semitones from C.
    const Pattern labelled = readOk(header(96), "LOW · 90 BPM · 3 BARS · A MINOR", Role::bass);
    EXPECT_EQ(labelled, (Pattern{"LOW", Role::bass, 90, 1, Key{9, true}, {}, std::nullopt}));
}

// The chunk walk starts right after the 14 header bytes, whatever length the header declares.
TEST(MidiReader, ReadsOnlyTrackChunksAndSkipsOthersByTheirLength) {
    // The foreign chunk comes first and holds the bytes of a note-on, so the two real tracks are
    // found only if its length is used to step over it.
    Bytes file = header(96);
    for (const Bytes& c :
         {chunk("XFIH", {0x90, 0x24, 0x64}), chunk("MTrk", Track().on(0, 36, 100).off(24, 36).bytes),
          chunk("MTrk", Track().on(0, 38, 90).off(24, 38).bytes)})
        file.insert(file.end(), c.begin(), c.end());
    EXPECT_EQ(readOk(file).notes, (std::vector<Note>{{0, 36, 100, 1}, {0, 38, 90, 1}}));
}

// ---- Quantising.

TEST(MidiReader, QuantisesToTheNearestSixteenthWithHalvesAwayFromZero) {
    // Division 96: 24 ticks a step. One note a track, so each delta is the note's tick.
    const Pattern p =
        readOk(smf(96, {Track().on(12, 36, 100).off(12, 36),      // 0.5 -> step 1; 12 ticks: length 1
                        Track().on(35, 37, 100).off(11, 37),      // step 1; 11 ticks -> 0, raised to 1
                        Track().on(36, 38, 100).off(60, 38),      // 1.5 -> step 2; 2.5 -> length 3
                        Track().on(96, 39, 100).off(1200, 39)})); // step 4, 50 steps long
    EXPECT_EQ(p.notes,
              (std::vector<Note>{{1, 36, 100, 1}, {1, 37, 100, 1}, {2, 38, 100, 3}, {4, 39, 100, 50}}));
    // The longest note starts on step 4 and lasts 50, so it ends at step 54. 54 / 16 is 3.375,
    // which rounds up to 4 bars.
    EXPECT_EQ(p.bars, 4);
}

TEST(MidiReader, OneNotePerStepAndNoteWhateverTheChannel) {
    // Channel 10 opens first, channel 1 closes first: the closing order decides.
    const Pattern p =
        readOk(smf(96, {Track().on(0, 36, 100, 9).on(0, 36, 50, 0).off(24, 36, 0).off(24, 36, 9)}));
    // The channel 1 note closes at tick 24 and the channel 10 note at tick 48. The one that closes
    // first is kept, with its velocity 50 and length 1, and the other is dropped as a duplicate of
    // step and key.
    EXPECT_EQ(p.notes, (std::vector<Note>{{0, 36, 50, 1}}));
    // Two starts that round to one step keep the earlier.
    const Pattern q = readOk(smf(96, {Track().on(0, 36, 90).off(10, 36).on(1, 36, 60).off(10, 36)}));
    // The second note starts at tick 11, and 11 / 24 rounds to step 0, where the first note
    // already stands.
    EXPECT_EQ(q.notes, (std::vector<Note>{{0, 36, 90, 1}}));
}

TEST(MidiReader, SortsByStartThenNoteAndClampsVelocity) {
    const Pattern p = readOk(
        smf(96, {Track().on(24, 40, 200).on(0, 38, 1).off(24, 40).off(0, 38).on(0, 36, 127).off(24, 36)}));
    // Keys 40 and 38 both start at tick 24 and were written in that order, so 38 coming first
    // shows the sort by key. Velocity 200 is held to 127.
    EXPECT_EQ(p.notes, (std::vector<Note>{{1, 38, 1, 1}, {1, 40, 127, 1}, {2, 36, 127, 1}}));
}

TEST(MidiReader, ASecondNoteOnClosesTheSoundingNote) {
    // The second note-on arrives at tick 48 with no note-off between. It ends the first note at 48
    // / 24 = 2 steps and opens a new one on the same step.
    const Pattern p = readOk(smf(96, {Track().on(0, 36, 100).on(48, 36, 80).off(24, 36)}));
    EXPECT_EQ(p.notes, (std::vector<Note>{{0, 36, 100, 2}, {2, 36, 80, 1}}));
}

TEST(MidiReader, NotesLeftOpenLastToTheTrackEndAndAtLeastOneTick) {
    // Key 38 opens on the tick where its track ends, so its length would be 0 without the minimum.
    // The second track has no end event and closes key 40 at its own last tick, 0, not at tick 96
    // of the first.
    const Pattern p = readOk(smf(96, {Track().on(0, 36, 100).on(96, 38, 100).end(0), Track().on(0, 40, 70)}));
    EXPECT_EQ(p.notes, (std::vector<Note>{{0, 36, 100, 4}, {0, 40, 70, 1}, {4, 38, 100, 1}}));
}

TEST(MidiReader, BarsComeFromTheEndOfTrackOrTheLastNote) {
    // The end event's delta counts from the note-off at tick 72, so the tick passed in must be at
    // least 72 or the unsigned subtraction wraps. The label's 8 BARS must have no effect.
    const auto withEndAt = [](std::uint32_t tick) {
        return readOk(smf(96, {Track().on(0, 36, 100).off(72, 36).end(tick - 72)}), "X · 120 BPM · 8 BARS")
            .bars;
    };
    EXPECT_EQ(withEndAt(384), 1); // 16 steps
    EXPECT_EQ(withEndAt(396), 2); // 16.5 steps round to 17
    // Without an end event the last note decides. It starts at tick 360, step 15, and ends at step
    // 16, just filling one bar. In the next line the note starts on step 16 and so needs a second
    // bar.
    EXPECT_EQ(readOk(smf(96, {Track().on(0, 36, 100).off(24, 36).on(336, 36, 100).off(24, 36)})).bars, 1);
    EXPECT_EQ(readOk(smf(96, {Track().on(384, 36, 100).off(24, 36)})).bars, 2);
}

// ---- The event stream.

TEST(MidiReader, RunningStatusHoldsForChannelMessagesButNotAfterMetaOrSystemExclusive) {
    // The second event has no status byte and takes over 0x99 from the note-on before it, so 38,
    // 100 is read as another note.
    const Pattern running = readOk(smf(96, {Track().on(0, 36, 100).event(24, {38, 100}).end(24)}));
    EXPECT_EQ(running.notes, (std::vector<Note>{{0, 36, 100, 2}, {1, 38, 100, 1}}));

    // A meta or system exclusive event clears the running status, so the following 38, 100 is
    // skipped as stray data and key 38 must not sound.
    for (const Track& broken :
         {Track().on(0, 36, 100).text(0, 0x06, "cue").event(24, {38, 100}).end(24),
          Track().on(0, 36, 100).event(0, {0xF0, 2, 0x7E, 0xF7}).event(24, {38, 100}).end(24)}) {
        const Pattern p = readOk(smf(96, {broken}));
        // Fatal, because notes[0] is read next and an empty list would make that undefined.
        ASSERT_EQ(p.notes.size(), 1u);
        EXPECT_EQ(p.notes[0].key, 36);
    }
}

TEST(MidiReader, SkipsOtherMessagesByTheirDataBytes) {
    const Pattern p = readOk(smf(96, {Track()
                                          .event(0, {38, 100})      // data with no status: two bytes skipped
                                          .event(0, {0xC0, 5})      // program change: one byte
                                          .event(0, {0xB0, 7, 100}) // controller
                                          .event(0, {0xF8, 1, 2}) // a system byte, taken with two data bytes
                                          .event(0, {40, 100})    // ... and standing as the running status
                                          .event(0, {0xE0, 0, 0x40}) // pitch bend
                                          .event(0, {0xF7, 1, 0x00}) // escaped system exclusive
                                          .on(0, 36, 100)
                                          .off(24, 36)}));
    // A message skipped by one byte too many or too few would shift the reading of what follows,
    // so the note at step 0 coming out whole checks the sizes of the messages before it.
    EXPECT_EQ(p.notes, (std::vector<Note>{{0, 36, 100, 1}}));
}

TEST(MidiReader, ReadsTheFirstTempoNameAndKeyAndTheLastTag) {
    const Pattern p = readOk(smf(96, {Track()
                                          .tempo(0)
                                          .meta(0, 0x51, {0x07, 0xA1}) // 2 bytes: ignored
                                          .keySignature(8, 0)          // no key: a later one may count
                                          .tag("GRAVEL PATTERN · LO-FI · DRUMS")
                                          .name("FIRST")
                                          .keySignature(-3, 0)
                                          .tag("GRAVEL PATTERN ·  · BASS") // empty feel keeps LO-FI
                                          .name("SECOND")
                                          .tempo(500000)
                                          .keySignature(2, 0)}),
                             "LABEL · 90 BPM · C MAJOR", std::nullopt);
    // The track's own name, tempo and key win over the label's. FIRST also stays although a second
    // name follows, while the role comes from the later tag.
    EXPECT_EQ(p.name, "FIRST");
    // 60000000 microseconds a minute divided by 1.
    EXPECT_EQ(p.bpm, 60000000.0); // tempo 0 is raised to 1
    EXPECT_EQ(p.role, Role::bass);
    // Three flats in major is E flat, three semitones above C. The later signature with two sharps
    // is too late to count.
    EXPECT_EQ(p.key, (Key{3, false}));
    EXPECT_EQ(p.feel, "LO-FI");
}

// The result is 60000000 / micros, rounded to two decimals: 700000 gives 85.714..., kept as 85.71.
// The comparison is exact, and the label's 90 BPM must lose to the track's tempo.
TEST(MidiReader, TempoToBeatsPerMinute) {
    const struct {
        std::uint32_t micros;
        double bpm;
    } cases[] = {{500000, 120.0}, {600000, 100.0}, {468750, 128.0}, {700000, 85.71}, {0xFFFFFF, 3.58}};
    for (const auto& c : cases)
        EXPECT_EQ(readOk(smf(96, {Track().tempo(c.micros)}), "X · 90 BPM").bpm, c.bpm);
}

// The same three flats are dropped for drums and other but kept for bass. The last line shows that
// a lead pattern can also take its key from the label.
TEST(MidiReader, KeysOnlyForTonalRoles) {
    const Bytes flats = smf(96, {Track().keySignature(-3, 0)});
    EXPECT_EQ(readOk(flats, "", Role::drums).key, std::nullopt);
    EXPECT_EQ(readOk(flats, "", Role::other).key, std::nullopt);
    EXPECT_EQ(readOk(flats, "", Role::bass).key, (Key{3, false}));
    EXPECT_EQ(readOk(header(96), "X · 90 BPM · A MINOR", Role::lead).key, (Key{9, true}));
}

TEST(MidiReader, NameFromTrackThenLabelThenDefault) {
    EXPECT_EQ(readOk(header(96)).name, "PATTERN");
    const Pattern low = readOk(header(96), "LOW · 90 BPM");
    EXPECT_EQ(low.name, "LOW");
    EXPECT_EQ(low.bpm, 90);
    // The track's 600000 microseconds give 100, which wins over the label's 90.
    EXPECT_EQ(readOk(smf(96, {Track().tempo(600000)}), "LOW · 90 BPM").bpm, 100);
    EXPECT_EQ(readOk(smf(96, {Track().name("GROOVE")}), "LOW").name, "GROOVE");
    // An empty name is still the first that decodes: later names are ignored.
    EXPECT_EQ(readOk(smf(96, {Track().name("").name("LATE")}), "LOW").name, "LOW");
}

// The rows pin the order of precedence. A hint beats the tag's role but leaves its feel, a tag
// beats the channel, and the drum channel decides when there is neither. The last tag counts even
// if its role word is unknown, which gives other. A tag in lower case is no tag, and a note-on
// with velocity 0 is a note-off, so it doesn't mark channel 10 as used.
TEST(MidiReader, RoleFromHintThenTagThenDrumChannel) {
    const struct {
        Track track;
        std::optional<Role> hint;
        Role role;
        std::optional<std::string> feel;
    } cases[] = {
        {Track().tag("GRAVEL PATTERN · FUNK · BASS").on(0, 36, 100), std::nullopt, Role::bass, "FUNK"},
        {Track().tag("GRAVEL PATTERN · FUNK · BASS").on(0, 36, 100), Role::drums, Role::drums, "FUNK"},
        {Track().tag("GRAVEL PATTERN · DRUMS").on(0, 36, 100, 0), std::nullopt, Role::drums, std::nullopt},
        {Track()
             .tag("GRAVEL PATTERN · LO-FI · BASS")
             .tag("GRAVEL PATTERN · JAZZ · SOMETHING")
             .on(0, 36, 100, 0),
         std::nullopt, Role::other, "JAZZ"},
        {Track().tag("gravel pattern · FUNK · BASS").on(0, 36, 100), std::nullopt, Role::drums, std::nullopt},
        {Track().on(0, 36, 100, 9), std::nullopt, Role::drums, std::nullopt},
        {Track().on(0, 36, 0, 9).on(0, 36, 100, 0), std::nullopt, Role::other, std::nullopt},
    };
    for (const auto& c : cases) {
        const Pattern p = readOk(smf(96, {c.track}), "", c.hint);
        EXPECT_EQ(p.role, c.role) << p.role.rawValue();
        EXPECT_EQ(p.feel, c.feel);
    }
}

TEST(MidiReader, TextThatIsNoValidUtf8IsIgnored) {
    // Three ways to be malformed: a character encoded in more bytes than it needs, a UTF-16
    // surrogate, and a three-byte sequence that lacks its last byte.
    const std::string overlong = "\xC0\xAF", surrogate = "\xED\xA0\x80",
                      cut = "GRAVEL PATTERN · JAZZ · BASS\xE2\x99";
    const Pattern p = readOk(smf(96, {Track()
                                          .name("BAD" + overlong)
                                          .name("ALSO BAD" + surrogate)
                                          .name("GOOD \u266D")
                                          .tag("GRAVEL PATTERN · FUNK · LEAD")
                                          .tag(cut)}),
                             "", std::nullopt);
    // The malformed names don't count as the first name, so the third is taken. The cut tag
    // likewise leaves the role and feel of the tag before it.
    EXPECT_EQ(p.name, "GOOD \u266D");
    EXPECT_EQ(p.role, Role::lead);
    EXPECT_EQ(p.feel, "FUNK");
}

// ---- Damaged files: read what is there, never past it.

TEST(MidiReader, DamagedFilesAreReadUpToWhereTheyBreak) {
    const Bytes track = Track().on(0, 36, 100).off(24, 36).bytes;
    // Puts a chunk with a false length behind a good header.
    const auto withChunk = [&](const Bytes& c) {
        Bytes file = header(96);
        file.insert(file.end(), c.begin(), c.end());
        return file;
    };
    // Starts with a sounding note 36 at tick 0 and no note-off. The length that note gets then
    // shows the tick at which the reader gave up.
    const auto cutTrack = [](std::initializer_list<std::uint8_t> tail) {
        Track t;
        t.on(0, 36, 100).raw(tail);
        return t;
    };
    // Where the delta before the break is complete, its ticks count: {48} with no event after it
    // makes the open note 48 / 24 = 2 steps long. Where a quantity runs to a fifth byte, the track
    // ends on the spot, so key 38 after it must not appear and the open note gets the minimum
    // length.
    const struct {
        const char* what;
        Bytes file;
        std::vector<Note> notes;
        std::int64_t bars;
    } cases[] = {
        {"length past the end", withChunk(chunk("MTrk", track, 1000)), {{0, 36, 100, 1}}, 1},
        {"length 0xFFFFFFFF", withChunk(chunk("MTrk", track, 0xFFFFFFFF)), {{0, 36, 100, 1}}, 1},
        {"chunk header cut",
         [&] {
             Bytes f = smf(96, {Track().on(0, 36, 100).off(24, 36)});
             f.insert(f.end(), {'M', 'T', 'r'});
             return f;
         }(),
         {{0, 36, 100, 1}},
         1},
        // The groups of a cut delta count: the open note lasts to tick 1 << 14 + 0 = 16384.
        {"delta cut", smf(96, {cutTrack({0x81, 0x80, 0x80})}), {{0, 36, 100, 683}}, 43},
        // Five groups: the track ends before the delta counts.
        {"delta of five bytes",
         smf(96, {cutTrack({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 38, 100})}),
         {{0, 36, 100, 1}},
         1},
        {"meta length of five bytes",
         smf(96, {cutTrack({0, 0xFF, 0x03, 0x81, 0x81, 0x81, 0x81, 0x01, 0, 0x90, 38, 100})}),
         {{0, 36, 100, 1}},
         1},
        {"system exclusive past the end",
         smf(96, {cutTrack({0, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 0x90, 38, 100})}),
         {{0, 36, 100, 1}},
         1},
        {"note cut", smf(96, {cutTrack({24, 0x90, 38})}), {{0, 36, 100, 1}}, 1},
        {"meta type cut", smf(96, {cutTrack({24, 0xFF})}), {{0, 36, 100, 1}}, 1},
        {"no event after the delta", smf(96, {cutTrack({48})}), {{0, 36, 100, 2}}, 1},
        {"data byte cut with no status", smf(96, {Track().raw({0, 38})}), {}, 1},
    };
    for (const auto& c : cases) {
        const Pattern p = readOk(c.file);
        EXPECT_EQ(p.notes, c.notes) << c.what;
        EXPECT_EQ(p.bars, c.bars) << c.what;
    }
}

TEST(MidiReader, MetaDataIsCutAtTheTrackEnd) {
    Track t;
    // The name declares 100 bytes but three are left in the track, and those three are kept as the
    // name.
    t.raw({0, 0xFF, 0x03, 100, 'A', 'B', 'C'});
    EXPECT_EQ(readOk(smf(96, {t})).name, "ABC");
}

// Ticks far past any real file are capped before they become steps, so the pattern, its preset,
// its sections and its laying stay within 64-bit arithmetic.
TEST(MidiReader, HugeTicksAreCappedBeforeTheyBecomeSteps) {
    Track t;
    // The controller events move the time on without adding notes. The 5000 rounds add up to about
    // 1.34 * 10^12 ticks, past the cap of 2^40, about 1.10 * 10^12. At least 4097 rounds are
    // needed to pass it.
    for (int i = 0; i < 5000; ++i)
        t.raw({0xFF, 0xFF, 0xFF, 0x7F, 0xB0, 1, 0}); // 2^28 - 1 ticks each
    t.on(0, 38, 100).on(0, 36, 100);
    const Pattern p = readOk(smf(1, {t}));
    const std::int64_t capStep = std::int64_t{1} << 42; // 2^40 ticks at a quarter of a tick a step
    ASSERT_EQ(p.notes.size(), 2u);
    // The end of the note is capped at the same tick as its start, so the length falls to the
    // minimum of 1. One tick more would have been four steps at division 1.
    EXPECT_EQ(p.notes[0], (Note{capStep, 36, 100, 1}));
    // Rounds the end step up to whole bars, which gives 2^38 + 1.
    EXPECT_EQ(p.bars, (capStep + 1 + 15) / 16);

    const PatternPreset preset(p, "");
    const std::vector<std::string> names{"", "", "", "", "",     "",      "",    "",
                                         "", "", "", "", "Kick", "Snare", "Hat", ""};
    EXPECT_EQ(preset.events(names).size(), 2u);
    // Hits in a section are counted from its own start, so even steps cut from near 2^42 must come
    // out below the section's own length.
    for (PatternSection::Value s : PatternSection::allCases) {
        const PatternPreset section = preset.section(s);
        for (const auto& hit : section.hits)
            EXPECT_LT(hit.step, section.bars * 16);
    }
}

} // namespace
} // namespace q27
