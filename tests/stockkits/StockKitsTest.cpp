// The stock kits and the demo groove the build writes into its resources folder.
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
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
            float peak = 0.0f;
            for (float x : s.samples)
                peak = std::max(peak, std::abs(x));
            EXPECT_GT(peak, 0.1f) << "near silent";
            EXPECT_LT(peak, 0.95f) << "too close to clipping";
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
