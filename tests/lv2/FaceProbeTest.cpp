// The face's instantiation as hosts of every kind ask for it, each in a process of its own (the Qt
// application it makes lives as long as the process): a host without a display, or whose Qt
// application cannot show widgets, or that withholds the plug-in instance, gets no face and goes on;
// a host that gives a parent window gets the face inside it, asking for its preferred size, twice
// over, and closes both.
#include "Q27AU/device/Q27AUViewController.h"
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

ProbeRun probe(const QString& which, const std::optional<QString>& display, const QString& data) {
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
                  {QStringLiteral(Q27_LV2_BUNDLE "q27.so"), QStringLiteral(Q27_LV2_URI), which});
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
    } cases[] = {
        {"no display", "plain", std::nullopt},
        {"a display nothing serves", "plain", QStringLiteral(":%1").arg(dead)},
        {"a QCoreApplication", "core", screen.name()},
        {"a QGuiApplication", "gui", screen.name()},
        {"no instance access", "no-instance-access", screen.name()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const ProbeRun run = probe(QString::fromLatin1(c.which), c.display, data.path());
        ASSERT_TRUE(run.ended) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(run.out, "ui: none\ndone\n") << run.err.toStdString();
    }
}

TEST_F(FaceInstantiation, AParentWindowHoldsEachFaceAtItsPreferredSize) {
    const ProbeRun run = probe("parent", screen.name(), data.path());
    ASSERT_TRUE(run.ended) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QSize preferred = Q27AUViewController::preferredContentSize;
    const QString face = QStringLiteral("ui: made\ninside the parent: yes\nasked for: %1x%2\n")
                             .arg(preferred.width())
                             .arg(preferred.height());
    EXPECT_EQ(run.out, face + face + "done\n") << run.err.toStdString();
}

TEST_F(FaceInstantiation, WithoutAParentTheFaceHasAWindowOfItsOwn) {
    const ProbeRun run = probe("plain", screen.name(), data.path());
    ASSERT_TRUE(run.ended) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "ui: made\ndone\n") << run.err.toStdString();
}

} // namespace
} // namespace q27::test
