// The face's instantiation as hosts of every kind ask for it, each in a process of its own (the Qt
// application it makes lives as long as the process): a host without a display, or whose Qt
// application cannot show widgets, or that withholds the plug-in instance, or that neither calls idle
// nor runs a Qt application, gets no face and goes on; a host that gives a parent window gets the face
// inside it, asking for its preferred size and publishing its minimum size, twice over, sizes it
// through its resize interface, and closes both; a host whose window leaves less of the screen gets a
// face that asks for less; a Qt host that never calls idle gets a face its own
// loop paints, whose sheet opens transient for the host's window without a Qt warning.
#include "Q27AU/device/Q27AUViewController.h"
#include "tests/support/DeskPoints.h"
#include "tests/support/JackServer.h"
#include "tests/support/VirtualDisplay.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace q27::test {
namespace {

struct ProbeRun {
    bool ended = false;
    int exitCode = -1;
    QString out, err;
};

ProbeRun probe(const QString& which, const std::optional<QString>& display, const QString& data,
               const QStringList& more = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    if (display) environment.insert("DISPLAY", *display);
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    environment.insert("XDG_DATA_HOME", data + "/data");
    environment.insert("XDG_CONFIG_HOME", data + "/config");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(Q27_FACE_PROBE),
                  QStringList{QStringLiteral(Q27_LV2_BUNDLE "q27.so"), QStringLiteral(Q27_LV2_URI), which} +
                      more);
    ProbeRun run;
    run.ended = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit;
    if (!run.ended) process.kill();
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

class FaceInstantiation : public testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
        const QString noDisplay = screen.start({1280, 1200});
        ASSERT_TRUE(noDisplay.isEmpty()) << noDisplay.toStdString();
        ASSERT_TRUE(data.isValid());
    }

    VirtualDisplay screen;
    QTemporaryDir data;
};

TEST_F(FaceInstantiation, HostsThatCannotShowItGetNoFace) {
    // A display number nothing serves: far above those the tests' own displays take.
    int dead = 9999;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(dead)))
        ++dead;
    const struct {
        const char* host;
        const char* which;
        std::optional<QString> display;
        bool saysWhy; // in one log line: nothing would run the face's events
    } cases[] = {
        {"no display", "plain", std::nullopt, false},
        {"a display nothing serves", "plain", QStringLiteral(":%1").arg(dead), false},
        {"a QCoreApplication", "core", screen.name(), false},
        {"a QGuiApplication", "gui", screen.name(), false},
        {"no instance access", "no-instance-access", screen.name(), false},
        {"no idle calls and no Qt application", "no-idle", screen.name(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const ProbeRun run = probe(QString::fromLatin1(c.which), c.display, data.path());
        ASSERT_TRUE(run.ended) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(run.out, "ui: none\ndone\n") << run.err.toStdString();
        EXPECT_EQ(run.err.count("LV2 face not shown: the host offers no idle calls"), c.saysWhy ? 1 : 0)
            << run.err.toStdString();
    }
}

TEST_F(FaceInstantiation, AParentWindowHoldsEachFaceWhichAHostMaySizeDownToItsMinimum) {
    const QSize minimum = Q27AUViewController::minimumContentSize;
    const QSize preferred = Q27AUViewController::preferredContentSize;
    ASSERT_LE(minimum.height(), 800); // so that the face fits a screen of 1,024 x 768 with a host around it
    ASSERT_LT(minimum.width(), preferred.width());

    const ProbeRun run = probe("parent", screen.name(), data.path());
    ASSERT_TRUE(run.ended) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto size = [](QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); };
    const QString face = QStringLiteral("ui: made\ninside the parent: yes\nasked for: %1\nminimum: %2\n")
                             .arg(size(preferred), size(minimum));
    // Asked for more, less than the minimum, and a size between: the first face's window takes each,
    // the minimum for less.
    const QString sized = QStringLiteral("resized to 700x900: 700x900 (0)\n"
                                         "resized to 200x200: %1 (0)\n"
                                         "resized to 560x700: 560x700 (0)\n")
                              .arg(size(minimum));
    EXPECT_EQ(run.out, face + face + sized + "done\n") << run.err.toStdString();
}

// In a host's window that a window manager has framed, below the host's bars: of the screen's 1,200
// lines the title bar takes 30, the bars 200 and the bottom border 2, which leaves 968, so the face asks
// for 968 x 560 / 1018 = 532.5 by 968 and opens at that size.
TEST_F(FaceInstantiation, InAFramedHostWindowItFitsTheScreenBelowTheHostsBars) {
    const ProbeRun run = probe("framed-host", screen.name(), data.path());
    ASSERT_TRUE(run.ended) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "ui: made\nasked for: 532x968\nwindow: 532x968\ndone\n") << run.err.toStdString();
}

TEST_F(FaceInstantiation, AQtHostPaintsItWithoutIdleCallsAndItsSheetsAreTopLevelWindows) {
    // The PATTERNS button, where the face lays it out at the size it asks the host for.
    const QPoint patterns = patternsPoint(Q27AUViewController::preferredContentSize);
    const ProbeRun run = probe("qt-host", screen.name(), data.path(),
                               {QStringLiteral("%1,%2").arg(patterns.x()).arg(patterns.y())});
    ASSERT_TRUE(run.ended) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Qt's warnings are said before "done".
    EXPECT_EQ(run.out, "ui: made\nshows what it draws: yes\nopened: PATTERNS\nover the face: yes\n"
                       "transient for the host's window: yes\ndone\n")
        << run.err.toStdString();
}

TEST_F(FaceInstantiation, WithoutAParentTheFaceHasAWindowOfItsOwn) {
    const ProbeRun run = probe("plain", screen.name(), data.path());
    ASSERT_TRUE(run.ended) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "ui: made\ndone\n") << run.err.toStdString();
}

} // namespace
} // namespace q27::test
