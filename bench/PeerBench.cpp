// A peer renderer on the minute job (bench/job): DrumGizmo, an open-source drum sampler whose command-line
// program renders a MIDI file into WAV files, timed and measured from outside as `q27 render` is
// (bench/ProgramBench.h says what the figures are). In the same iterations `q27 render` renders the job;
// q27_over_peer is q27's mean wall time over DrumGizmo's.
//
// DrumGizmo is not one of the project's dependencies: without `drumgizmo` on PATH (Debian package
// drumgizmo) the benchmark says so and skips itself.
#include "bench/ChildProcess.h"
#include "bench/ProgramBench.h"
#include "bench/job/RenderJob.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace q27 {
namespace {

namespace fs = std::filesystem;

// The executable `name` in a folder of PATH, or nothing.
fs::path onPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// The output channels DrumGizmo mixes into, one mono WAV file each: one for the mono mix its format
// holds, or a left and a right for the same bytes as q27's stereo file.
std::vector<std::string> peerChannels(int count) {
    return count == 1 ? std::vector<std::string>{"mix"} : std::vector<std::string>{"left", "right"};
}

struct PeerKit {
    fs::path drumkit;
    fs::path midimap;
};

// The job's kit in DrumGizmo's format, in `folder`/peer: an instrument a WAV of the kit folder (in name
// order), the WAV its one sample, on every channel, and a MIDI map sending note 36 + k to the k-th.
// `normalized` makes it scale the sample by the note's velocity, as q27 does; without it an instrument of
// one sample plays it at full level whatever the velocity. Empty paths on failure.
PeerKit writePeerKit(const fs::path& folder, const std::vector<std::string>& channels) {
    std::vector<fs::path> wavs;
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(bench::RenderJob::kitFolder(folder), error))
        wavs.push_back(entry.path());
    std::sort(wavs.begin(), wavs.end());
    const fs::path peer = folder / "peer";
    fs::create_directories(peer, error);
    if (error || wavs.size() != static_cast<std::size_t>(bench::RenderJob::kPads)) return {};

    const PeerKit kit{peer / "drumkit.xml", peer / "midimap.xml"};
    std::ofstream drumkit(kit.drumkit);
    std::ofstream midimap(kit.midimap);
    drumkit << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            << "<drumkit name=\"minute job\" version=\"1.0.0\" samplerate=\"" << bench::RenderJob::kRate
            << "\">\n"
            << "  <channels>\n";
    for (const std::string& channel : channels)
        drumkit << "    <channel name=\"" << channel << "\"/>\n";
    drumkit << "  </channels>\n  <instruments>\n";
    midimap << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<midimap>\n";
    for (std::size_t k = 0; k < wavs.size(); ++k) {
        const std::string name = "pad" + std::to_string(k + 1);
        drumkit << "    <instrument name=\"" << name << "\" file=\"" << name << ".xml\">\n";
        for (const std::string& channel : channels)
            drumkit << "      <channelmap in=\"" << channel << "\" out=\"" << channel
                    << "\" main=\"true\"/>\n";
        drumkit << "    </instrument>\n";
        midimap << "  <map note=\"" << 36 + k << "\" instr=\"" << name << "\"/>\n";

        std::ofstream instrument(peer / (name + ".xml"));
        instrument << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   << "<instrument version=\"2.0\" name=\"" << name << "\">\n  <samples>\n"
                   << "    <sample name=\"" << name << "\" power=\"1\" normalized=\"true\">\n";
        for (const std::string& channel : channels)
            instrument << "      <audiofile channel=\"" << channel << "\" file=\"../kit/"
                       << wavs[k].filename().string() << "\" filechannel=\"1\"/>\n";
        instrument << "    </sample>\n  </samples>\n</instrument>\n";
        if (!instrument.flush()) return {};
    }
    drumkit << "  </instruments>\n</drumkit>\n";
    midimap << "</midimap>\n";
    if (!drumkit.flush() || !midimap.flush()) return {};
    return kit;
}

// DrumGizmo's files for one render: `prefix`CHANNEL-N.wav, N the channel's place.
std::vector<fs::path> peerOutputs(const std::string& prefix, const std::vector<std::string>& channels) {
    std::vector<fs::path> files;
    for (std::size_t n = 0; n < channels.size(); ++n)
        files.emplace_back(prefix + channels[n] + "-" + std::to_string(n) + ".wav");
    return files;
}

