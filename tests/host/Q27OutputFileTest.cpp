// The render's output file in this process: the WAV writer's bytes, and the temporary it is written
// under, which a later render in the folder clears away once nothing writes it any more.
#include "host/ReplacingFile.h"
#include "host/WavWriter.h"
#include "tests/support/AudioFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <unistd.h>

namespace q27::host {
namespace {

NativePath nativePath(const QString& path) {
    return NativePath{QFile::encodeName(path)};
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Headers byte for byte, each followed by the samples as they were given: a float file's `fmt ` chunk
// carries cbSize (18 bytes) and a `fact` chunk follows it; a 16-bit file's is the 16-byte PCM one.
// Declared lengths from 1024 frames short of what WAV can count make RF64 files, whose sizes are in the
// ds64 chunk.
TEST(WavWriter, WritesTheHeaderOfItsFormatAndTheSamples) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> left{0.5f, 1.5f, -2.0f, 0.75f / 32768};
    const std::vector<float> right{-0.5f, 0.25f, nan, -0.25f / 32768};
    const QByteArray floats = [&] {
        QByteArray bytes;
        for (std::size_t i = 0; i < left.size(); ++i) {
            bytes.append(reinterpret_cast<const char*>(&left[i]), sizeof(float));
            bytes.append(reinterpret_cast<const char*>(&right[i]), sizeof(float));
        }
        return bytes;
    }();
    // 32768 steps to full scale, rounded down, as libsndfile always wrote them; past it clips, and a
    // NaN is silence.
    const QByteArray pcm16 = QByteArray::fromHex("0040 00c0 ff7f 0020 0080 0000 0000 ffff");
    const QByteArray floatFormat = QByteArray::fromHex("666d7420 12000000 0300 0200 80bb0000 00dc0500 0800 2000 "
                                                       "0000 66616374 04000000 04000000");
    const QByteArray pcmFormat =
        QByteArray::fromHex("666d7420 10000000 0100 0200 80bb0000 00ee0200 0400 1000");
    const QByteArray floatWav = "RIFF" + QByteArray::fromHex("52000000") + "WAVE" + floatFormat + "data" +
                                QByteArray::fromHex("20000000") + floats;
    const QByteArray pcmWav = "RIFF" + QByteArray::fromHex("34000000") + "WAVE" + pcmFormat + "data" +
                              QByteArray::fromHex("10000000") + pcm16;
    const QByteArray floatRf64 =
        "RF64" + QByteArray::fromHex("ffffffff") + "WAVE" + "ds64" +
        QByteArray::fromHex("1c000000 7600000000000000 2000000000000000 0400000000000000 00000000") +
        floatFormat + "data" + QByteArray::fromHex("ffffffff") + floats;
    const QByteArray pcmRf64 =
        "RF64" + QByteArray::fromHex("ffffffff") + "WAVE" + "ds64" +
        QByteArray::fromHex("1c000000 5800000000000000 1000000000000000 0400000000000000 00000000") +
        pcmFormat + "data" + QByteArray::fromHex("ffffffff") + pcm16;
    constexpr std::int64_t rf64Frames = std::int64_t{1} << 31;
    // RF64 from 1024 frames short of 4 GiB of samples: 8 bytes a frame in float, 4 in 16-bit.
    constexpr std::int64_t floatFramesIn4GiB = std::int64_t{1} << 29, pcmFramesIn4GiB = std::int64_t{1} << 30;
    const int floatFile = SF_FORMAT_WAV | SF_FORMAT_FLOAT, pcmFile = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const int floatRf64File = SF_FORMAT_RF64 | SF_FORMAT_FLOAT,
              pcmRf64File = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
    const struct {
        const char* name;
        SampleFormat format;
        std::int64_t declaredFrames;
        QByteArray bytes;
        int sndfileFormat;
    } cases[] = {
        {"float", SampleFormat::float32, 3, floatWav, floatFile},
        {"pcm16", SampleFormat::pcm16, 3, pcmWav, pcmFile},
        {"float RF64", SampleFormat::float32, rf64Frames, floatRf64, floatRf64File},
        {"pcm16 RF64", SampleFormat::pcm16, rf64Frames, pcmRf64, pcmRf64File},
        {"float, 1025 frames short of 4 GiB", SampleFormat::float32, floatFramesIn4GiB - 1025, floatWav,
         floatFile},
        {"float RF64, 1024 frames short of 4 GiB", SampleFormat::float32, floatFramesIn4GiB - 1024, floatRf64,
         floatRf64File},
        {"pcm16, 1025 frames short of 4 GiB", SampleFormat::pcm16, pcmFramesIn4GiB - 1025, pcmWav, pcmFile},
        {"pcm16 RF64, 1024 frames short of 4 GiB", SampleFormat::pcm16, pcmFramesIn4GiB - 1024, pcmRf64,
         pcmRf64File},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".wav");
        WavWriter writer(nativePath(path), 48000, c.format, c.declaredFrames);
        writer.write(left.data(), right.data(), static_cast<std::uint32_t>(left.size()));
        writer.commit();
        EXPECT_EQ(contentOf(path).toHex(' '), c.bytes.toHex(' '));

        const std::optional<test::StereoAudio> read = test::readAudioFile(path);
        ASSERT_TRUE(read.has_value()) << "libsndfile reads it";
        EXPECT_EQ(read->format, c.sndfileFormat);
        EXPECT_EQ(read->sampleRate, 48000);
        ASSERT_EQ(read->left.size(), 4u);
        EXPECT_EQ(read->left[0], 0.5f);
        EXPECT_EQ(read->right[1], 0.25f);
    }
}

// A temporary whose writer died without cleaning up (SIGKILL, a crash) is removed by the next
// ReplacingFile in its folder; one still held by its writer is not, and neither is anything that is
// not a temporary of ours by name, type and owner.
TEST(ReplacingFile, RemovesTheTemporariesOfDeadWritersAlone) {
    QTemporaryDir dir;
    const auto make = [&](const QString& name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write("x");
    };
    const auto entries = [&] {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                          QDir::Name);
    };
    const QStringList others{".q27-abcdef",        ".q27-render-abc12",  ".q27-render-abc1234",
                             ".q27-render-abc_12", "q27-render-abc123",  ".q27-render-folder",
                             ".q27-render-linkto", "target"};
    for (const QString& name : others)
        if (name != ".q27-render-folder" && name != ".q27-render-linkto") make(name);
    ASSERT_TRUE(QDir(dir.path()).mkdir(".q27-render-folder"));
    ASSERT_TRUE(QFile::link(dir.filePath("target"), dir.filePath(".q27-render-linkto")));
    make(".q27-render-dead01");
    make(".q27-render-dead02");
    ::chmod(QFile::encodeName(dir.filePath(".q27-render-dead02")).constData(), 0200); // opened to write only
    make(".q27-render-live01");
    const int live = ::open(QFile::encodeName(dir.filePath(".q27-render-live01")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0); // as its writer holds it

    QStringList expected = others;
    expected << ".q27-render-live01";
    expected.sort();
    {
        const ReplacingFile file(nativePath(dir.filePath("out.wav")));
        QStringList during = entries();
        during.removeIf([&](const QString& name) { return expected.contains(name); });
        ASSERT_EQ(during.size(), 1) << during.join(' ').toStdString();
        EXPECT_TRUE(during[0].startsWith(".q27-render-")) << "its own, beside the target";
    }
    EXPECT_EQ(entries(), expected);

    ::close(live); // the writer ends
    { const ReplacingFile file(nativePath(dir.filePath("out.wav"))); }
    expected.removeOne(".q27-render-live01");
    EXPECT_EQ(entries(), expected);
}

} // namespace
} // namespace q27::host
