// The takes preview over JACK, on a private server with the dummy backend: what it plays comes back
// sample for sample on a recorder's inputs, and it ends by itself.
#include "Q27AU/tape/JackPreviewPlayer.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/JackServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/tape/TapeFixtures.h"

#include <QTemporaryDir>

#include <jack/jack.h>

#include <atomic>

namespace q27 {
namespace {

// The preview's listener: where the first sample that is not silence arrived.
struct Recorder : test::JackRecorder {
    Recorder() : JackRecorder(48000 * 5) {}
    std::size_t firstSound() const {
        const std::size_t until = end.load();
        for (std::size_t i = 0; i < until; ++i)
            if (channels[0][i] != 0) return i;
        return until;
    }
};

class JackPreviewPlayerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::DummyJackServer server;
    std::optional<test::ScopedEnv> serverEnv;
    std::unique_ptr<Recorder> recorder = std::make_unique<Recorder>();

    void SetUp() override {
        if (const QString failure = test::startDummyJackServer(server, 48000, 256); !failure.isEmpty())
            GTEST_SKIP() << failure.toStdString();
        serverEnv.emplace("JACK_DEFAULT_SERVER", QString::fromUtf8(server.name));
        ASSERT_TRUE(recorder->start(server.openClient("rec")));
    }
    // Plays a file through a new player into the recorder until it ends by itself.
    void playThrough(const QString& path) {
        std::unique_ptr<PreviewPlayer> player = JackPreviewPlayer::open(path);
        ASSERT_TRUE(player);
        EXPECT_EQ(player->url(), path);
        EXPECT_FALSE(player->isPlaying());
        // Its client opens on a thread of its own.
        const char** outs = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            if (outs) jack_free(outs);
            outs = jack_get_ports(recorder->client, "q27-preview.*:out_", nullptr, 0);
            return outs && outs[0] && outs[1];
        }));
        ASSERT_EQ(jack_connect(recorder->client, outs[0], "rec:in_L"), 0);
        ASSERT_EQ(jack_connect(recorder->client, outs[1], "rec:in_R"), 0);
        jack_free(outs);
        // A connection takes effect at a later cycle than jack_connect returns: let a few go by.
        const std::size_t connected = recorder->end.load();
        ASSERT_TRUE(test::waitUntil([&] { return recorder->end.load() >= connected + 4 * 256; }));
        player->play();
        EXPECT_TRUE(player->isPlaying());
        ASSERT_TRUE(test::waitUntil([&] { return !player->isPlaying(); }, std::chrono::seconds(20)))
            << "never ended";
        // The recorder runs after the player in each cycle: let it take in the player's last ones.
        const std::size_t ended = recorder->end.load();
        ASSERT_TRUE(test::waitUntil([&] { return recorder->end.load() >= ended + 4 * 256; }));
    }
};

TEST_F(JackPreviewPlayerTest, PlaysTheFileSampleForSampleAndEnds) {
    const std::vector<float> left = test::ramp(12000, 0.01f, 0.9f);
    const std::vector<float> right = test::ramp(12000, -0.01f, -0.9f);
    ASSERT_TRUE(test::writeAudioFile(dir.filePath("audio.wav"), {left, right}, 48000));
    playThrough(dir.filePath("audio.wav"));

    const std::size_t start = recorder->firstSound();
    ASSERT_LE(start + left.size(), recorder->end.load());
    EXPECT_EQ(std::vector<float>(recorder->channels[0].begin() + start,
                                 recorder->channels[0].begin() + start + 12000),
              left);
    EXPECT_EQ(std::vector<float>(recorder->channels[1].begin() + start,
                                 recorder->channels[1].begin() + start + 12000),
              right);
}

TEST_F(JackPreviewPlayerTest, ConvertsTheRateAndPlaysMonoOnBothSides) {
    ASSERT_TRUE(test::writeAudioFile(dir.filePath("mono.wav"), {std::vector<float>(6000, 0.5f)}, 24000));
    playThrough(dir.filePath("mono.wav"));
    std::size_t loud[2] = {0, 0};
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < recorder->end.load(); ++i)
            if (recorder->channels[c][i] > 0.25f) ++loud[c];
    EXPECT_NEAR(static_cast<double>(loud[0]), 12000, 100); // a quarter second at 48 kHz
    EXPECT_EQ(loud[0], loud[1]);
}

TEST_F(JackPreviewPlayerTest, FilesThatDoNotPlay) {
    QDir(dir.path()).mkdir("folder.wav");
    test::writeAll(dir.filePath("empty.wav"), "");
    test::writeAll(dir.filePath("text.wav"), "not audio at all");
    for (const char* file : {"missing.wav", "folder.wav", "empty.wav", "text.wav"})
        EXPECT_EQ(JackPreviewPlayer::open(dir.filePath(file)), nullptr) << file;
}

TEST_F(JackPreviewPlayerTest, StopsAtOnce) {
    ASSERT_TRUE(test::writeAudioFile(dir.filePath("long.wav"), {std::vector<float>(48000 * 4, 0.5f)}, 48000));
    std::unique_ptr<PreviewPlayer> player = JackPreviewPlayer::open(dir.filePath("long.wav"));
    ASSERT_TRUE(player);
    player->play();
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    player->play(); // a stopped preview stays stopped
    EXPECT_FALSE(player->isPlaying());
}

TEST(JackPreviewPlayerWithoutServer, DoesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(test::writeAudioFile(dir.filePath("audio.wav"), {std::vector<float>(100, 0.5f)}, 48000));
    test::ScopedEnv nowhere("JACK_DEFAULT_SERVER", "q27-no-such-server");
    // No player, or (when libjack was slow to say so) one that never plays.
    const std::unique_ptr<PreviewPlayer> player = JackPreviewPlayer::open(dir.filePath("audio.wav"));
    if (player) {
        player->play();
        EXPECT_TRUE(test::waitUntil([&] { return !player->isPlaying(); }));
    }
}

// A server that hangs (stopped) keeps neither the opening of a preview nor its end waiting.
TEST_F(JackPreviewPlayerTest, AHangingServerKeepsNobodyWaiting) {
    ASSERT_TRUE(test::writeAudioFile(dir.filePath("audio.wav"), {std::vector<float>(4800, 0.5f)}, 48000));
    std::unique_ptr<PreviewPlayer> playing = JackPreviewPlayer::open(dir.filePath("audio.wav"));
    ASSERT_TRUE(playing);
    playing->play();
    const auto frozen = server.freeze();
    std::unique_ptr<PreviewPlayer> next = JackPreviewPlayer::open(dir.filePath("audio.wav"));
    EXPECT_TRUE(next) << "a server that does not answer yet is no missing server";
    playing.reset(); // its client closes on a thread of its own
    next.reset();
}

} // namespace
} // namespace q27
