// Which shared objects the program starts on: render, --headless and --version never load Qt Gui,
// Widgets or X; the window's shared object comes only for a window, JACK only for a client and Rubber
// Band only for a pad with pitch or speed, and each layer exists once.
#include "Q27AU/engine/Q27AUShared.h"
#include "platform/Paths.h"
#include "tests/host/HostTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <vector>

namespace q27::test {
namespace {

const QString kProgramFolder = QFileInfo(QStringLiteral(Q27_BINARY)).absolutePath();
const QString kFaceFile = QStringLiteral(Q27_FACE_FILE);

// The objects the dynamic linker loaded (at start or by dlopen), from its LD_DEBUG=files report.
QStringList loadedObjects(const QString& linkerReport) {
    static const QRegularExpression loaded(QStringLiteral(R"(file=(\S+) \[0\];\s+(needed|dynamically loaded) by)"));
    QStringList names;
    for (auto match = loaded.globalMatch(linkerReport); match.hasNext();)
        names.append(QFileInfo(match.next().captured(1)).fileName());
    return names;
}

// A file that is text, not a shared object, at `path`.
QString writeNotAnObject(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("not a shared object, only text that is longer than an ELF header\n").repeated(4));
    return path;
}

// An environment in which the dynamic linker finds `file` under `soname` before the system's library.
QProcessEnvironment libraryReplaced(const QTemporaryDir& dir, const QString& soname, const QString& file) {
    const QString folder = dir.filePath("replaced-" + soname);
    EXPECT_TRUE(QDir().mkpath(folder));
    QFile::remove(folder + "/" + soname);
    EXPECT_TRUE(QFile::copy(file, folder + "/" + soname));
    QProcessEnvironment environment;
    environment.insert("LD_LIBRARY_PATH", folder);
    return environment;
}

QProcessEnvironment linkerReporting() {
    QProcessEnvironment environment;
    environment.insert("LD_DEBUG", "files");
    return environment;
}

TEST(Q27Libraries, RenderHeadlessAndVersionLoadNothingOfTheWindow) {
    QTemporaryDir dir;
    QProcessEnvironment withoutServer = linkerReporting();
    withoutServer.insert(withoutJackServer());
    struct StartCase {
        QStringList arguments;
        QProcessEnvironment environment;
        int exitCode;
        bool opensJack;
    };
    const std::vector<StartCase> cases{
        {{"--version"}, linkerReporting(), 0, false},
        // Stock kit 1 has no pitch or speed: nothing is stretched.
        {{"render", dir.filePath("out.wav"), "--seconds", "0.5"}, linkerReporting(), 0, false},
        {{"--headless"}, withoutServer, 1, true}, // it has started on all it uses when it finds no server
    };
    static const QRegularExpression window(QStringLiteral("Qt6Gui|Qt6Widgets|Qt6OpenGL|libX11|libxcb|libEGL|libGL"
                                                          "|fontconfig|freetype|harfbuzz|q27-face"));
    static const QRegularExpression jack(QStringLiteral("^libjack\\.|^libdb"));
    static const QRegularExpression rubberBand(QStringLiteral("^librubberband\\."));
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ProgramRun run = runQ27(c.arguments, c.environment);
        EXPECT_EQ(run.exitCode, c.exitCode);
        const QStringList objects = loadedObjects(run.err);
        EXPECT_TRUE(objects.contains("libQt6Core.so.6")) << run.err.toStdString(); // the report was read
        EXPECT_TRUE(objects.filter(window).isEmpty()) << objects.filter(window).join(' ').toStdString();
        EXPECT_TRUE(objects.filter(rubberBand).isEmpty()) << objects.join(' ').toStdString();
        if (c.opensJack)
            EXPECT_TRUE(objects.contains("libjack.so.0")) << objects.join(' ').toStdString();
        else
            EXPECT_TRUE(objects.filter(jack).isEmpty()) << objects.filter(jack).join(' ').toStdString();
    }
}

