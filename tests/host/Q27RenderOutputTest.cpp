// `q27 render` never harms other files: not its inputs, not what is not a regular file, not the file
// it replaces (whose permissions carry over), and nothing is left behind when a signal ends it.
#include "tests/host/HostTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace q27::test {
namespace {

// A folder with a short MIDI file and a one-pad kit, from which renders start.
class Q27RenderOutput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(MidiFileBuilder(24000).noteOn(0, 36).end(4800).write(midi));
        QDir().mkpath(kit);
        ASSERT_TRUE(writeAudioFile(kitSample, {std::vector<float>(4800, 0.5f)}, 48000));
    }

    QStringList renderInto(const QString& out) const {
        return {"render", out, "--midi", midi, "--kit-folder", kit};
    }

    static QByteArray contentOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Everything in the folder, hidden files and FIFOs included.
    QStringList entries() const {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Starts a render of an hour into the folder and answers the name of the temporary it writes, once
    // that is there; empty when none came.
    QString startHourLongRender(QProcess& q27, const QString& out) const {
        const QStringList before = entries();
        q27.start(QStringLiteral(Q27_BINARY), renderInto(dir.filePath(out)) << "--seconds"
                                                                            << "3600");
        if (!q27.waitForStarted()) return {};
        // Once the temporary holds bytes, its writer has taken its lock on it (first thing after making it).
        QStringList added;
        waitUntil([&] {
            added = entries();
            added.removeIf([&](const QString& name) { return before.contains(name); });
            return (added.size() == 1 && QFileInfo(dir.filePath(added[0])).size() > 0) ||
                   q27.state() != QProcess::Running;
        });
        return added.size() == 1 ? added[0] : QString();
    }

    QTemporaryDir dir;
    const QString midi = dir.filePath("notes.mid");
    const QString kit = dir.filePath("kit");
    const QString kitSample = kit + "/01 tone.wav";
};

bool isFifo(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

TEST_F(Q27RenderOutput, NeverWritesOverAnInputOrWhatIsNotARegularFile) {
    const QString midiLink = dir.filePath("hard-link.mid");
    ASSERT_EQ(::link(QFile::encodeName(midi).constData(), QFile::encodeName(midiLink).constData()), 0);
    const QString fifo = dir.filePath("fifo.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkToFifo = dir.filePath("fifo-link.wav");
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));
    const QString linkToNull = dir.filePath("null-link.wav");
    ASSERT_TRUE(QFile::link("/dev/null", linkToNull));
    const QByteArray midiBytes = contentOf(midi), sampleBytes = contentOf(kitSample);

    struct Case {
        QString out;
        QString naming;
    };
    const std::vector<Case> cases{
        {midi, "one of the render's inputs"},      {midiLink, "one of the render's inputs"},
        {kitSample, "one of the render's inputs"}, {fifo, "not a regular file"},
        {linkToFifo, "not a regular file"},        {linkToNull, "not a regular file"},
    };
    const QStringList before = entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out.toStdString());
        const ProgramRun run = runQ27(renderInto(c.out));
        EXPECT_EQ(run.exitCode, 1);
        expectOneLine(run, c.naming);
        EXPECT_EQ(entries(), before);
    }
    EXPECT_EQ(contentOf(midi), midiBytes);
    EXPECT_EQ(contentOf(kitSample), sampleBytes);
    EXPECT_TRUE(isFifo(fifo));
    EXPECT_EQ(QFileInfo(linkToFifo).symLinkTarget(), fifo);
    EXPECT_EQ(QFileInfo(linkToNull).symLinkTarget(), "/dev/null");
}

TEST_F(Q27RenderOutput, AReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const QString replaced = dir.filePath("replaced.wav");
    QFile earlier(replaced);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    // The set-user-ID and set-group-ID bits never carry over: the output is no program.
    for (const mode_t mode : {0600, 0640, 0604, 04755, 02750, 06777}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(QFile::encodeName(replaced).constData(), mode), 0);
        const ProgramRun run = runQ27(renderInto(replaced));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(replaced).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode_t(mode & 0777));
        EXPECT_TRUE(readAudioFile(replaced).has_value());
    }

    const QString fresh = dir.filePath("fresh.wav");
    ASSERT_EQ(runQ27(renderInto(fresh)).exitCode, 0);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0666 & ~mask));
}

// An output that is a link to a regular file: the rendered file takes the link's place, and the file
// it pointed to, in another folder, is left as it was.
TEST_F(Q27RenderOutput, ALinkIsReplacedAndWhatItPointedToKept) {
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString target = elsewhere + "/kept.wav";
    QFile earlier(target);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("not a render");
    earlier.close();
    const QString link = dir.filePath("link.wav");
    ASSERT_TRUE(QFile::link(target, link));

    const ProgramRun run = runQ27(renderInto(link));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(readAudioFile(link).has_value());
    EXPECT_EQ(contentOf(target), "not a render");
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"kept.wav"});
}

// File names up to the file system's limit of 255 bytes, new or replaced.
TEST_F(Q27RenderOutput, AnyNameTheFileSystemTakesWorks) {
    for (const int length : {240, 250, 255}) {
        SCOPED_TRACE(length);
        const QString out = dir.filePath(QString(length - 4, 'n') + ".wav");
        for (int run = 0; run < 2; ++run) { // a new file, then replacing it
            const ProgramRun result = runQ27(renderInto(out));
            EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
            EXPECT_TRUE(readAudioFile(out).has_value());
        }
        QFile::remove(out);
    }
}

