/*
 * Turns a list of timed notes into the bytes of a one-track MIDI file and writes them to disk.
 * Times become absolute ticks first, and the gaps between those ticks go out as variable-length
 * deltas. The track is built completely before the file header, because the header needs its
 * length.
 */
#include "Q27AU/tape/NotesMidi.h"

#include <algorithm>
#include <cmath>

namespace q27 {

namespace {

constexpr std::int64_t largestQuantity = 0x0FFFFFFF;
constexpr double ticksPerSecond = 960;

// Seconds as ticks, truncated towards zero, never negative. A time that is not a number counts as
// 0; times past what a MIDI file can count saturate.
std::int64_t ticksAt(double seconds) {
    // Half a second gives 480 ticks. The negated test also catches NaN, and the minimum is taken
    // while still a double, so infinity never reaches the integer cast.
    const double ticks = seconds * ticksPerSecond;
    if (!(ticks > 0)) return 0;
    return static_cast<std::int64_t>(std::min(ticks, static_cast<double>(largestQuantity)));
}

void append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

} // namespace

std::vector<std::uint8_t> midiVLQ(std::int64_t value) {
    auto v = static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, largestQuantity));
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(v & 0x7F)};
    // The lowest group is stored first with bit 7 clear, and higher groups go in front with it
    // set: 960 becomes 0x87 0x40.
    while ((v >>= 7) != 0)
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
    return bytes;
}

std::vector<std::uint8_t> bigEndianUInt32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

std::vector<std::uint8_t> notesMIDIBytes(std::span<const TapeCore::WindowNote> notes, double duration) {
    // A time that is not a number sorts and plays as 0, so the order stays strict and no delta goes back.
    const auto when = [](const TapeCore::WindowNote& n) { return std::isnan(n.sec) ? 0.0 : n.sec; };
    std::vector<TapeCore::WindowNote> sorted(notes.begin(), notes.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const auto& a, const auto& b) { return when(a) < when(b); });

    // The tempo in the last three bytes is 500000 microseconds a quarter note; it must agree with
    // ticksPerSecond and with the 480 (0x01E0) in the header below.
    std::vector<std::uint8_t> body{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
    std::int64_t previous = 0;
    for (const TapeCore::WindowNote& note : sorted) {
        const std::int64_t tick = ticksAt(when(note));
        // Deltas come from absolute ticks, so truncation does not add up over a take. The sort
        // keeps them from going negative.
        append(body, midiVLQ(tick - previous));
        body.push_back(note.on ? 0x90 : 0x80);
        // Clamping keeps bit 7 clear, so a data byte cannot pass for a status byte.
        body.push_back(static_cast<std::uint8_t>(std::clamp(note.midi, 0, 127)));
        body.push_back(note.on ? 100 : 0);
        previous = tick;
    }
    const std::int64_t end = std::max(ticksAt(duration), previous);
    append(body, midiVLQ(end - previous));
    body.insert(body.end(), {0xFF, 0x2F, 0x00});

    std::vector<std::uint8_t> file{'M', 'T', 'h', 'd',  0,    0,   0,   6,   0,
                                   0,   0,   1,   0x01, 0xE0, 'M', 'T', 'r', 'k'};
    // Counts the track's body only. No notes and one second give 7 + 2 + 3 = 12 bytes.
    append(file, bigEndianUInt32(static_cast<std::uint32_t>(body.size())));
    append(file, body);
    return file;
}

WriteError writeNotesMIDI(std::span<const TapeCore::WindowNote> notes, const QString& path, double duration) {
    const std::vector<std::uint8_t> bytes = notesMIDIBytes(notes, duration);
    return writeWholeFile(path, QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace q27
