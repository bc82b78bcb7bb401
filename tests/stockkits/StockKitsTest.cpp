// The stock kits and the demo groove the build writes into its resources folder.
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kKitFolders{
    "Kit 1 - DIRIVO",        "Kit 2 - TRUST FALL", "Kit 3 - CALL NOW",    "Kit 4 - LUNCHBOX",
    "Kit 5 - WOW & FLUTTER", "Kit 6 - SCALPEL",    "Kit 7 - RIDE OR DIE", "Kit 8 - COBALT",
};

const fs::path kResources = Q27_BUILD_RESOURCES;

std::vector<fs::path> sortedFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(fs::file_size(file), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

struct Sound {
    SF_INFO info{};
    std::vector<float> samples; // interleaved
};

Sound readSound(const fs::path& file) {
    Sound s;
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &s.info);
    if (!f) return s;
    s.samples.resize(static_cast<std::size_t>(s.info.frames * s.info.channels));
    s.samples.resize(
        static_cast<std::size_t>(sf_readf_float(f, s.samples.data(), s.info.frames) * s.info.channels));
    sf_close(f);
    return s;
}

float peakOf(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (float x : samples)
        peak = std::max(peak, std::abs(x));
    return peak;
}

double dbfs(double peak) {
    return 20.0 * std::log10(peak);
}

// Mean square of the interleaved frames [from, to), over all channels, in dB.
double rmsDb(const Sound& s, std::size_t from, std::size_t to) {
    const auto channels = static_cast<std::size_t>(s.info.channels);
    to = std::min(to, s.samples.size() / channels);
    double sum = 0.0;
    for (std::size_t i = from * channels; i < to * channels; ++i)
        sum += double(s.samples[i]) * s.samples[i];
    return 10.0 * std::log10(sum / double((to - from) * channels));
}

// How loud a hit is, unweighted: the mean square of its loudest 100 ms.
double hitLoudnessDb(const Sound& s) {
    const auto window = static_cast<std::size_t>(s.info.samplerate / 10);
    double loudest = -200.0;
    for (std::size_t from = 0; from + window <= std::size_t(s.info.frames); from += window / 10)
        loudest = std::max(loudest, rmsDb(s, from, from + window));
    return loudest;
}

// Where each stock kit's loudest sound peaks: loud enough to work with, and room for what lands on it.
constexpr double kLoudestPeakDb = -6.0;

} // namespace

TEST(StockKits, EightFoldersOfSixteenCleanSoundsWithTheKickFirst) {
    std::set<int> containers, rates, channelCounts;
    for (const std::string& kit : kKitFolders) {
        SCOPED_TRACE(kit);
        const std::vector<fs::path> files = sortedFiles(kResources / "StockKits" / kit);
        ASSERT_EQ(files.size(), 16u);
        EXPECT_EQ(files.front().stem(), "01_Kick");
        for (std::size_t k = 0; k < files.size(); ++k) {
            SCOPED_TRACE(files[k].filename().string());
            // A two-digit number in front keeps any name order, natural or plain, the pad order.
            const std::string number = (k < 9 ? "0" : "") + std::to_string(k + 1);
            EXPECT_EQ(files[k].filename().string().substr(0, 3), number + "_");

            const Sound s = readSound(files[k]);
            ASSERT_GT(s.samples.size(), 0u) << "unreadable";
            const double seconds = static_cast<double>(s.info.frames) / s.info.samplerate;
            EXPECT_GE(seconds, 0.19);
            EXPECT_LE(seconds, 2.01);
            for (int c = 0; c < s.info.channels; ++c) {
                EXPECT_LT(std::abs(s.samples[c]), 1e-3f) << "clicks at the start";
                EXPECT_LT(std::abs(s.samples[s.samples.size() - s.info.channels + c]), 1e-3f)
                    << "clicks at the end";
            }
            containers.insert(s.info.format & SF_FORMAT_TYPEMASK);
            rates.insert(s.info.samplerate);
            channelCounts.insert(s.info.channels);
        }
    }
    EXPECT_EQ(containers, (std::set<int>{SF_FORMAT_WAV, SF_FORMAT_AIFF, SF_FORMAT_CAF}));
    EXPECT_EQ(rates, (std::set<int>{44100, 48000, 96000}));
    EXPECT_EQ(channelCounts, (std::set<int>{1, 2}));
}

TEST(StockKits, DemoGrooveIsAStandardMidiFile) {
    const std::string midi = bytesOf(kResources / "demo" / "demo-groove.mid");
    ASSERT_GE(midi.size(), 22u);
    EXPECT_EQ(midi.substr(0, 4), "MThd");
    EXPECT_EQ(midi.substr(14, 4), "MTrk");
}

