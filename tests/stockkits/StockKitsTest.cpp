// The stock kits and the demo groove the build writes into its resources folder.
#include "Q27AU/engine/AudioLoading.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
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

double dbfs(float peak) {
    return 20.0 * std::log10(peak);
}

// No mix of a stock kit passes 1 dB under full scale.
constexpr double kCeilingDb = -1.0;

} // namespace

TEST(StockKits, EightFoldersOfSixteenCleanSoundsWithTheKickFirst) {
    std::set<int> containers, rates, channelCounts;
    for (const std::string& kit : kKitFolders) {
        SCOPED_TRACE(kit);
        const std::vector<fs::path> files = sortedFiles(kResources / "StockKits" / kit);
        ASSERT_EQ(files.size(), 16u);
        EXPECT_EQ(files.front().stem(), "01_Kick");
        std::vector<float> peaks;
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
            peaks.push_back(peakOf(s.samples));
            EXPECT_LT(peaks.back(), 0.95f) << "too close to clipping";
            for (int c = 0; c < s.info.channels; ++c) {
                EXPECT_LT(std::abs(s.samples[c]), 1e-3f) << "clicks at the start";
                EXPECT_LT(std::abs(s.samples[s.samples.size() - s.info.channels + c]), 1e-3f)
                    << "clicks at the end";
            }
            containers.insert(s.info.format & SF_FORMAT_TYPEMASK);
            rates.insert(s.info.samplerate);
            channelCounts.insert(s.info.channels);
        }
        // A kit is levelled as a whole, so a sound is near silent beside the kit's loudest.
        const float loudest = *std::max_element(peaks.begin(), peaks.end());
        EXPECT_GT(loudest, 0.05f) << "near silent";
        for (std::size_t k = 0; k < files.size(); ++k)
            EXPECT_GT(peaks[k], 0.1f * loudest) << files[k].filename() << " near silent";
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

// The demo groove on stock kit 1, rendered as `scripts/run render groove.wav` does, leaves headroom.
TEST(StockKits, DemoGrooveRenderPeaksUnderTheCeiling) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString wav = out.filePath("groove.wav");
    QProcess q27;
    q27.start(Q27_BINARY, {"render", wav});
    ASSERT_TRUE(q27.waitForFinished(120'000));
    ASSERT_EQ(q27.exitCode(), 0) << q27.readAllStandardError().toStdString();
    const Sound groove = readSound(wav.toStdString());
    ASSERT_EQ(groove.info.channels, 2);
    ASSERT_GT(groove.samples.size(), static_cast<std::size_t>(8 * groove.info.samplerate));
    const float peak = peakOf(groove.samples);
    EXPECT_GT(dbfs(peak), -20.0) << "levelled, not buried";
    EXPECT_LE(dbfs(peak), kCeilingDb);
}

// Every pad of a kit struck at once at full velocity: the kernel adds the pads as the loader hands
// them over (48 kHz stereo, unit gain), so the sum of the loaded files is what plays.
TEST(StockKits, AllSixteenPadsAtOnceStayUnderTheCeiling) {
    for (const std::string& kit : kKitFolders) {
        SCOPED_TRACE(kit);
        std::vector<float> left, right;
        for (const fs::path& file : sortedFiles(kResources / "StockKits" / kit)) {
            const std::optional<q27::PcmBuffer> pad = q27::loadPCM(QString::fromStdString(file.string()));
            ASSERT_TRUE(pad.has_value()) << file;
            const std::size_t frames = pad->frameLength();
            left.resize(std::max(left.size(), frames), 0.0f);
            right.resize(left.size(), 0.0f);
            for (std::size_t i = 0; i < frames; ++i) {
                left[i] += pad->channels[0][i];
                right[i] += pad->channels[1][i];
            }
        }
        const float peak = std::max(peakOf(left), peakOf(right));
        EXPECT_LE(dbfs(peak), kCeilingDb);
    }
}
