/*
 * Builds a fixed drum workload in memory and stores it as a folder of WAV files and a one-track
 * MIDI file. make() draws the noise, the extra hits, the nudges, the velocities and the lengths
 * from one seeded generator, so adding, dropping or reordering a draw changes everything drawn
 * after it. write() then turns the finished job's notes into on and off messages, which
 * oneTrackMidiFile() serialises with the two byte helpers.
 */
#include "bench/job/RenderJob.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <random>
#include <set>

namespace q27::bench {

namespace {

// Most significant byte first; bits above the lowest `bytes` bytes are dropped. 500,000 in 3 bytes
// gives 07 A1 20.
void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// MIDI's variable-length number: seven bits a byte, the high bit set on every byte but the last.
// 200 splits into the groups 48 and 01 (hex) and goes out as 81 48. Five groups hold any 32-bit
// value, and the do-while gives zero its one byte.
void putQuantity(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
    } while (value >>= 7);
    while (count-- > 0)
        out.push_back(static_cast<std::uint8_t>(groups[count] | (count > 0 ? 0x80 : 0)));
}

constexpr std::int64_t kFramesPerStep = RenderJob::kRate / 8; // a sixteenth at 120 BPM
constexpr int kSteps = static_cast<int>(RenderJob::kSeconds * 8);
// Small against a step of 6,000 frames: hits of neighbouring steps stay at least 5,500 frames
// apart, so a nudge can only reorder hits within a step.
constexpr std::int64_t kNudge = 250; // frames a hit may sit off its step, either way

} // namespace

std::vector<std::uint8_t> oneTrackMidiFile(int ticksPerQuarter, std::uint32_t microsPerQuarter,
                                           const std::vector<MidiMessage>& messages, std::int64_t endTick) {
    std::vector<std::uint8_t> track{0x00, 0xFF, 0x51, 0x03};
    putBigEndian(track, microsPerQuarter, 3);
    std::int64_t now = 0;
    for (const MidiMessage& m : messages) {
        // The messages must come in tick order: a step backwards would wrap to a huge unsigned
        // delta.
        putQuantity(track, static_cast<std::uint32_t>(m.tick - now));
        now = m.tick;
        track.insert(track.end(), m.bytes.begin(), m.bytes.end());
    }
    // An `endTick` before the last message puts the end of the track on that message.
    putQuantity(track, static_cast<std::uint32_t>(std::max<std::int64_t>(endTick - now, 0)));
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    // The track is built first because its byte count stands in front of it in the file.
    std::vector<std::uint8_t> file{'M', 'T', 'h', 'd'};
    putBigEndian(file, 6, 4);
    putBigEndian(file, 0, 2); // format 0
    putBigEndian(file, 1, 2);
    putBigEndian(file, static_cast<std::uint32_t>(ticksPerQuarter), 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    putBigEndian(file, static_cast<std::uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

RenderJob RenderJob::make() {
    RenderJob job;
    std::mt19937 random(1385); // raw outputs only: the same numbers with every standard library
    const auto below = [&](std::uint32_t n) { return static_cast<int>(random() % n); };

    // Drum sounds from 80 ms to 1 s: a falling body under a noise burst, each file its own.
    for (int k = 0; k < kPads; ++k) {
        const auto frames = static_cast<std::size_t>(kRate * (0.08 + 0.92 * k / (kPads - 1)));
        const double body = 50 + 45.0 * k, decay = 30.0 - k, noise = 0.1 * (k % 4);
        auto& samples = job.samples[static_cast<std::size_t>(k)];
        samples.resize(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // From -1 to 1 in steps of 0.001. Drawn even for the files whose noise level is 0, so
            // the generator advances once per frame whatever the level.
            const double hiss = (below(2001) - 1000) / 1000.0;
            const double x = 0.5 * std::exp(-t * decay) * std::sin(2 * std::numbers::pi * body * t) +
                             noise * std::exp(-t * 40) * hiss;
            samples[i] = static_cast<std::int16_t>(std::lround(32767 * std::clamp(x, -1.0, 1.0)));
        }
    }

    // A sixteenth-note groove: kick on the beats, snare on two and four, hats on every step, the other
    // pads on steps chosen at random until there are kNotes; every hit nudged off its step.
    std::set<std::pair<int, int>> hits; // (step, file)
    for (int step = 0; step < kSteps; ++step) {
        if (step % 4 == 0) hits.insert({step, 0});
        if (step % 8 == 4) hits.insert({step, 1});
        hits.insert({step, 2});
    }
    // The fixed pattern gives 120 kicks, 60 snares and 480 hats, so 725 more hits come from here.
    // The set ignores a repeated pair, which is why its size is tested and not a count of draws.
    // The braces fix the order too: step first, then file.
    while (hits.size() < static_cast<std::size_t>(kNotes))
        hits.insert({below(kSteps), 3 + below(kPads - 3)});
    for (const auto& [step, file] : hits) {
        // Step 0 is only nudged later, by 0 to 249 frames, as an earlier start would be a negative
        // frame; the others move by -250 to 250.
        const std::int64_t nudge = step == 0 ? below(kNudge) : below(2 * kNudge + 1) - kNudge;
        job.notes.push_back({step * kFramesPerStep + nudge, file, 40 + below(88), 2000 + below(4000)});
    }
    // Equal frames keep the set's order, the lower file first.
    std::stable_sort(job.notes.begin(), job.notes.end(),
                     [](const Note& a, const Note& b) { return a.frame < b.frame; });
    // The last note to start need not be the last to end.
    for (const Note& note : job.notes)
        job.endFrame = std::max(job.endFrame, note.frame + note.length);
    return job;
}

bool RenderJob::write(const std::filesystem::path& folder) const {
    std::error_code error;
    std::filesystem::create_directories(kitFolder(folder), error);
    if (error) return false;
    for (int k = 0; k < kPads; ++k) {
        char name[32];
        // Two digits keep name order equal to pad order: "02" sorts before "10".
        std::snprintf(name, sizeof name, "%02d drum.wav", k + 1);
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open((kitFolder(folder) / name).c_str(), SFM_WRITE, &info);
        if (!file) return false;
        const auto& samples = this->samples[static_cast<std::size_t>(k)];
        const auto frames = static_cast<sf_count_t>(samples.size());
        const bool written = sf_writef_short(file, samples.data(), frames) == frames;
        // Closed before `written` is tested, so a short write still releases the file.
        if (sf_close(file) != 0 || !written) return false;
    }

    // At 120 BPM and 24,000 ticks a quarter note, a tick is one frame at 48 kHz.
    std::vector<MidiMessage> messages;
    for (const Note& note : notes) {
        const auto key = static_cast<std::uint8_t>(36 + note.file);
        messages.push_back({note.frame, {0x99, key, static_cast<std::uint8_t>(note.velocity)}});
        messages.push_back({note.frame + note.length, {0x89, key, 0}});
    }
    // Stable, so a note-off sharing its tick with a later note's start stays ahead of that
    // note-on.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const MidiMessage& a, const MidiMessage& b) { return a.tick < b.tick; });
    const std::vector<std::uint8_t> midi = oneTrackMidiFile(kRate / 2, 500'000, messages, endFrame);
    std::ofstream out(midiFile(folder), std::ios::binary);
    out.write(reinterpret_cast<const char*>(midi.data()), static_cast<std::streamsize>(midi.size()));
    // Flushing brings out errors still held in the buffer; a file that failed to open also ends up
    // false here.
    return static_cast<bool>(out.flush());
}

} // namespace q27::bench
