// The floor a renderer of the minute job (bench/job) is measured against, as a process of its own:
//   job-floor KIT_FOLDER MIDI_FILE OUT.wav
// It holds only what any renderer of the job must do: start a process, read every 16-bit WAV of the
// kit folder (in name order, note 36 + k playing the k-th) and the MIDI file with plain read()s,
// mix every voice once (a voice sounds until its file ends or the file's next note) into the float
// stereo WAV, 4 s longer than the MIDI track, written in pieces of 512 KiB. No resampling, no interpolation,
// no fades, no blocks, no libraries beyond the C and C++ runtimes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kPads = 16;

std::vector<std::uint8_t> readWhole(const char* path) {
    std::vector<std::uint8_t> bytes;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    bytes.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) bytes.clear();
    ::close(fd);
    return bytes;
}

std::uint32_t little(const std::uint8_t* p, int bytes) {
    std::uint32_t value = 0;
    for (int k = bytes - 1; k >= 0; --k)
        value = value << 8 | p[k];
    return value;
}

std::uint32_t big(const std::uint8_t* p, int bytes) {
    std::uint32_t value = 0;
    for (int k = 0; k < bytes; ++k)
        value = value << 8 | p[k];
    return value;
}

// The samples of a mono 16-bit WAV's data chunk as floats; empty when there is none.
std::vector<float> monoSamples(const std::vector<std::uint8_t>& wav) {
    std::size_t at = 12;
    while (at + 8 <= wav.size()) {
        const std::uint32_t size = little(&wav[at + 4], 4);
        if (std::memcmp(&wav[at], "data", 4) == 0) {
            const std::size_t count = std::min<std::size_t>(size, wav.size() - at - 8) / 2;
            std::vector<float> samples(count);
            for (std::size_t i = 0; i < count; ++i)
                samples[i] =
                    static_cast<float>(static_cast<std::int16_t>(little(&wav[at + 8 + 2 * i], 2))) / 32768.0f;
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

struct Note {
    std::int64_t frame;
    int file;
    float level;
};

// The note-ons of a one-track MIDI file at one tempo, in frames, and the track's end in frames.
bool readNotes(const std::vector<std::uint8_t>& midi, std::vector<Note>& notes, std::int64_t& end) {
    if (midi.size() < 22 || std::memcmp(midi.data(), "MThd", 4) != 0) return false;
    const std::uint32_t division = big(&midi[12], 2);
    if (division == 0 || division & 0x8000) return false;
    double framesPerTick = 500000.0 * kRate / (1e6 * division);
    std::size_t at = 22, stop = std::min<std::size_t>(midi.size(), at + big(&midi[18], 4));
    std::int64_t tick = 0;
    std::uint8_t status = 0;
    while (at < stop) {
        std::uint32_t delta = 0;
        do
            delta = delta << 7 | (midi[at] & 0x7F);
        while (midi[at++] & 0x80 && at < stop);
        tick += delta;
        if (at >= stop) break;
        if (midi[at] & 0x80) status = midi[at++];
        if (status == 0xFF) {
            const std::uint8_t type = midi[at];
            const std::uint8_t length = midi[at + 1];
            if (type == 0x51) framesPerTick = big(&midi[at + 2], 3) * double(kRate) / (1e6 * division);
            if (type == 0x2F) break;
            at += 2 + length;
            status = 0;
        } else {
            const std::uint8_t key = midi[at], velocity = midi[at + 1];
            at += (status & 0xE0) == 0xC0 ? 1 : 2;
            if ((status & 0xF0) == 0x90 && velocity > 0 && key >= 36 && key < 36 + kPads)
                notes.push_back(
                    {static_cast<std::int64_t>(tick * framesPerTick), key - 36, velocity / 127.0f});
        }
    }
    end = static_cast<std::int64_t>(tick * framesPerTick);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: job-floor KIT_FOLDER MIDI_FILE OUT.wav\n");
        return 2;
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.path().extension() == ".wav") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::array<std::vector<float>, kPads> samples;
    for (std::size_t k = 0; k < std::min<std::size_t>(files.size(), kPads); ++k)
        samples[k] = monoSamples(readWhole(files[k].c_str()));

    std::vector<Note> notes;
    std::int64_t end = 0;
    if (!readNotes(readWhole(argv[2]), notes, end)) return 1;
    const std::int64_t frames = end + 4 * kRate;

    struct Voice {
        std::int64_t frame;
        std::int64_t length;
        const float* samples;
        float level;
    };
    std::vector<Voice> voices(notes.size());
    std::array<std::int64_t, kPads> until;
    until.fill(frames);
    for (std::size_t k = notes.size(); k-- > 0;) { // walked backwards: a voice ends at its file's next note
        const Note& note = notes[k];
        const std::vector<float>& in = samples[static_cast<std::size_t>(note.file)];
        const std::int64_t length =
            std::min<std::int64_t>(until[note.file] - note.frame, static_cast<std::int64_t>(in.size()) - 1);
        voices[k] = {note.frame, std::max<std::int64_t>(length, 0), in.data(), note.level};
        until[note.file] = note.frame;
    }

    const int fd = ::open(argv[3], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return 1;
    // A 44-byte header: 2 channels of 32-bit IEEE float at 48 kHz.
    const auto bytes = static_cast<std::uint32_t>(frames * 2 * sizeof(float));
    std::uint8_t header[44] = {'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E',
                               'f', 'm', 't', ' ', 16, 0, 0, 0, 3,   0,   2,   0};
    const auto put = [&](int at, std::uint32_t value) {
        for (int k = 0; k < 4; ++k)
            header[at + k] = static_cast<std::uint8_t>(value >> 8 * k);
    };
    put(4, 36 + bytes);
    put(24, kRate);
    put(28, kRate * 8);
    header[32] = 8;
    header[34] = 32;
    std::memcpy(header + 36, "data", 4);
    put(40, bytes);
    bool written = ::write(fd, header, sizeof header) == sizeof header;

    // The output is mixed and written a piece at a time, one buffer reused, so it stays in the cache
    // and its pages fault once.
    constexpr std::int64_t kPiece = 65536;
    std::vector<float> piece(2 * kPiece);
    std::int64_t longest = 0;
    for (const std::vector<float>& in : samples)
        longest = std::max(longest, static_cast<std::int64_t>(in.size()));
    std::size_t firstVoice = 0; // the voices before it (in start order) end before the piece
    for (std::int64_t start = 0; start < frames && written; start += kPiece) {
        const std::int64_t stop = std::min(frames, start + kPiece);
        std::fill(piece.begin(), piece.end(), 0.0f);
        while (firstVoice < voices.size() && voices[firstVoice].frame + longest <= start)
            ++firstVoice;
        for (std::size_t k = firstVoice; k < voices.size() && voices[k].frame < stop; ++k) {
            const Voice& voice = voices[k];
            const std::int64_t from = std::max(start, voice.frame);
            const std::int64_t to = std::min(stop, voice.frame + voice.length);
            const float* in = voice.samples - voice.frame;
            float* out = piece.data() - 2 * start;
            for (std::int64_t i = from; i < to; ++i) {
                out[2 * i] += in[i] * voice.level;
                out[2 * i + 1] += in[i] * voice.level;
            }
        }
        const auto size = static_cast<ssize_t>((stop - start) * 2 * sizeof(float));
        written = ::write(fd, piece.data(), static_cast<std::size_t>(size)) == size;
    }
    return ::close(fd) == 0 && written ? 0 : 1;
}
