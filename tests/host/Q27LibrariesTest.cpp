// Which shared objects the program starts on: render, --headless and --version never load Qt Gui,
// Widgets or X; the window's shared object comes only for a window, and each layer exists once.
#include "tests/host/HostTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    };
    const std::vector<StartCase> cases{
        {{"--version"}, linkerReporting(), 0},
        {{"render", dir.filePath("out.wav"), "--seconds", "0.5"}, linkerReporting(), 0},
        {{"--headless"}, withoutServer, 1}, // it has started on all it uses when it finds no server
    };
    static const QRegularExpression window(QStringLiteral("Qt6Gui|Qt6Widgets|Qt6OpenGL|libX11|libxcb|libEGL|libGL"
                                                          "|fontconfig|freetype|harfbuzz|q27-face"));
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ProgramRun run = runQ27(c.arguments, c.environment);
        EXPECT_EQ(run.exitCode, c.exitCode);
        const QStringList objects = loadedObjects(run.err);
        EXPECT_TRUE(objects.contains("libQt6Core.so.6")) << run.err.toStdString(); // the report was read
        EXPECT_TRUE(objects.filter(window).isEmpty()) << objects.filter(window).join(' ').toStdString();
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
    const QString text = dir.filePath("text");
    QFile textFile(text);
    ASSERT_TRUE(textFile.open(QIODevice::WriteOnly));
    textFile.write(QByteArray("not a shared object, only text that is longer than an ELF header\n").repeated(4));
    textFile.close();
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

} // namespace
} // namespace q27::test