// A strong definition of ours in both would be two copies of one thing: two loggers, two dispatch
// queues, two sets of user defaults.
TEST(Q27Libraries, TheProgramAndTheWindowLinkTheLayersBelowOnce) {
    const auto ourDefinitions = [](const QStringList& arguments) {
        QProcess nm;
        nm.start("nm", arguments);
        EXPECT_TRUE(nm.waitForFinished(60000));
        QSet<QString> names;
        for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 3 && QByteArray("TDBR").contains(fields[1]) && fields[2].contains("3q27"))
                names.insert(QString::fromLatin1(fields[2]));
        }
        return names;
    };
    const QSet<QString> core = ourDefinitions({"-D", "--defined-only", kProgramFolder + "/libq27core.so"});
    ASSERT_GT(core.size(), 100);
    for (const QString& object : {QStringLiteral(Q27_BINARY), kProgramFolder + "/" + kFaceFile}) {
        SCOPED_TRACE(object.toStdString());
        const QSet<QString> twice = ourDefinitions({"--defined-only", object}) & core;
        EXPECT_TRUE(twice.isEmpty()) << QStringList(twice.begin(), twice.end()).join('\n').toStdString();
    }
}

// The window's shared object missing, not a shared object, or without the entry: the window says so
// in one line and exits 1; render from the same folder is unaffected.
TEST(Q27Libraries, AMissingOrBrokenWindowLibraryIsOneLineAndExitOne) {
    QTemporaryDir dir;
    const QString program = dir.filePath("q27");
    ASSERT_TRUE(QFile::copy(QStringLiteral(Q27_BINARY), program));
    // The program finds its core library beside it, as in the build tree.
    const QString core = QStringLiteral(Q27_CORE_LIBRARY);
    ASSERT_TRUE(QFile::copy(core, dir.filePath(QFileInfo(core).fileName())));
    const QString face = dir.filePath(kFaceFile);
    struct BrokenCase {
        const char* name;
        QString file; // copied to the face's place; none for a missing face
        QString naming;
    };
    const QString text = writeNotAnObject(dir.filePath("text"));
    const std::vector<BrokenCase> cases{
        {"missing", {}, "No such file"},
        {"not a shared object", text, "invalid ELF header"},
        {"no entry", QStringLiteral(Q27_NOT_A_FACE), "undefined symbol: q27_window_face"},
    };
    QProcessEnvironment environment;
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("Q27_RESOURCES_DIR", QStringLiteral(Q27_BUILD_RESOURCES));
    environment.insert(withoutJackServer());
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(face);
        if (!c.file.isEmpty()) {
            ASSERT_TRUE(QFile::copy(c.file, face));
        }
        const ProgramRun window = runProgram(program, {}, environment, 60);
        EXPECT_EQ(window.exitCode, 1);
        EXPECT_FALSE(window.crashed);
        expectOneLine(window, "the window's library could not be loaded");
        expectOneLine(window, c.naming);

        const QString out = dir.filePath("out.wav");
        const ProgramRun render = runProgram(program, {"render", out, "--seconds", "0.5"}, environment, 120);
        EXPECT_EQ(render.exitCode, 0) << render.err.toStdString();
        EXPECT_TRUE(QFile::remove(out));
    }
}

// The libraries loaded on first use, in place but broken: a text file, or a shared object without the
// functions. What the program does without them still works, and it says why in one line.
struct BrokenLibraryCase {
    const char* name;
    QString file;
    QString naming;
};

