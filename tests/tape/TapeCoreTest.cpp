/*
 * Checks how a tape turns times behind live into audio, notes, peaks and transport requests. Where
 * a test needs history, a TapeFiller sets the rate, sizes the ring and only then rolls frames and
 * writes notes or peaks. The expected numbers rest on one sum: the oldest held frame is the rolled
 * total minus the ring's capacity, or 0 while the ring is not full. Tables that vary the tape's
 * settings build a new tape for each row, while tables that vary only the window share one.
 */
#include "Q27AU/tape/TapeCore.h"
#include "tests/tape/TapeFiller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace q27 {
namespace {

using test::TapeFiller;

// A time behind live that names exactly `frames` frames at `rate`, clear of rounding at the boundary.
double framesBack(std::int64_t frames, double rate = 48000) {
    // The extra half frame makes truncation land on the wanted count: 30000 gives 30000.5 / 48000
    // s, which converts back to 30000.5 frames and truncates to 30000.
    return (static_cast<double>(frames) + 0.5) / rate;
}

// A time behind live that names exactly `strides` peak strides at 48 kHz.
double stridesBack(std::int64_t strides) {
    return (static_cast<double>(strides) + 0.5) * 0.1;
}

// A half-open range: `to` is excluded, so {127599, 130000} is 2401 frames.
struct Frames {
    std::int64_t from;
    std::int64_t to;
};

TEST(TapeCore, FreshTapeIsLiveAndEmpty) {
    for (const bool trackNotes : {false, true}) {
        SCOPED_TRACE(trackNotes ? "tracking notes" : "without notes");
        TapeCore tape(240, trackNotes);

        // Peaks take ten slots a second, so 240 s needs 2400. They are allocated whether or not
        // notes are tracked.
        EXPECT_EQ(TapeFiller::peakRing(tape), std::vector<float>(2400, 0.0f));
        const auto& noteRing = TapeFiller::noteRing(tape);
        EXPECT_EQ(noteRing.size(), trackNotes ? 4096u : 0u);
        for (const TapeCore::Note& slot : noteRing) {
            EXPECT_EQ(slot.frame, 0);
            EXPECT_EQ(slot.midi, -1);
            EXPECT_FALSE(slot.on);
        }
        EXPECT_EQ(tape.total(), 0);
        EXPECT_EQ(tape.cap(), 0);
        EXPECT_EQ(tape.sampleRate(), 48000);
        EXPECT_FALSE(tape.reviewing());
        EXPECT_FALSE(tape.playing());
        // -1 means that nothing has been requested. It has to differ from 0, which is a real frame
        // to seek to.
        EXPECT_EQ(tape.seekRequest(), -1);
        EXPECT_EQ(tape.playEndRequest(), -1);
        EXPECT_EQ(tape.playRequest, -1);
        EXPECT_TRUE(tape.capturing);

        // The window [0, 0] holds the empty slots' frame, but empty slots are never notes.
        EXPECT_FALSE(tape.audio(240.0, 0.0));
        EXPECT_TRUE(tape.notes(240, 0).empty());
        EXPECT_TRUE(tape.peaks(100, 240, 0).empty());
        EXPECT_FALSE(tape.audio(std::int64_t{0}));

        tape.seek(5);
        tape.setPlayEnd(5);
        // Five seconds behind an empty tape would be a negative frame. The request is held at 0,
        // which still reads as a request made.
        EXPECT_EQ(tape.seekRequest(), 0);
        EXPECT_EQ(tape.playEndRequest(), 0);
    }
}

TEST(TapeCore, AudioWindows) {
    struct Row {
        const char* name;
        double rate;
        std::int64_t cap;
        std::int64_t rolled;
        bool reviewing;
        double fromBehind;
        double toBehind;
        std::optional<Frames> expected;
    };
    // A window needs a ring, review mode and more than 0.05 s of audio: 2400 frames at 48000 a
    // second fail and 2401 pass, just as 5 fail and 6 pass at 100 a second. The older end is
    // clipped to what the ring holds: 5 s back from 130000 is before the tape began, so a
    // 48000-frame ring starts it at 130000 - 48000 = 82000. A negative newer end counts as live.
    const std::vector<Row> rows = {
        {"reviewing without a ring", 48000, 0, 96000, true, 2, 0, std::nullopt},
        {"ring but not reviewing", 48000, 96000, 72000, false, framesBack(30000), framesBack(10000),
         std::nullopt},
        {"ring not yet full", 48000, 96000, 72000, true, framesBack(30000), framesBack(10000),
         Frames{42000, 62000}},
        {"full ring clips the older end to the oldest frame", 48000, 48000, 130000, true, 5, 0,
         Frames{82000, 130000}},
        {"window wholly older than the ring", 48000, 48000, 130000, true, 10, 9, std::nullopt},
        {"newer end older than the older end", 48000, 48000, 130000, true, framesBack(1000), framesBack(5000),
         std::nullopt},
        {"2400 frames are too short", 48000, 48000, 130000, true, framesBack(2400), 0, std::nullopt},
        {"2401 frames at live", 48000, 48000, 130000, true, framesBack(2401), 0, Frames{127599, 130000}},
        {"2401 frames behind live", 48000, 48000, 130000, true, framesBack(12401), framesBack(10000),
         Frames{117599, 120000}},
        {"(2, 0)", 48000, 144000, 120000, true, 2, 0, Frames{24000, 120000}},
        {"(2, -1) reads as (2, 0)", 48000, 144000, 120000, true, 2, -1, Frames{24000, 120000}},
        {"5 frames at 100 per second are too short", 100, 300, 1000, true, framesBack(5, 100), 0,
         std::nullopt},
        {"6 frames at 100 per second", 100, 300, 1000, true, framesBack(6, 100), 0, Frames{994, 1000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TapeCore tape(240, false);
        TapeFiller(tape).sampleRate(row.rate).ring(row.cap).roll(row.rolled).review(row.reviewing);

        const std::optional<TapeCore::Audio> audio = tape.audio(row.fromBehind, row.toBehind);
        // An assertion, because the lines below dereference `row.expected` whenever audio came
        // back.
        ASSERT_EQ(audio.has_value(), row.expected.has_value());
        if (audio) {
            EXPECT_EQ(*audio, TapeFiller::rampAudio(row.expected->from, row.expected->to));
        }
    }
}

// Note times count from the window's start after clipping, and results keep the order of writing,
// not of time. In the first row the window starts at 100000 - 90000 = 10000, so the note at 30000
// reads 20000 / 48000 s and comes first. Notes at 9999 and 30001 miss that window by one frame.
// The note at 3000 has left the audio ring, and the one with midi -1 reads as an empty slot, so
// neither turns up in any row.
TEST(TapeCore, NoteWindowsIncludeBothEndsInWrittenOrder) {
    TapeCore tape(240, true);
    // The ring holds frames 4000 ... 99999.
    TapeFiller(tape)
        .ring(96000)
        .roll(100000)
        .note(3000, 35, true)
        .note(30000, 40, false)
        .note(10000, 36, true)
        .note(15000, -1, true)
        .note(20000, 38, true)
        .note(9999, 37, true)
        .note(30001, 41, true);

    struct Row {
        const char* name;
        double fromBehind;
        double toBehind;
        std::vector<TapeCore::WindowNote> expected;
    };
    const std::vector<Row> rows = {
        {"window 10000 ... 30000",
         framesBack(90000),
         framesBack(70000),
         {{20000 / 48000.0, 40, false}, {0, 36, true}, {10000 / 48000.0, 38, true}}},
        {"older end clipped to frame 4000",
         10,
         0,
         {{26000 / 48000.0, 40, false},
          {6000 / 48000.0, 36, true},
          {16000 / 48000.0, 38, true},
          {5999 / 48000.0, 37, true},
          {26001 / 48000.0, 41, true}}},
        {"nothing written inside", framesBack(60000), framesBack(50000), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tape.notes(row.fromBehind, row.toBehind), row.expected);
    }

    TapeCore untracked(240, false);
    TapeFiller(untracked).ring(96000).roll(100000);
    EXPECT_TRUE(untracked.notes(10, 0).empty());
}

TEST(TapeCore, NoteRingKeepsTheNewestSlotsOldestFirst) {
    TapeCore tape(240, true);
    TapeFiller filler(tape);
    filler.ring(48000).roll(48000);
    // Two more than the 4096 slots, so notes 0 and 1 are overwritten and the result starts at note
    // 2. The last note is at frame 40970, inside the one-second window of frames 0 to 48000, so
    // only the size of the note ring can drop one.
    const int written = 4096 + 2;
    for (int i = 0; i < written; ++i)
        filler.note(10 * i, i % 128, i % 2 == 0);

    const std::vector<TapeCore::WindowNote> notes = tape.notes(1, 0);
    ASSERT_EQ(notes.size(), 4096u);
    for (std::size_t j = 0; j < notes.size(); ++j) {
        const int i = static_cast<int>(j) + 2;
        // An assertion, so that a shifted ring stops at the first wrong note instead of reporting
        // thousands.
        ASSERT_EQ(notes[j], (TapeCore::WindowNote{10 * i / 48000.0, i % 128, i % 2 == 0})) << "note " << j;
    }
}

TEST(TapeCore, PeakWindows) {
    // A peak ring of 20 strides over 26 rolled strides: strides 6 ... 25 are held, 26 is live.
    TapeCore tape(2, false);
    TapeFiller filler(tape);
    // The audio ring has room for 30 strides, more than were rolled, so only the 20-slot peak ring
    // limits how far back peaks reach. The extra 100 frames put live partway into stride 26.
    filler.ring(30 * TapeCore::peakStride).roll(26 * TapeCore::peakStride + 100);
    const auto value = [](int stride) { return static_cast<float>(stride) / 100.0f; };
    for (int stride = 0; stride < 26; ++stride)
        filler.peak(stride, stride == 10 ? -0.5f : value(stride));

    std::vector<float> whole;
    for (int stride = 6; stride < 26; ++stride)
        whole.push_back(stride == 10 ? 0.0f : value(stride));

    struct Row {
        const char* name;
        int count;
        double fromBehind;
        double toBehind;
        std::vector<float> expected;
    };
    // Strides count back from live stride 26, and the newer end is excluded: 10 back to 5 back is
    // 26 - 10 = 16 up to 21, so strides 16 to 20. Each bucket reports its largest peak, and with
    // two buckets the first ends at stride 17. A reversed window still covers one peak, the one at
    // its `fromBehind` end: 26 - 5 = 21.
    const std::vector<Row> rows = {
        {"count 0", 0, stridesBack(20), 0, {}},
        {"negative count", -1, stridesBack(20), 0, {}},
        {"older end clipped to the peak ring", 20, 100, 0, whole},
        {"strides 16 ... 20 in two buckets", 2, stridesBack(10), stridesBack(5), {value(17), value(20)}},
        {"more buckets than peaks repeat them",
         10,
         stridesBack(10),
         stridesBack(5),
         {value(16), value(16), value(17), value(17), value(18), value(18), value(19), value(19), value(20),
          value(20)}},
        {"newer end older than the older end covers one peak",
         3,
         stridesBack(5),
         stridesBack(10),
         {value(21), value(21), value(21)}},
        {"a negative peak reads 0", 1, stridesBack(16), stridesBack(15), {0.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tape.peaks(row.count, row.fromBehind, row.toBehind), row.expected);
    }
}

TEST(TapeCore, AudioSinceKeepsClearOfLiveAndOfTheOldestSlot) {
    struct Row {
        const char* name;
        double rate;
        std::int64_t cap;
        std::int64_t rolled;
        std::int64_t since;
        std::optional<Frames> expected;
    };
    // The guard is 0.1 s, so 4800 frames at 48000 a second. For a full ring at 130000 the readable
    // part runs from 82000 + 4800 = 86800 to 130000 - 4800 = 125200. The oldest slots are the next
    // to be overwritten as the tape rolls. A ring with plenty of room left starts at frame 0 with
    // no guard there. Unlike a window, this read works without review mode.
    const std::vector<Row> rows = {
        {"no ring", 48000, 0, 130000, 0, std::nullopt},
        {"full ring, since older than the ring", 48000, 48000, 130000, 0, Frames{86800, 125200}},
        {"full ring, since inside", 48000, 48000, 130000, 100000, Frames{100000, 125200}},
        {"since at the end", 48000, 48000, 130000, 125200, std::nullopt},
        {"since beyond live", 48000, 48000, 130000, 200000, std::nullopt},
        {"ring not yet full", 48000, 96000, 20000, 0, Frames{0, 15200}},
        {"since before the tape started", 48000, 96000, 20000, -50, Frames{0, 15200}},
        {"less rolled than the guard", 48000, 96000, 3000, 0, std::nullopt},
        {"guards of 10 frames at 100 per second", 100, 100, 1000, 0, Frames{910, 990}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TapeCore tape(240, false);
        TapeFiller(tape).sampleRate(row.rate).ring(row.cap).roll(row.rolled);

        const std::optional<TapeCore::AudioSince> audio = tape.audio(row.since);
        ASSERT_EQ(audio.has_value(), row.expected.has_value());
        if (!audio) continue;
        const TapeCore::Audio ramp = TapeFiller::rampAudio(row.expected->from, row.expected->to);
        EXPECT_EQ(audio->left, ramp.left);
        EXPECT_EQ(audio->right, ramp.right);
        // `end` is the value to pass as the next `since`.
        EXPECT_EQ(audio->end, row.expected->to);
    }
}

TEST(TapeCore, SuccessiveAudioSinceJoinWithoutGaps) {
    TapeCore tape(240, false);
    TapeFiller filler(tape);
    filler.ring(48000).roll(30000);

    std::int64_t since = 0;
    TapeCore::Audio taken;
    // The reads return frames 0 to 25200, 25200 to 35200 and 35200 to 35207, each with its end
    // excluded. The last one shows that seven frames are enough here, with no minimum length as
    // for windows. The total of 40007 stays below the capacity, so nothing is lost to wrapping.
    for (const std::int64_t more : {0, 10000, 7}) {
        filler.roll(more);
        const std::optional<TapeCore::AudioSince> audio = tape.audio(since);
        ASSERT_TRUE(audio);
        taken.left.insert(taken.left.end(), audio->left.begin(), audio->left.end());
        taken.right.insert(taken.right.end(), audio->right.begin(), audio->right.end());
        since = audio->end;
    }
    EXPECT_FALSE(tape.audio(since));
    EXPECT_EQ(taken, TapeFiller::rampAudio(0, 40007 - 4800));
}

TEST(TapeCore, SeekAndPlayEndRequests) {
    struct Row {
        const char* name;
        std::int64_t cap;
        std::int64_t rolled;
        double behind;
        std::int64_t seek;
        std::int64_t playEnd;
    };
    // The two requests clip differently. Five seconds behind 130000 is -110000: a seek moves up to
    // the oldest held frame, 82000, while a play end stops at 0. Inside the ring they agree:
    // 130000 - 24000 = 106000.
    const std::vector<Row> rows = {
        {"fresh tape", 0, 0, 5, 0, 0},
        {"inside a full ring", 48000, 130000, 0.5, 106000, 106000},
        {"seek clipped to the oldest held frame", 48000, 130000, 5, 82000, 0},
        {"negative time is live", 48000, 130000, -1, 130000, 130000},
        {"ring not yet full", 96000, 20000, 5, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TapeCore tape(240, false);
        TapeFiller(tape).ring(row.cap).roll(row.rolled);
        tape.seek(row.behind);
        tape.setPlayEnd(row.behind);
        EXPECT_EQ(tape.seekRequest(), row.seek);
        EXPECT_EQ(tape.playEndRequest(), row.playEnd);
    }
}

TEST(TapeCore, ZeroSecondTapeHasNoPeaksButReadsAudio) {
    TapeCore tape(0, false);
    TapeFiller(tape).ring(48000).roll(60000).review();

    // Zero seconds leaves the peak ring without slots, so peaks must come back empty even with
    // audio on the tape. The audio ring has its own capacity and still reads.
    EXPECT_TRUE(tape.peaks(10, 1, 0).empty());
    const std::optional<TapeCore::Audio> audio = tape.audio(framesBack(24000), 0);
    ASSERT_TRUE(audio);
    EXPECT_EQ(*audio, TapeFiller::rampAudio(36000, 60000));
}

TEST(TapeCore, NonFiniteAndHugeTimesReadAsFarBackOrLive) {
    TapeCore tape(2, true);
    TapeFiller filler(tape);
    filler.ring(48000).roll(130000).review();
    for (int stride = 0; stride < 27; ++stride)
        filler.peak(stride, static_cast<float>(stride) / 100.0f);
    // Both notes lie within the held frames 82000 to 130000, so the far-back comparisons of notes
    // have something to find.
    filler.note(90000, 36, true).note(129000, 38, true);

    const double inf = std::numeric_limits<double>::infinity();
    const double farBack = 1000;
    const double live = 0;
    // Converting NaN, an infinity or a value beyond the integer's range to an integer is undefined
    // in C++, so such times must be bounded first. Positive ones act as a time before the tape
    // began; NaN and negative infinity act as live.
    const std::vector<std::pair<double, double>> rows = {
        {inf, farBack},
        {1e300, farBack},
        {std::numeric_limits<double>::max(), farBack},
        {std::numeric_limits<double>::quiet_NaN(), live},
        {-inf, live},
    };
    for (const auto& [odd, plain] : rows) {
        SCOPED_TRACE(testing::Message() << odd << " reads as " << plain);
        tape.seek(odd);
        tape.setPlayEnd(odd);
        // Saved before the plain times replace the requests on the same tape.
        const std::int64_t seek = tape.seekRequest();
        const std::int64_t playEnd = tape.playEndRequest();
        tape.seek(plain);
        tape.setPlayEnd(plain);
        EXPECT_EQ(seek, tape.seekRequest());
        EXPECT_EQ(playEnd, tape.playEndRequest());

        EXPECT_EQ(tape.audio(odd, 0), tape.audio(plain, 0));
        EXPECT_EQ(tape.audio(2, odd), tape.audio(2, plain));
        EXPECT_EQ(tape.notes(odd, 0), tape.notes(plain, 0));
        EXPECT_EQ(tape.notes(2, odd), tape.notes(2, plain));
        EXPECT_EQ(tape.peaks(8, odd, 0), tape.peaks(8, plain, 0));
        EXPECT_EQ(tape.peaks(8, 2, odd), tape.peaks(8, 2, plain));
    }
}

} // namespace
} // namespace q27
