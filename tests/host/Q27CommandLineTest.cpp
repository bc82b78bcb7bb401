// The program's arguments and exit codes, run as a user runs it.
#include "host/CommandLine.h"
#include "platform/Paths.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/AudioFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <optional>
#include <variant>
#include <vector>

#include <sys/stat.h>

namespace q27::test {
namespace {

// The help text is searched for one usage line, while the version output is compared whole, line
// end included, with the Q27_VERSION the test was built with.
TEST(Q27CommandLine, HelpAndVersionSucceedOnStdout) {
    const ProgramRun help = runQ27({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("q27 render OUT.wav"));
    EXPECT_TRUE(help.err.isEmpty());

    const ProgramRun version = runQ27({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QStringLiteral("q27 %1\n").arg(Q27_VERSION));
}

struct UsageCase {
    QStringList arguments;
    QString naming; // what the one line must name
};

TEST(Q27CommandLine, UsageErrorsExitTwoNamingTheArgument) {
    // Many numeric cases sit just outside a limit, such as 7999 and 192001 for --rate or 0 and
    // 4097 for --block. The quotes in the expected text require the message to repeat the value as
    // it was typed.
    const std::vector<UsageCase> cases{
        {{"--frobnicate"}, "--frobnicate"},
        {{"play"}, "play"},
        {{"--headless", "extra"}, "extra"},
        {{"--headless", "--version"}, "--version"},
        {{"--tempo"}, "--tempo needs a value"},
        {{"--tempo", "0"}, "--tempo: '0'"},
        {{"--headless", "--tempo", "fast"}, "--tempo: 'fast'"},
        {{"--tempo=1001", "--headless"}, "--tempo: '1001'"},
        {{"render"}, "output file"},
        {{"render", "a.wav", "b.wav"}, "b.wav"},
        {{"render", "a.wav", "--loud"}, "--loud"},
        {{"render", "a.wav", "--rate"}, "--rate needs a value"},
        {{"render", "a.wav", "--rate", "7999"}, "--rate: '7999'"},
        {{"render", "a.wav", "--rate", "192001"}, "--rate: '192001'"},
        {{"render", "a.wav", "--rate", "48k"}, "--rate: '48k'"},
        {{"render", "a.wav", "--block", "0"}, "--block: '0'"},
        {{"render", "a.wav", "--block", "4097"}, "--block: '4097'"},
        {{"render", "a.wav", "--seconds", "0"}, "--seconds: '0'"},
        {{"render", "a.wav", "--seconds", "3601"}, "--seconds: '3601'"},
        {{"render", "a.wav", "--seconds", "nan"}, "--seconds: 'nan'"},
        {{"render", "a.wav", "--tempo", "-5"}, "--tempo: '-5'"},
        {{"render", "a.wav", "--tempo", "inf"}, "--tempo: 'inf'"},
        {{"render", "a.wav", "--preset", "8"}, "--preset: '8'"},
        {{"render", "a.wav", "--preset", "-1"}, "--preset: '-1'"},
        {{"render", "a.wav", "--format", "mp3"}, "--format: 'mp3'"},
        {{"render", "a.wav", "--preset", "1", "--kit-folder", "."}, "--preset and --kit-folder"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ProgramRun run = runQ27(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        expectOneLine(run, c.naming);
        // The child inherits the test's working directory, so a refused command that had begun to
        // render would leave a.wav here. One left there by anything else fails the test too.
        EXPECT_FALSE(QFile::exists("a.wav"));
    }
}

// Calls the parser in this process, so no program starts and no JACK server matters. The cases
// cover both spellings of a value, "--tempo 108" and "--tempo=92.5", and the options in either
// order.
TEST(Q27CommandLine, LiveModesTakeTheHostsTempo) {
    struct Case {
        // Laid out like argv, with the program's name first. No null pointer follows the last
        // argument, so the parser has to go by the count.
        std::vector<const char*> arguments;
        host::Command::Mode mode;
        std::optional<double> tempo;
    };
    const std::vector<Case> cases{
        {{"q27"}, host::Command::Mode::live, std::nullopt},
        {{"q27", "--tempo", "108"}, host::Command::Mode::live, 108},
        {{"q27", "--headless", "--tempo=92.5"}, host::Command::Mode::headless, 92.5},
        {{"q27", "--tempo", "140", "--headless"}, host::Command::Mode::headless, 140},
    };
    for (const Case& c : cases) {
        const auto parsed = host::parseCommandLine(int(c.arguments.size()), c.arguments.data());
        // get_if gives null when the parser returned something other than a command; the assertion
        // below stops the test before that pointer is used.
        const auto* command = std::get_if<host::Command>(&parsed);
        ASSERT_NE(command, nullptr) << c.arguments.back();
        EXPECT_EQ(command->mode, c.mode) << c.arguments.back();
        EXPECT_EQ(command->live.tempo, c.tempo) << c.arguments.back();
    }
}

// All inputs lie in one temporary folder, which is listed at the end. QDir::Files leaves out
// folders and the fifo, so just the two ordinary .mid files are expected there.
TEST(Q27CommandLine, FailuresExitOneWithOneClearLine) {
    QTemporaryDir dir;
    const QString notMidi = dir.filePath("notes.mid");
    QFile file(notMidi);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a MIDI file");
    file.close();
    QDir(dir.path()).mkdir("empty-kit");
    const QString fifo = dir.filePath("fifo.mid");
    // Nothing opens the other end, so a plain blocking open in the program would hang until
    // runQ27's time limit.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString endless = dir.filePath("endless.mid");
    // At one tick a quarter note and half a second a quarter, 268435455 ticks last about 134
    // million seconds, a little over four years.
    ASSERT_TRUE(MidiFileBuilder(1).noteOn(0x0FFFFFFF, 36).write(endless)); // years at 120 BPM
    const QString out = dir.filePath("out.wav");

    struct FailureCase {
        QStringList arguments;
        QString naming;
    };
    const std::vector<FailureCase> cases{
        {{"render", out, "--midi", dir.filePath("missing.mid")}, "missing.mid"},
        {{"render", out, "--midi", notMidi}, "not a Standard MIDI File"},
        {{"render", out, "--midi", dir.path()}, "not a regular file"},
        {{"render", out, "--midi", "/dev/zero"}, "not a regular file"},
        {{"render", out, "--midi", fifo}, "not a regular file"}, // and no wait for a writer
        {{"render", out, "--midi", endless}, "longer than an hour"},
        {{"render", dir.filePath("no/such/folder/out.wav")}, "cannot write"},
        {{"render", dir.path()}, "cannot write"},
        {{"render", out, "--kit-folder", dir.filePath("nowhere")}, "does not exist"},
        {{"render", out, "--kit-folder", notMidi}, "is not a folder"},
        {{"render", out, "--kit-folder", dir.filePath("empty-kit")}, "no WAV, AIFF or CAF file"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ProgramRun run = runQ27(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        expectOneLine(run, c.naming);
        // The cases share one output path, so a file left by one of them would also fail those
        // after it.
        EXPECT_FALSE(QFile::exists(out));
    }
    // Nothing is left beside the target either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"endless.mid", "notes.mid"}));
}

// A kit that could not be loaded was once reported as "no kit was loaded within 30 s", after 30 s,
// whatever the cause: now at once, with the file and the reason. The companion app's kit whose every
// file failed once gave a render of stock kit 1, which the instrument puts in its place; it fails too.
TEST(Q27CommandLine, AKitThatFailsToLoadSaysWhatFailed) {
    QTemporaryDir dir;
    const QString out = dir.filePath("out.wav");
    const QString slow = dir.filePath("slow");
    QDir().mkpath(slow);
    // A well-formed file whose rate of 1 Hz is what the loader refuses, so the reason reported
    // must be the rate.
    ASSERT_TRUE(writeAudioFile(slow + "/1 hum.wav", {std::vector<float>(100, 0.5f)}, 1));
    const QString huge = dir.filePath("huge");
    QDir().mkpath(huge);
    QFile sparse(huge + "/1 long.wav");
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    // 2 << 30 is 2147483648; the extra byte puts the file just past the size named in the expected
    // message.
    ASSERT_TRUE(sparse.resize((std::int64_t{2} << 30) + 1)); // sparse: no disk taken
    sparse.close();
    const QString groups = dir.filePath("groups");
    const QString samples = groups + "/" + paths::appGroupId() + "/AUKit/samples/";
    // Also creates the AUKit folder above samples, which writeCompanionKit needs: opening a file
    // for writing does not create its folder.
    QDir().mkpath(samples);
    ASSERT_TRUE(QFile::copy(slow + "/1 hum.wav", samples + "hum.wav"));
    Q27AUShared::Pad pad;
    pad.pad = 12;
    pad.file = "hum.wav";
    pad.name = "HUM";
    // An ASSERT inside the helper returns only from the helper; this wrapper makes its failure end
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(
        writeCompanionKit(groups + "/" + paths::appGroupId() + "/AUKit", {"HUMS", 1, {pad}}));
    QProcessEnvironment companion;
    // Only the last case gets this environment. It names no --kit-folder, so the kit comes from
    // the companion app's folder.
    companion.insert("Q27_APP_GROUPS_DIR", groups);

    struct Case {
        QStringList arguments;
        QProcessEnvironment environment;
        QString says;
    };
    // Folder kits are named by their folder in capitals, slow becoming "SLOW", while the
    // companion's name comes from its kit.json. Each message must also hold the full path of the
    // audio file.
    const Case cases[] = {
        {{"render", out, "--kit-folder", slow},
         {},
         "no audio file of the kit \"SLOW\" could be read: " + slow +
             "/1 hum.wav: a sample rate of 1 Hz is outside 1 kHz to 768 kHz"},
        {{"render", out, "--kit-folder", huge},
         {},
         "no audio file of the kit \"HUGE\" could be read: " + huge +
             "/1 long.wav: larger than 2147483648 bytes"},
        {{"render", out},
         companion,
         "no audio file of the companion app's kit \"HUMS\" could be read: " + samples +
             "hum.wav: a sample rate of 1 Hz is outside 1 kHz to 768 kHz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ProgramRun run = runQ27(c.arguments, c.environment);
        // A run stopped at the time limit counts as crashed too, so this tells a hang from an
        // orderly failure.
        EXPECT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 1);
        // The loader's own "kit" lines come first; the program's one line says what failed.
        const QStringList lines = run.err.trimmed().split('\n');
        // expectOneLine would not do here, since it allows a single line in all. Without the
        // trimming above, the final line end would make last() an empty string.
        EXPECT_TRUE(lines.last().startsWith("q27: ")) << run.err.toStdString();
        EXPECT_TRUE(lines.last().contains(c.says)) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST(Q27CommandLine, AFailedRenderKeepsTheFileThatWasThere) {
    QTemporaryDir dir;
    const QString out = dir.filePath("take.wav");
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's earlier take");
    // Closing puts the text on disk before the program runs, and lets the same QFile be opened
    // again for reading.
    file.close();

    const ProgramRun run = runQ27({"render", out, "--kit-folder", dir.filePath("nowhere")});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "the user's earlier take");
    // The listing would also reveal a partial or temporary file left beside the take.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"take.wav"});
}

TEST(Q27CommandLine, HeadlessWithoutAJackServerExitsOne) {
    // Thirty seconds instead of the default 120: the program is expected to give up, not to wait
    // for a server to appear.
    const ProgramRun run = runQ27({"--headless"}, withoutJackServer(), 30);
    EXPECT_EQ(run.exitCode, 1);
    expectOneLine(run, "no JACK server is running");
}

// Ended by any of the signals a terminal or a session manager sends.
TEST(Q27CommandLine, WithoutAJackServerTheInstrumentRunsOnASilentClockUntilASignal) {
    // Each signal gets a fresh process, since the one before has ended.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        QProcess q27;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // setProcessEnvironment replaces the inherited environment, so the single variable is laid
        // over a full copy of it.
        environment.insert(withoutJackServer());
        q27.setProcessEnvironment(environment);
        // waitForReadyRead watches the current read channel, which is standard output by default,
        // while the awaited text arrives on standard error.
        q27.setReadChannel(QProcess::StandardError);
        q27.start(QStringLiteral(Q27_BINARY), {"--tempo", "108"});
        QByteArray err;
        // Output may come in pieces, so it is gathered until the phrase is complete. The loop also
        // ends when the program exits or stays quiet for 30 s; the checks that follow then tell
        // what happened.
        while (!err.contains("silent clock") && q27.waitForReadyRead(30000))
            err += q27.readAllStandardError();
        EXPECT_TRUE(err.startsWith("q27: no JACK server is running")) << err.toStdString();
        // Guards the kill below, as a finished process would give it the id 0.
        ASSERT_EQ(q27.state(), QProcess::Running);

        ::kill(pid_t(q27.processId()), signal);
        // If this fails the test returns, and QProcess's destructor kills the program, so none is
        // left running.
        ASSERT_TRUE(q27.waitForFinished(60000));
        EXPECT_EQ(q27.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(q27.exitCode(), 0);
    }
}

} // namespace
} // namespace q27::test