// --headless ends with the reason; the window runs on the silent clock, as without a server.
TEST(Q27Libraries, ABrokenJackLibraryIsOneLineAndTheWindowRunsOnTheSilentClock) {
    QTemporaryDir dir;
    const std::vector<BrokenLibraryCase> cases{
        {"not a shared object", writeNotAnObject(dir.filePath("text")), "invalid ELF header"},
        {"no functions", QStringLiteral(Q27_NOT_A_FACE), "undefined symbol: jack_client_open"},
    };
    for (const BrokenLibraryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QProcessEnvironment broken = libraryReplaced(dir, "libjack.so.0", c.file);
        const ProgramRun headless = runQ27({"--headless"}, broken, 60);
        EXPECT_EQ(headless.exitCode, 1);
        EXPECT_FALSE(headless.crashed);
        expectOneLine(headless, "JACK cannot be loaded: ");
        expectOneLine(headless, c.naming);

        QProcess window;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(broken);
        window.setProcessEnvironment(environment);
        window.setReadChannel(QProcess::StandardError);
        window.start(QStringLiteral(Q27_BINARY), {});
        QByteArray err;
        while (!err.contains("silent clock") && window.waitForReadyRead(60000))
            err += window.readAllStandardError();
        EXPECT_TRUE(err.startsWith("q27: JACK cannot be loaded: ")) << err.toStdString();
        EXPECT_TRUE(err.contains(c.naming.toUtf8())) << err.toStdString();
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        ASSERT_EQ(window.state(), QProcess::Running);
        ::kill(pid_t(window.processId()), SIGTERM);
        ASSERT_TRUE(window.waitForFinished(60000));
        EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(window.exitCode(), 0);
    }
}

// A pad with pitch is baked through Rubber Band: without it that pad stays empty and the log says why;
// the other pads play. With the library the same pad plays, loaded as the bake needs it.
TEST(Q27Libraries, WithoutRubberBandAPadWithPitchStaysSilentAndTheLogSaysWhy) {
    constexpr int kRate = 48000;
    constexpr std::size_t kSecond = kRate;       // frames
    constexpr std::int64_t kSecondTicks = kRate; // at 120 BPM, with kRate / 2 ticks to the quarter
    QTemporaryDir dir;
    const QString groups = dir.filePath("groups");
    const QString kitDir = groups + "/" + paths::appGroupId() + "/AUKit";
    ASSERT_TRUE(QDir().mkpath(kitDir + "/samples"));
    ASSERT_TRUE(writeAudioFile(kitDir + "/samples/tone.wav", {sineWave(1000, kRate, kSecond)}, kRate));
    Q27AUShared::Pad pitched; // note 36
    pitched.pad = 12;
    pitched.file = "tone.wav";
    pitched.pitch = 12;
    Q27AUShared::Pad plain = pitched; // note 37
    plain.pad = 13;
    plain.pitch = 0;
    Q27AUShared::Kit kit;
    kit.name = "PITCH";
    kit.revision = 1;
    kit.pads = {pitched, plain};
    ASSERT_NO_FATAL_FAILURE(writeCompanionKit(kitDir, kit));
    const QString midi = dir.filePath("notes.mid");
    ASSERT_TRUE(MidiFileBuilder(kRate / 2)
                    .noteOn(0, 36)
                    .noteOn(2 * kSecondTicks, 37)
                    .end(3 * kSecondTicks)
                    .write(midi));

    const std::vector<BrokenLibraryCase> cases{
        {"the library", {}, {}},
        {"not a shared object", writeNotAnObject(dir.filePath("text")), "invalid ELF header"},
        {"no functions", QStringLiteral(Q27_NOT_A_FACE), "undefined symbol: rubberband_new"},
    };
    for (const BrokenLibraryCase& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment =
            c.file.isEmpty() ? linkerReporting() : libraryReplaced(dir, "librubberband.so.2", c.file);
        environment.insert("Q27_APP_GROUPS_DIR", groups);
        const QString out = dir.filePath("out.wav");
        const ProgramRun run = runQ27({"render", out, "--midi", midi, "--seconds", "3"}, environment);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_FALSE(run.crashed);
        const std::optional<StereoAudio> audio = readAudioFile(out);
        ASSERT_TRUE(audio.has_value());
        const float pitchedPeak = peak(audio->left, 0, kSecond);
        EXPECT_GT(peak(audio->left, 2 * kSecond, 3 * kSecond), 0.1f);
        if (c.file.isEmpty()) {
            EXPECT_GT(pitchedPeak, 0.1f);
            EXPECT_TRUE(loadedObjects(run.err).contains("librubberband.so.2")) << run.err.toStdString();
        } else {
            EXPECT_LT(pitchedPeak, 1e-6f);
            EXPECT_TRUE(run.err.contains("pitch and speed cannot be applied: ")) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(c.naming)) << run.err.toStdString();
        }
    }
}

} // namespace
} // namespace q27::test
