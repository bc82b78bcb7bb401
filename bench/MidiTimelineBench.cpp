// The render's MIDI timeline on a 50 MB Standard MIDI File of one or sixteen tracks: read through
// OutsideFile, the timeline made and every event taken from it once, as a render does.
//   bytes_per_second  the file's bytes per second of that work
//   peak_memory       resident memory it added at its peak, and peak_over_file that over the file's size
#include "host/MidiFileTimeline.h"
#include "platform/OutsideFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace q27 {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileBytes = 50'000'000;
constexpr int kDrums = 16;

void putQuantity(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
    } while (value >>= 7);
    while (count-- > 0)
        out.push_back(static_cast<std::uint8_t>(groups[count] | (count > 0 ? 0x80 : 0)));
}

// A long drum performance as a sequencer writes it: sixteen drums on a sixteenth-note grid at 960
// ticks a quarter, hits nudged off the grid, each note ended by a note-off; status bytes repeat only
// where running status allows. In one track (format 0), or in a track a drum (format 1), which the
// timeline merges as it reads.
class LargeMidiFile {
public:
    explicit LargeMidiFile(int tracks)
        : path_(fs::temp_directory_path() / ("q27-midi-bench-" + std::to_string(::getpid()) + ".mid")) {
        std::mt19937 random(50);
        struct Message {
            std::uint32_t tick;
            std::uint8_t status, key, velocity;
        };
        std::vector<std::vector<Message>> perTrack(static_cast<std::size_t>(tracks));
        std::vector<std::uint32_t> lastTick(static_cast<std::size_t>(tracks), 0);
        std::vector<std::uint8_t> lastStatus(static_cast<std::size_t>(tracks), 0);
        std::vector<std::vector<std::uint8_t>> bodies(static_cast<std::size_t>(tracks));
        std::size_t bytes = 14 + 8 * static_cast<std::size_t>(tracks);
        for (std::uint32_t step = 0; bytes < kFileBytes; ++step) {
            std::vector<Message> hits;
            for (int drum = 0; drum < kDrums; ++drum) {
                if (random() % 5 >= 2) continue; // two in five steps
                const std::uint32_t tick = step * 240 + 20 + random() % 41 - 20;
                const auto key = static_cast<std::uint8_t>(36 + drum);
                const auto track = static_cast<std::size_t>(drum % tracks);
                perTrack[track].push_back({tick, 0x99, key, static_cast<std::uint8_t>(1 + random() % 127)});
                perTrack[track].push_back({tick + 60, 0x89, key, 0});
            }
            // Written once no later step can come before them.
            for (std::size_t track = 0; track < perTrack.size(); ++track) {
                auto& pending = perTrack[track];
                std::stable_sort(pending.begin(), pending.end(),
                                 [](const Message& a, const Message& b) { return a.tick < b.tick; });
                std::size_t written = 0;
                for (; written < pending.size() && pending[written].tick + 240 <= (step + 1) * 240;
                     ++written) {
                    const Message& m = pending[written];
                    auto& body = bodies[track];
                    const std::size_t before = body.size();
                    putQuantity(body, m.tick - lastTick[track]);
                    if (m.status != lastStatus[track]) body.push_back(m.status);
                    body.insert(body.end(), {m.key, m.velocity});
                    lastTick[track] = m.tick;
                    lastStatus[track] = m.status;
                    bytes += body.size() - before;
                }
                pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(written));
            }
        }
        std::vector<std::uint8_t> file{'M',  'T',
                                       'h',  'd',
                                       0,    0,
                                       0,    6,
                                       0,    tracks > 1 ? std::uint8_t{1} : std::uint8_t{0},
                                       0,    static_cast<std::uint8_t>(tracks),
                                       0x03, 0xC0};
        for (auto& body : bodies) {
            body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
            const auto size = static_cast<std::uint32_t>(body.size());
            file.insert(file.end(), {'M', 'T', 'r', 'k', static_cast<std::uint8_t>(size >> 24),
                                     static_cast<std::uint8_t>(size >> 16),
                                     static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
            file.insert(file.end(), body.begin(), body.end());
        }
        size_ = file.size();
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    ~LargeMidiFile() { fs::remove(path_); }
    QString path() const { return QString::fromStdString(path_.string()); }
    std::size_t size() const { return size_; }

private:
    fs::path path_;
    std::size_t size_ = 0;
};

// This process's resident memory ("VmRSS") or its peak ("VmHWM") in KiB.
long statusKiB(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    long kib = 0;
    char line[256];
    const std::string prefix = std::string(field) + ": %ld kB";
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, prefix.c_str(), &kib) == 1) break;
    std::fclose(status);
    return kib;
}

// Starts a new peak from the memory resident now.
void resetPeak() {
    if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

void BM_MidiTimelineLargeFile(benchmark::State& state) {
    const LargeMidiFile file(static_cast<int>(state.range(0)));
    long peakKiB = 0;
    std::size_t events = 0;
    for (auto _ : state) {
        resetPeak();
        const long before = statusKiB("VmRSS");
        {
            const OutsideFileRead read = readOutsideFile(file.path(), outside_file_limit::kMidi);
            const auto timeline = host::MidiFileTimeline::read(read.bytes, 48000);
            if (!timeline) {
                state.SkipWithError("the generated file does not read");
                return;
            }
            events = 0;
            auto pass = timeline->events();
            while (const auto event = pass.next()) {
                benchmark::DoNotOptimize(event->frame);
                ++events;
            }
        }
        peakKiB = std::max(peakKiB, statusKiB("VmHWM") - before);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.counters["events"] = static_cast<double>(events);
    state.counters["peak_memory"] = benchmark::Counter(
        static_cast<double>(peakKiB) * 1024, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["peak_over_file"] = static_cast<double>(peakKiB) * 1024 / static_cast<double>(file.size());
}
BENCHMARK(BM_MidiTimelineLargeFile)
    ->ArgName("tracks")
    ->Arg(1)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace q27
