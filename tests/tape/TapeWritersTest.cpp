// Take names, the tape's WAV writer and the notes MIDI writer.
#include "Q27AU/patterns/StandardMidiFile.h"
#include "Q27AU/tape/NotesMidi.h"
#include "Q27AU/tape/TapeNames.h"
#include "Q27AU/tape/TapeWav.h"
#include "tests/tape/TapeFixtures.h"
#include "tests/tape/TapeFiller.h"

#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace q27 {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Note = TapeCore::WindowNote;

const QDateTime jan2{QDate(2025, 1, 2), QTime(3, 4, 5)}; // local time

TEST(TapeNames, PrintNames) {
    struct Row {
        QString name;
        std::optional<std::int64_t> bpm;
        QString expected;
    };
    const std::vector<Row> rows = {
        {"deep dub", 92, "Q-27 DEEP DUB 92BPM 250102-030405"},
        {"deep / dub", 92, "Q-27 DEEP  DUB 92BPM 250102-030405"},
        {"", std::nullopt, "Q-27 TAKE 250102-030405"},
        {"!!!", std::nullopt, "Q-27 TAKE 250102-030405"},
        {"café", 0, "Q-27 CAFÉ 0BPM 250102-030405"},
        {"stra\u00dfe", 120, "Q-27 STRASSE 120BPM 250102-030405"}, // full case mapping
        {"line\none", std::nullopt, "Q-27 LINEONE 250102-030405"},
        {" \t tab\there \u00a0", std::nullopt, "Q-27 TAB\tHERE 250102-030405"},
        {"\u0928\u092e\u0938\u094d\u0924\u0947", 90,
         "Q-27 \u0928\u092e\u0938\u094d\u0924\u0947 90BPM 250102-030405"},
        {"\U0001D7D8\U0001F600x\u2028", std::nullopt,
         "Q-27 \U0001D7D8X 250102-030405"}, // astral digit kept, emoji and line separator go
        {"\u2163 \u00bd", -5, "Q-27 \u2163 \u00bd -5BPM 250102-030405"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_EQ(tapePrintName("Q-27", row.name, row.bpm, jan2), row.expected);
    }
    // Two digits for every part: 2009 becomes 09.
    EXPECT_EQ(tapeDateStamp(QDateTime(QDate(2009, 12, 31), QTime(23, 59, 59))), "091231-235959");
}

TEST(TapeNames, RoundedTempo) {
    // Halves round away from zero on both sides; rounding to even would give 92 here.
    EXPECT_EQ(roundedTempo(92.5), 93);
    EXPECT_EQ(roundedTempo(-92.5), -93);
    EXPECT_EQ(roundedTempo(119.49), 119);
    EXPECT_EQ(roundedTempo(std::nan("")), std::nullopt);
    EXPECT_EQ(roundedTempo(std::numeric_limits<double>::infinity()), std::nullopt);
    // Capped at 2^53, up to which a double holds every whole number. Converting 1e300 to a 64-bit
    // integer directly would be undefined.
    EXPECT_EQ(roundedTempo(1e300), std::int64_t{1} << 53);
}

TEST(NotesMidi, VariableLengthQuantitiesAndBigEndian) {
    // Seven bits to a byte, highest first, with the top bit set on all but the last: 480 is 3 x
    // 128 + 96, so 0x83 0x60. Four bytes hold 28 bits, which makes 0x0FFFFFFF the largest value,
    // and negative input counts as 0.
    const std::vector<std::pair<std::int64_t, Bytes>> rows = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {480, {0x83, 0x60}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {-5, {0x00}},
        {0x10000000, {0xFF, 0xFF, 0xFF, 0x7F}}, // five bytes are no quantity: the largest instead
        {std::numeric_limits<std::int64_t>::max(), {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& [value, bytes] : rows)
        EXPECT_EQ(midiVLQ(value), bytes) << value;
    EXPECT_EQ(bigEndianUInt32(0x01020304), (Bytes{1, 2, 3, 4}));
}

TEST(NotesMidi, WorkedExampleByteForByte) {
    const std::vector<Note> notes{{0.5, 60, true}, {1.0, 60, false}};
    // The header gives format 0, one track and 0x01E0 = 480 ticks to a quarter. The track's
    // length, 0x16, is its 22 bytes: 7 for the tempo and 5 each for note-on, note-off and end.
    // Times are steps from the event before: the end at 2.0 s is tick 1920, 960 after the
    // note-off, written 0x87 0x40.
    const Bytes expected{0x4D, 0x54, 0x68, 0x64, 0,    0,    0,    6,    0,    0,    0,
                         1,    0x01, 0xE0, 0x4D, 0x54, 0x72, 0x6B, 0,    0,    0,    0x16,
                         0,    0xFF, 0x51, 3,    7,    0xA1, 0x20, 0x83, 0x60, 0x90, 0x3C,
                         0x64, 0x83, 0x60, 0x80, 0x3C, 0,    0x87, 0x40, 0xFF, 0x2F, 0};
    EXPECT_EQ(notesMIDIBytes(notes, 2.0), expected);
}

// What a MIDI reader finds in the bytes: (tick, status, key, velocity) and the end of track.
struct Heard : StandardMidiFile::Visitor {
    std::vector<std::array<std::int64_t, 4>> messages;
    std::vector<std::int64_t> tempos;
    std::int64_t end = -1;
    void channelMessage(const StandardMidiFile::ChannelMessage& m) override {
        messages.push_back({m.tick, m.status, m.data1, m.data2});
    }
    void metaEvent(const StandardMidiFile::MetaEvent& m) override {
        // A tempo is three bytes, highest first, in microseconds per quarter note: 07 A1 20 is
        // 500000, or 120 BPM. The size check guards the three reads.
        if (m.type == 0x51 && m.bytes.size() == 3)
            tempos.push_back(m.bytes[0] << 16 | m.bytes[1] << 8 | m.bytes[2]);
        if (m.type == 0x2F) end = m.tick;
    }
};

TEST(NotesMidi, ReadBackByAMidiReader) {
    struct Row {
        const char* name;
        std::vector<Note> notes;
        double duration;
        std::vector<std::array<std::int64_t, 4>> messages;
        std::int64_t end;
    };
    const double nan = std::nan("");
    // A second is 960 ticks, so 0.25 s is tick 240, and 0.00104 s, or 0.998 ticks, becomes 0 where
    // rounding would give 1. Note-ons have velocity 100 and note-offs 0. Events come out in order
    // of tick, and equal ticks keep the order given, as with keys 51 and 52 that both land on tick
    // 0. NaN compares false with every number, so it needs a tick before it can be sorted.
    const std::vector<Row> rows = {
        {"no notes", {}, 2.0, {}, 1920},
        {"out of order",
         {{1.0, 60, false}, {0.5, 60, true}},
         2.0,
         {{480, 0x90, 60, 100}, {960, 0x80, 60, 0}},
         1920},
        {"a tie keeps the given order",
         {{0.25, 62, false}, {0.25, 64, true}},
         1.0,
         {{240, 0x80, 62, 0}, {240, 0x90, 64, 100}},
         960},
        {"keys clamped", {{0, -4, true}, {0, 300, true}}, 0.0, {{0, 0x90, 0, 100}, {0, 0x90, 127, 100}}, 0},
        {"a negative or unknown time is tick 0",
         {{0.1, 50, true}, {-3, 51, true}, {nan, 52, true}},
         0.5,
         {{0, 0x90, 51, 100}, {0, 0x90, 52, 100}, {96, 0x90, 50, 100}},
         480},
        {"duration before the last note ends there", {{3.0, 40, true}}, 1.0, {{2880, 0x90, 40, 100}}, 2880},
        {"ticks truncate towards zero", {{0.00104, 40, true}}, 0.0, {{0, 0x90, 40, 100}}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes bytes = notesMIDIBytes(row.notes, row.duration);
        EXPECT_EQ(StandardMidiFile::ticksPerQuarter(bytes), 480);
        Heard heard;
        StandardMidiFile::walk(bytes, heard);
        EXPECT_EQ(heard.messages, row.messages);
        // Exactly one tempo event, even in the file without notes.
        EXPECT_EQ(heard.tempos, std::vector<std::int64_t>{500000});
        EXPECT_EQ(heard.end, row.end);
    }
}

TEST(NotesMidi, WritesAndReportsFailures) {
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.mid");
    const std::vector<Note> notes{{0.5, 60, true}};
    ASSERT_EQ(writeNotesMIDI(notes, path, 1), std::nullopt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    const Bytes expected = notesMIDIBytes(notes, 1);
    EXPECT_EQ(Bytes(written.begin(), written.end()), expected);

    test::writeAll(dir.filePath("plain"), "x");
    // "plain" is a file, so nothing can be created below it.
    EXPECT_NE(writeNotesMIDI(notes, dir.filePath("plain/notes.mid"), 1), std::nullopt);
    // The MIDI file takes 39 bytes, so the write stops partway. The limit lasts until the test
    // ends, so anything that has to be written whole comes before it.
    test::FileSizeLimit full(16);
    const WriteError error = writeNotesMIDI(notes, dir.filePath("full.mid"), 1);
    ASSERT_NE(error, std::nullopt);
    // The system's own wording, in its own case; the sheet is what turns it into capitals.
    EXPECT_EQ(*error, "File too large");
}

TEST(TapeWav, FilledTapeComesBackSampleExact) {
    TapeCore tape(240, false);
    // The ring holds 2 s and 130000 frames were rolled, so frames 34000 to 129999 are left. The
    // window from 1.5 s to 0.25 s before the end is frames 58000 to 117999: 60000 frames that run
    // across the ring's seam at frame 96000.
    test::TapeFiller(tape).ring(96000).roll(130000).review();
    const std::optional<TapeCore::Audio> audio = tape.audio(1.5, 0.25);
    ASSERT_TRUE(audio);

    QTemporaryDir dir;
    const QString path = dir.filePath("audio.wav");
    ASSERT_EQ(writeTapeWAV(audio->left, audio->right, path, tape.sampleRate()), std::nullopt);
    const auto wav = test::readWav(path);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(wav->channels, 2);
    EXPECT_EQ(wav->sampleRate, 48000);
    EXPECT_EQ(wav->left.size(), 60000u);
    EXPECT_EQ(wav->left, test::tapeSamples(audio->left));
    EXPECT_EQ(wav->right, test::tapeSamples(audio->right));
}

TEST(TapeWav, LevelsClipAndNaNIsSilence) {
    QTemporaryDir dir;
    const std::vector<float> left{0.5f, 1.5f, -1.5f, -1.0f, std::nanf(""), 1e-6f};
    const std::vector<float> right{-0.5f, 1.0f, std::numeric_limits<float>::infinity(), 0, 0, 0};
    ASSERT_EQ(writeTapeWAV(left, right, dir.filePath("x.wav"), 44100), std::nullopt);
    const auto wav = test::readWav(dir.filePath("x.wav"));
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->sampleRate, 44100);
    // The scale is 32767 both ways, so -1.0 gives -32767 and -32768 does not appear. 0.5 is
    // 16383.5 and goes to 16384, and -0.5 mirrors it. Infinity clips like any level above 1.
    EXPECT_EQ(wav->left, (std::vector<std::int16_t>{16384, 32767, -32767, -32767, 0, 0}));
    EXPECT_EQ(wav->right, (std::vector<std::int16_t>{-16384, 32767, 32767, 0, 0, 0}));
}

TEST(TapeWav, Failures) {
    QTemporaryDir dir;
    const std::vector<float> one(10, 0.25f);
    const std::vector<float> other(9, 0.25f);
    test::writeAll(dir.filePath("older.wav"), "the user's");
    test::writeAll(dir.filePath("plain"), "x");
    QDir(dir.path()).mkdir("folder.wav");

    struct Row {
        const char* name;
        QString path;
        double rate;
        // A reference, so the vectors it names have to outlive the table.
        const std::vector<float>& right;
        QString error;
    };
    const std::vector<Row> rows = {
        {"an existing file stays", dir.filePath("older.wav"), 48000, one, "File exists"},
        {"a folder", dir.filePath("folder.wav"), 48000, one, "File exists"},
        {"under a plain file", dir.filePath("plain/x.wav"), 48000, one, "Not a directory"},
        {"channels of two lengths", dir.filePath("a.wav"), 48000, other, "the channels differ in length"},
        {"no sample rate", dir.filePath("b.wav"), 0, one, "the sample rate is out of range"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(writeTapeWAV(one, row.right, row.path, row.rate), row.error);
    }
    // No a.wav or b.wav: channels of unequal length and a bad rate leave no file behind.
    EXPECT_EQ(test::entries(dir.path()), (QStringList{"folder.wav", "older.wav", "plain"}));

    const std::vector<float> long_(48000, 0.25f);
    // One second of stereo is 192000 bytes of samples, far past the limit. It comes last because
    // the limit stays on until the test ends.
    test::FileSizeLimit full(10000);
    EXPECT_EQ(writeTapeWAV(long_, long_, dir.filePath("full.wav"), 48000), "File too large");
}

TEST(TapeWav, StreamHeaderReadsBeforeClose) {
    QTemporaryDir dir;
    const QString path = dir.filePath("s.wav");
    TapeWavStream stream;
    ASSERT_EQ(stream.open(path, 48000), std::nullopt);
    const std::vector<float> block(1000, 0.1f);
    ASSERT_EQ(stream.append(block, block), std::nullopt);
    // Writes the count of frames so far into the header while the stream stays open; a reader goes
    // by that count.
    stream.updateHeader();
    EXPECT_EQ(test::readWav(path)->left.size(), 1000u); // as a crash would leave it
    // Appending after a header update has to go on at the end of the file: 1000 more frames make
    // 2000, with the first block still in place.
    ASSERT_EQ(stream.append(block, block), std::nullopt);
    EXPECT_EQ(stream.frames(), 2000);
    EXPECT_EQ(stream.close(), std::nullopt);
    EXPECT_FALSE(stream.isOpen());
    // close() brings the header up to date by itself, with no second updateHeader().
    EXPECT_EQ(test::readWav(path)->left.size(), 2000u);
}

} // namespace
} // namespace q27