// What is wrong with DrumGizmo's render of the job, or nothing: each file is there, mono at the job's
// rate, not silent, and as long as the job's MIDI track (the minute and its last note-offs) and at
// most its longest sample more, a second of slack either way. `seconds` gets the length written.
std::string checkPeerOutputs(const std::vector<fs::path>& files, const bench::RenderJob& job,
                             double& seconds) {
    std::size_t longest = 0;
    for (const auto& samples : job.samples)
        longest = std::max(longest, samples.size());
    const auto shortest = static_cast<double>(job.endFrame - bench::RenderJob::kRate);
    const auto longestRender =
        static_cast<double>(job.endFrame) + static_cast<double>(longest + bench::RenderJob::kRate);
    std::vector<float> piece(65536);
    for (const fs::path& file : files) {
        SF_INFO info{};
        SNDFILE* wav = sf_open(file.c_str(), SFM_READ, &info);
        if (!wav) return "drumgizmo wrote no readable " + file.filename().string();
        float peak = 0;
        for (sf_count_t read;
             (read = sf_readf_float(wav, piece.data(), static_cast<sf_count_t>(piece.size()))) > 0;)
            for (sf_count_t i = 0; i < read; ++i)
                peak = std::max(peak, std::abs(piece[static_cast<std::size_t>(i)]));
        sf_close(wav);
        const auto frames = static_cast<double>(info.frames);
        char problem[256] = "";
        if (info.channels != 1 || info.samplerate != bench::RenderJob::kRate)
            std::snprintf(problem, sizeof problem, "drumgizmo wrote %d channels at %d Hz into %s",
                          info.channels, info.samplerate, file.filename().c_str());
        else if (peak < 1e-3F)
            std::snprintf(problem, sizeof problem, "drumgizmo's %s is silent", file.filename().c_str());
        else if (frames < shortest || frames > longestRender)
            std::snprintf(problem, sizeof problem, "drumgizmo's %s holds %.2f s, the job %.2f s and its tail",
                          file.filename().c_str(), frames / bench::RenderJob::kRate,
                          static_cast<double>(job.endFrame) / bench::RenderJob::kRate);
        if (problem[0] != '\0') return problem;
        seconds = frames / bench::RenderJob::kRate;
    }
    return {};
}

// The minute job rendered by DrumGizmo 0.9.20 into one mono file, or a left and a right file (the
// argument), as fairly as its options allow:
//   -i midifile -I file=…,midimap=…,speed=2   its MIDI-file engine reads the job's file at half its
//        tempo (a second of the file's time takes two of audio at speed=1), so speed=2 puts the notes
//        where the file has them (up to about 1,500 frames early, in its blocks) and renders the job's
//        minute, not two
//   -o wavfile -O file=…,srate=48000          the job's rate; its default is 44.1 kHz
//   -r                                        no resampling; the drumkit declares the job's 48 kHz too
//   -p close=1,diverse=0,random=0             the sample closest to the velocity, no randomness (an
//                                             instrument has one sample anyway)
// and leaves off -t and -x (no timing or velocity humaniser), -b (no master bleed), -l (no voice
// limit), -s (no disk streaming: every sample is loaded first, as q27 loads them) and -a (the kit is
// loaded before the engine starts, as q27 does).
void BM_DrumGizmoMinuteJob(benchmark::State& state) {
    const fs::path drumgizmo = onPath("drumgizmo");
    if (drumgizmo.empty()) {
        state.SkipWithError("drumgizmo is not on PATH (Debian package drumgizmo): nothing to compare with");
        return;
    }
    const std::vector<std::string> channels = peerChannels(static_cast<int>(state.range(0)));
    const bench::Workspace space("q27-peer-bench");
    const bench::RenderJob job = bench::RenderJob::make();
    const PeerKit kit = job.write(space.dir()) ? writePeerKit(space.dir(), channels) : PeerKit{};
    if (kit.drumkit.empty()) {
        state.SkipWithError("the job's files or DrumGizmo's kit for it could not be written");
        return;
    }
    const std::string midi = bench::RenderJob::midiFile(space.dir()).string();
    const std::string q27Kit = bench::RenderJob::kitFolder(space.dir()).string();

    double peerWall = 0, q27Wall = 0, writtenSeconds = 0;
    long peakKiB = 0;
    int iteration = 0;
    for (auto _ : state) {
        const std::string prefix = (space.dir() / ("peer-" + std::to_string(iteration) + "-")).string();
        const bench::ChildRun peer = bench::runChild(
            {drumgizmo.string(), "-r", "-p", "close=1,diverse=0,random=0", "-i", "midifile", "-I",
             "file=" + midi + ",midimap=" + kit.midimap.string() + ",speed=2", "-o", "wavfile", "-O",
             "file=" + prefix + ",srate=" + std::to_string(bench::RenderJob::kRate), kit.drumkit.string()});
        if (!peer.succeeded) {
            state.SkipWithError("drumgizmo failed on the job");
            return;
        }
        state.SetIterationTime(peer.seconds);
        peerWall += peer.seconds;
        peakKiB = std::max(peakKiB, peer.peakKiB);
        const std::vector<fs::path> outputs = peerOutputs(prefix, channels);
        if (iteration == 0) {
            const std::string problem = checkPeerOutputs(outputs, job, writtenSeconds);
            if (!problem.empty()) {
                state.SkipWithError(problem.c_str());
                return;
            }
        }
        for (const fs::path& output : outputs)
            fs::remove(output);

        const fs::path out = space.dir() / ("q27-" + std::to_string(iteration) + ".wav");
        const bench::ChildRun q27 =
            bench::runChild({Q27_BINARY, "render", out.string(), "--midi", midi, "--kit-folder", q27Kit});
        if (!q27.succeeded) {
            state.SkipWithError("q27 render failed");
            return;
        }
        q27Wall += q27.seconds;
        fs::remove(out);
        ++iteration;
    }
    bench::reportProgramRuns(state, writtenSeconds, peerWall, peakKiB);
    state.counters["q27_ms"] = q27Wall / iteration * 1000;
    state.counters["q27_over_peer"] = q27Wall / peerWall;
}
BENCHMARK(BM_DrumGizmoMinuteJob)
    ->ArgName("channels")
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
} // namespace q27