// Linux names are bytes: a name that is not UTF-8 is still the name of a file.
TEST_F(Q27RenderOutput, PathsThatAreNotUtf8AreTakenAsBytes) {
    // The program runs in the folder so the shell's printf can spell the bytes.
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray midiBytes = folder + "/n\xff.mid", kitBytes = folder + "/kit\xfe";
    ASSERT_EQ(::rename(QFile::encodeName(midi).constData(), midiBytes.constData()), 0);
    ASSERT_EQ(::rename(QFile::encodeName(kit).constData(), kitBytes.constData()), 0);
    const QString readable = dir.filePath("out.wav");
    // Back to names QTemporaryDir can remove, whatever happens below.
    const auto restoreNames = [&] {
        ::rename(midiBytes.constData(), QFile::encodeName(midi).constData());
        ::rename(kitBytes.constData(), QFile::encodeName(kit).constData());
        ::rename((folder + "/out\xfd.wav").constData(), QFile::encodeName(readable).constData());
    };
    const auto restore = qScopeGuard(restoreNames);
    QProcess q27;
    q27.setWorkingDirectory(dir.path());
    q27.start("/bin/sh", {"-c",
                          "exec \"$0\" render \"$(printf 'out\\375.wav')\" --midi \"$(printf 'n\\377.mid')\""
                          " --kit-folder \"$(printf 'kit\\376')\"",
                          QStringLiteral(Q27_BINARY)});
    ASSERT_TRUE(q27.waitForFinished(120000));
    EXPECT_EQ(q27.exitCode(), 0) << q27.readAllStandardError().toStdString();

    ASSERT_EQ(::access((folder + "/out\xfd.wav").constData(), F_OK), 0);
    restoreNames();
    const std::optional<StereoAudio> audio = readAudioFile(readable);
    ASSERT_TRUE(audio.has_value());
    EXPECT_FLOAT_EQ(audio->left.at(100), 0.5f); // the kit's one pad, played by the file's note
}

TEST_F(Q27RenderOutput, ASignalDuringARenderLeavesNothingBehind) {
    const QStringList before = entries();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        QProcess q27;
        limitChild(q27, {{RLIMIT_CORE, 0}}); // SIGQUIT would dump core
        // Signalled once the file it writes exists beside its target.
        ASSERT_FALSE(startHourLongRender(q27, "long.wav").isEmpty()) << q27.readAllStandardError().toStdString();
        ASSERT_EQ(::kill(static_cast<pid_t>(q27.processId()), signal), 0);
        ASSERT_TRUE(q27.waitForFinished(30000));
        EXPECT_EQ(q27.exitStatus(), QProcess::CrashExit); // ended by the signal, as the caller asked
        EXPECT_EQ(entries(), before);
    }
}

// SIGKILL leaves a render's temporary, as nothing runs at it: the next render in the folder removes
// it, but never the temporary of a render that is still running there.
TEST_F(Q27RenderOutput, TheNextRenderRemovesAKilledRendersTemporaryButNoLiveOne) {
    const QStringList before = entries();
    QProcess live;
    const QString liveTemporary = startHourLongRender(live, "live.wav");
    ASSERT_FALSE(liveTemporary.isEmpty()) << live.readAllStandardError().toStdString();
    const auto livePid = static_cast<pid_t>(live.processId());
    ASSERT_EQ(::kill(livePid, SIGSTOP), 0); // alive and holding its temporary, writing no more

    QProcess killed;
    const QString deadTemporary = startHourLongRender(killed, "killed.wav");
    ASSERT_FALSE(deadTemporary.isEmpty()) << killed.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(killed.processId()), SIGKILL), 0);
    ASSERT_TRUE(killed.waitForFinished(30000));
    ASSERT_TRUE(entries().contains(deadTemporary)) << "nothing ran at the kill";
    EXPECT_TRUE(deadTemporary.startsWith(".q27-render-")) << deadTemporary.toStdString();

    const ProgramRun next = runQ27(renderInto(dir.filePath("next.wav")));
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_FALSE(entries().contains(deadTemporary));
    EXPECT_TRUE(entries().contains(liveTemporary));

    // The live render goes on as ever: its own handler removes its temporary when it is ended.
    ASSERT_EQ(::kill(livePid, SIGTERM), 0);
    ASSERT_EQ(::kill(livePid, SIGCONT), 0);
    ASSERT_TRUE(live.waitForFinished(30000));
    QStringList after = before;
    after << "next.wav";
    after.sort();
    EXPECT_EQ(entries(), after);
}

// A file-size limit (ulimit -f) once ended the render by SIGXFSZ and left its temporary file.
TEST_F(Q27RenderOutput, AFileSizeLimitFailsTheWriteAndLeavesNothingBehind) {
    const QStringList before = entries();
    const QString out = dir.filePath("limited.wav");
    const ProgramRun run = runQ27(renderInto(out) << "--seconds"
                                                  << "10",
                                  {}, 120, {{RLIMIT_FSIZE, 100 * 1024}});
    EXPECT_FALSE(run.crashed) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 1);
    expectOneLine(run, "File too large");
    EXPECT_EQ(entries(), before);
}

} // namespace
} // namespace q27::test