// A second run of the generator writes the very same bytes: the kits come from a fixed seed.
TEST(StockKits, GeneratorWritesTheSameBytesEveryRun) {
    const fs::path generator = fs::path(Q27_BINARY).parent_path() / "q27_stockkits";
    ASSERT_TRUE(fs::exists(generator));
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    ASSERT_EQ(QProcess::execute(QString::fromStdString(generator.string()), {out.path()}), 0);
    const fs::path fresh = out.path().toStdString();
    for (const std::string& kit : kKitFolders) {
        const std::vector<fs::path> built = sortedFiles(kResources / "StockKits" / kit);
        const std::vector<fs::path> again = sortedFiles(fresh / "StockKits" / kit);
        ASSERT_EQ(again.size(), built.size()) << kit;
        for (std::size_t k = 0; k < built.size(); ++k)
            EXPECT_TRUE(bytesOf(again[k]) == bytesOf(built[k])) << built[k];
    }
    EXPECT_TRUE(bytesOf(fresh / "demo" / "demo-groove.mid") ==
                bytesOf(kResources / "demo" / "demo-groove.mid"));
}

// Every kit is levelled the same way: its kick or its crash peaks at -6 dBFS and nothing passes it; no
// sound is lost beside it, and the hats sit under the kick and the snare.
TEST(StockKits, EachKitPeaksAtMinusSixOnItsKickOrCrash) {
    for (const std::string& kit : kKitFolders) {
        SCOPED_TRACE(kit);
        const std::vector<fs::path> files = sortedFiles(kResources / "StockKits" / kit);
        ASSERT_EQ(files.size(), 16u);
        std::vector<Sound> sounds;
        std::vector<double> peaks;
        for (const fs::path& file : files) {
            sounds.push_back(readSound(file));
            ASSERT_FALSE(sounds.back().samples.empty()) << file;
            peaks.push_back(dbfs(peakOf(sounds.back().samples)));
        }
        const double loudest = *std::max_element(peaks.begin(), peaks.end());
        EXPECT_NEAR(loudest, kLoudestPeakDb, 0.05);
        EXPECT_NEAR(std::max(peaks[0], peaks[11]), loudest, 0.01) << "the kick or the crash is the loudest";
        for (std::size_t k = 0; k < files.size(); ++k)
            EXPECT_GT(peaks[k], kLoudestPeakDb - 20.0) << files[k].filename() << " near silent";
        const double kickAndSnare = std::min(hitLoudnessDb(sounds[0]), hitLoudnessDb(sounds[1]));
        for (std::size_t hat : {2, 3})
            EXPECT_LT(hitLoudnessDb(sounds[hat]), kickAndSnare - 3.0) << files[hat].filename();
    }
}

// The demo groove as `q27 render --preset N` plays it on each stock kit: as loud on one kit as on
// another, and kept under -1 dBFS by its velocities, hits landing together included.
TEST(StockKits, DemoGrooveIsAsLoudOnEveryKitAndNeverClips) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    std::vector<std::unique_ptr<QProcess>> renders;
    for (std::size_t preset = 0; preset < kKitFolders.size(); ++preset) {
        renders.push_back(std::make_unique<QProcess>());
        renders.back()->start(Q27_BINARY, {"render", out.filePath(QString("groove%1.wav").arg(preset)),
                                           "--preset", QString::number(preset)});
    }
    std::vector<double> grooveRmsDb;
    for (std::size_t preset = 0; preset < renders.size(); ++preset) {
        SCOPED_TRACE(kKitFolders[preset]);
        QProcess& q27 = *renders[preset];
        ASSERT_TRUE(q27.waitForFinished(240'000));
        ASSERT_EQ(q27.exitCode(), 0) << q27.readAllStandardError().toStdString();
        const Sound groove = readSound(out.filePath(QString("groove%1.wav").arg(preset)).toStdString());
        ASSERT_EQ(groove.info.channels, 2);
        const auto bars = static_cast<std::size_t>(8 * groove.info.samplerate); // four bars at 120 BPM
        ASSERT_GT(std::size_t(groove.info.frames), bars);
        EXPECT_LE(dbfs(peakOf(groove.samples)), -1.0);
        grooveRmsDb.push_back(rmsDb(groove, 0, bars));
    }
    const double mean =
        std::accumulate(grooveRmsDb.begin(), grooveRmsDb.end(), 0.0) / double(grooveRmsDb.size());
    EXPECT_GT(mean, -30.0) << "levelled, not buried";
    for (std::size_t preset = 0; preset < grooveRmsDb.size(); ++preset)
        EXPECT_NEAR(grooveRmsDb[preset], mean, 1.5) << kKitFolders[preset];
}
