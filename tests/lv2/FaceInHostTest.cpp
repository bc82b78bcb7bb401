// The face as players meet it in LV2 hosts: jalv.gtk3 and jalv.qt5 in a virtual X display against a
// private JACK dummy server, loading the bundle from the build. The face sits inside the host's
// window, a click on a pad comes back from the host's outputs as that pad's sound, a preset chosen from
// the host's menu changes the kit (the kit strip shows another name, the pad plays the new kit), a
// sheet is transient for the host's window without a warning from Qt, the host's window shrinks to
// the face's minimum size and grows again with the face inside it and its pads playing, and SIGINT
// ends the host with status 0. On a laptop's screen the face first opens with every pad on the screen;
// on a large one, at its preferred size.
#include "Q27AU/device/Q27AUViewController.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/DeskPoints.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/JackServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>
#include <vector>

namespace q27::test {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr int kPeriod = 256;

struct Host {
    const char* program;
    QPoint presetsMenu;     // the menu bar's Presets, in the host's window
    int itemsBeforePresets; // the menu's own items above the presets
    // Whether the host names the preset chosen in its window's title; else the one chosen is known by
    // its sound. Neither host lists the presets in a fixed order.
    bool namesPresetInTitle;
};

// A stock kit whose first pad's file is a stereo file at the server's rate: what sounds is that file.
constexpr const char* kPresetKit = "Kit 8 - COBALT";
constexpr const char* kPresetLabel = "COBALT";

void PrintTo(const Host& host, std::ostream* os) {
    *os << host.program;
}

std::string hostName(const testing::TestParamInfo<Host>& info) {
    return QString::fromLatin1(info.param.program).remove('.').toStdString();
}

// The first sample of a stock kit's first pad (the bottom-left pad).
std::optional<StereoAudio> firstPadSample(const char* kitFolder) {
    QDir kit(QStringLiteral(Q27_BUILD_RESOURCES "/StockKits/") + kitFolder);
    const QStringList files = kit.entryList({"01_*"}, QDir::Files);
    return files.isEmpty() ? std::nullopt : readAudioFile(kit.filePath(files.first()));
}

class FaceInHost : public testing::TestWithParam<Host> {
protected:
    void SetUp() override {
        for (const char* tool : {GetParam().program, "Xvfb", "xdotool", "xwininfo", "xprop", "import"})
            if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
        if (const QString failure = startDummyJackServer(jackd, kRate, kPeriod); !failure.isEmpty())
            GTEST_SKIP() << failure.toStdString();
        ASSERT_TRUE(data.isValid());
        const QString noDisplay = screen.start(displaySize);
        ASSERT_TRUE(noDisplay.isEmpty()) << noDisplay.toStdString();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", screen.name());
        environment.insert("QT_QPA_PLATFORM", "xcb"); // jalv.qt5's: its X11 embedding needs an X display
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        environment.insert("JACK_DEFAULT_SERVER", QString::fromUtf8(jackd.name));
        environment.insert("XDG_DATA_HOME", data.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", data.filePath("config"));
        environment.remove("Q27_RESOURCES_DIR"); // the bundle's own
        // A folder holding only this bundle: the build folder holds much else that is no bundle.
        ASSERT_TRUE(
            QFile::link(QDir(QStringLiteral(Q27_LV2_BUNDLE)).absolutePath(), data.filePath("q27.lv2")));
        environment.insert("LV2_PATH", data.path());
        // A bundle built with AddressSanitizer starts its runtime when the host loads it (preloaded, the
        // runtime stalls GTK's start); the host's own leaks are not ours to report.
        environment.insert("ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0:abort_on_error=1");
        host.process.setProcessEnvironment(environment);
        host.process.start(QString::fromLatin1(GetParam().program), {QStringLiteral(Q27_LV2_URI)});

        // The host's window is a child of the root; the face, of the same name, a window inside it.
        ASSERT_TRUE(waitUntil([&] { return findWindows(); }, 60s))
            << "no face in a host window (host "
            << (host.process.state() == QProcess::Running ? "runs" : "ended")
            << "): " << hostErrors().toStdString();

        ASSERT_TRUE(recorder->start(jackd.openClient("q27rec")));
        ASSERT_TRUE(waitUntil([&] { return connectOutputs(); }, 30s)) << "the host's outputs did not come";
    }

    // The host's top-level window and the face's window, once both are there: of the windows named
    // Q-27, the one on the root, and the one inside its tree.
    bool findWindows() {
        const QStringList named =
            screen.xdotool({"search", "--onlyvisible", "--name", "^Q-27"}, 5).split('\n');
        for (const QString& candidate : named) {
            if (!screen.run("xwininfo", {"-children", "-id", candidate}, 5).contains("(the root window)"))
                continue;
            const QString tree = screen.run("xwininfo", {"-tree", "-id", candidate}, 5);
            for (const QString& other : named) {
                const QRegularExpression inTree(QStringLiteral("^\\s+0x%1 ").arg(other.toULongLong(), 0, 16),
                                                QRegularExpression::MultilineOption);
                if (other != candidate && inTree.match(tree).hasMatch()) {
                    hostWindow = candidate;
                    faceWindow = other;
                    return true;
                }
            }
        }
        return false;
    }

    bool connectOutputs() {
        const char** ports =
            jack_get_ports(recorder->client, "^Q-27:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        if (!ports) return false;
        int count = 0;
        while (ports[count])
            ++count;
        bool connected = count == 2;
        for (int i = 0; connected && i < 2; ++i) {
            const int result = jack_connect(recorder->client, ports[i], jack_port_name(recorder->inputs[i]));
            connected = result == 0 || result == EEXIST;
        }
        jack_free(ports);
        return connected;
    }

    QSize faceSize() const { return screen.geometry(faceWindow).size(); }

    // What the host said on stderr so far.
    const QString& hostErrors() {
        QCoreApplication::processEvents(); // takes in what the host has written
        errors += QString::fromLocal8Bit(host.process.readAllStandardError());
        return errors;
    }

    std::vector<float> heardSince(std::size_t from) const {
        const std::size_t recorded = std::max(from, recorder->end.load());
        return std::vector<float>(recorder->channels[0].begin() + std::ptrdiff_t(from),
                                  recorder->channels[0].begin() + std::ptrdiff_t(recorded));
    }

    // Clicks the bottom-left pad until it sounds (the kit may still be loading); where its sound starts.
    std::optional<std::size_t> playBottomLeftPad() {
        const std::size_t mark = recorder->end.load();
        const QPoint pad = padPoint(faceSize(), 12, 0.5, 0.5);
        const auto heard = [&] { return firstSound(heardSince(mark), 0, 1e-4f); };
        for (int tries = 0; tries < 20 && !heard(); ++tries) {
            screen.click(faceWindow, pad);
            waitUntil([&] { return heard().has_value(); }, 1500ms);
        }
        const std::optional<std::size_t> onset = heard();
        return onset ? std::optional(mark + *onset) : std::nullopt;
    }

    // Chooses a preset from the host's menu bar: the item-th of the presets.
    void choosePreset(int item) const {
        // The keys go to the menu once it is shown: one more window is visible then.
        const auto visibleWindows = [&] {
            return screen.xdotool({"search", "--onlyvisible", "--name", ""}).split('\n').size();
        };
        const qsizetype before = visibleWindows();
        screen.click(hostWindow, GetParam().presetsMenu);
        EXPECT_TRUE(waitUntil([&] { return visibleWindows() > before; }, 10s)) << "no menu opened";
        QStringList keys{"key", "--delay", "100"};
        for (int down = 0; down <= GetParam().itemsBeforePresets + item; ++down)
            keys << "Down";
        screen.xdotool(keys << "Return");
    }

    // How alike what sounded from `onset` is to the sample, over its first 50 ms.
    double soundedLike(std::size_t onset, const StereoAudio& sample) {
        const std::size_t length = std::min<std::size_t>(kRate / 20, sample.left.size());
        waitUntil([&] { return recorder->end.load() >= onset + length; }, 10s);
        return likeness(recorder->channels[0], onset, sample.left, length);
    }

    DummyJackServer jackd;
    QTemporaryDir data;
    QSize displaySize{1280, 1200};
    VirtualDisplay screen;
    StartedProcess host;
    QString hostWindow, faceWindow;
    QString errors;
    std::unique_ptr<JackRecorder> recorder =
        std::make_unique<JackRecorder>(240 * kRate); // room for a slow search of the menu
};

TEST_P(FaceInHost, PlaysTakesPresetsFollowsTheWindowAndEndsOnSigint) {
    // Inside the host's window, filling the room the host gives it.
    const QSize size = faceSize();
    ASSERT_TRUE(size.isValid());
    EXPECT_GE(size.width(), 300);
    EXPECT_GE(size.height(), 300);
    // What the host's window holds besides the face (its menu bar).
    const QSize hostParts = screen.geometry(hostWindow).size() - size;

    const auto kitOne = firstPadSample("Kit 1 - DIRIVO");
    ASSERT_TRUE(kitOne);

    // A click on the bottom-left pad sounds as stock kit 1's first pad.
    std::optional<std::size_t> onset = playBottomLeftPad();
    ASSERT_TRUE(onset) << "no sound came back";
    EXPECT_GT(soundedLike(*onset, *kitOne), 0.95);

    // The kit strip's kit button (its left part), as it shows stock kit 1.
    const QRect kitName = [&] {
        const QPoint topLeft =
            deskPoint(size, [](const layout::DeskPlan& desk) { return desk.kitStrip.topLeft(); });
        const QPoint bottom = deskPoint(size, [](const layout::DeskPlan& desk) {
            return QPointF(desk.kitStrip.left() + 0.3 * desk.kitStrip.width(), desk.kitStrip.bottom());
        });
        return QRect(topLeft, bottom);
    }();
    const QImage firstKit = screen.shoot(faceWindow).copy(kitName);

    // A preset from the host's menu: the pad plays that kit once it is in, and the kit strip shows
    // another name.
    const auto presetKit = firstPadSample(kPresetKit);
    ASSERT_TRUE(presetKit);
    const auto playsPresetKit = [&](std::chrono::milliseconds within) {
        return waitUntil(
            [&] {
                onset = playBottomLeftPad();
                return onset && soundedLike(*onset, *presetKit) > 0.95;
            },
            within);
    };
    if (GetParam().namesPresetInTitle) {
        const QString wanted = QStringLiteral("Q-27 - ") + kPresetLabel;
        QString title = screen.xdotool({"getwindowname", hostWindow});
        for (int item = 0; item < 8 && title != wanted; ++item) {
            const QString before = title;
            choosePreset(item);
            waitUntil([&] { return (title = screen.xdotool({"getwindowname", hostWindow})) != before; }, 10s);
        }
        ASSERT_EQ(title, wanted);
    } else {
        // Each kit chosen shows its name in the kit strip once it is in; then its sound tells it.
        bool chosen = false;
        for (int item = 0; item < 8 && !chosen; ++item) {
            const QImage shown = screen.shoot(faceWindow).copy(kitName);
            choosePreset(item);
            waitUntil([&] { return screen.shoot(faceWindow).copy(kitName) != shown; }, 20s);
            chosen = playsPresetKit(5s);
        }
        ASSERT_TRUE(chosen) << "no preset of the menu plays " << kPresetKit;
    }
    EXPECT_TRUE(playsPresetKit(30s)) << "the pad does not play " << kPresetKit;
    EXPECT_TRUE(waitUntil([&] { return screen.shoot(faceWindow).copy(kitName) != firstKit; }, 10s))
        << "the kit strip still shows the first kit";

    // A sheet of the face is transient for the host's window.
    screen.click(faceWindow, patternsPoint(size));
    const QString sheet = screen.windowNamed("^PATTERNS$");
    ASSERT_FALSE(sheet.isEmpty()) << "PATTERNS did not open its sheet";
    const QString transientFor = screen.run("xprop", {"-id", sheet, "WM_TRANSIENT_FOR"});
    EXPECT_TRUE(transientFor.endsWith(QStringLiteral("0x%1").arg(hostWindow.toULongLong(), 0, 16)))
        << transientFor.toStdString();
    EXPECT_FALSE(hostErrors().contains("must be a top level window")) << hostErrors().toStdString();
    screen.xdotool({"windowfocus", "--sync", sheet});
    screen.xdotool({"key", "Escape"});
    EXPECT_TRUE(waitUntil(
        [&] {
            return screen.xdotool({"search", "--onlyvisible", "--name", "^PATTERNS$"}).isEmpty();
        },
        10s))
        << "Esc did not close the sheet";

    // The host's window made as small as the face lets it: the face shrinks with it, stays whole
    // inside it, and its bottom row of pads plays.
    const QSize least = Q27AUViewController::minimumContentSize + hostParts;
    screen.xdotool(
        {"windowsize", hostWindow, QString::number(least.width()), QString::number(least.height())});
    EXPECT_TRUE(waitUntil([&] { return faceSize() == Q27AUViewController::minimumContentSize; }, 20s))
        << "the face kept " << faceSize().width() << " x " << faceSize().height();
    EXPECT_TRUE(screen.geometry(hostWindow).contains(screen.geometry(faceWindow)));
    EXPECT_TRUE(playBottomLeftPad()) << "the pad of the shrunk face did not sound";

    // The host's window made wider than high: the face takes the new room, lays itself out for it (the
    // landscape layout) and its pads play where that layout puts them.
    screen.xdotool({"windowsize", hostWindow, "900", "760"});
    EXPECT_TRUE(waitUntil([&] { return faceSize().width() == 900; }, 20s))
        << "the face kept " << faceSize().width() << " x " << faceSize().height();
    EXPECT_TRUE(playBottomLeftPad()) << "the pad of the resized face did not sound";

    jack_deactivate(recorder->client);
    ::kill(pid_t(host.process.processId()), SIGINT);
    ASSERT_TRUE(host.process.waitForFinished(30000)) << "the host did not end on SIGINT";
    EXPECT_EQ(host.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.process.exitCode(), 0) << hostErrors().toStdString();
}

const Host jalvGtk3{"jalv.gtk3", {70, 12}, 2, true};
const Host jalvQt5{"jalv.qt5", {70, 10}, 0, false};
INSTANTIATE_TEST_SUITE_P(Jalv, FaceInHost, testing::Values(jalvGtk3, jalvQt5), hostName);

// The face first shown on a laptop's 1366 x 768 screen and on a large one of 1920 x 1200.
class FaceOnALaptop : public FaceInHost {
protected:
    FaceOnALaptop() { displaySize = {1366, 768}; }
};
class FaceOnALargeScreen : public FaceInHost {
protected:
    FaceOnALargeScreen() { displaySize = {1920, 1200}; }
};

// The face opens smaller than 560 x 1018, in the same proportions (not squeezed to the screen's height
// by the host), the host's window whole on the screen and every pad of the face with it; the
// bottom-left pad plays.
TEST_P(FaceOnALaptop, OpensWithEveryPadOnTheScreen) {
    const QRect host = screen.geometry(hostWindow), face = screen.geometry(faceWindow);
    const QSize preferred = Q27AUViewController::preferredContentSize;
    EXPECT_TRUE(QRect(QPoint(), displaySize).contains(host))
        << host.x() << "," << host.y() << " " << host.width() << " x " << host.height();
    EXPECT_LT(face.height(), preferred.height());
    EXPECT_NEAR(double(face.width()) / face.height(), double(preferred.width()) / preferred.height(), 0.005)
        << face.width() << " x " << face.height();
    EXPECT_EQ(padsOutside(face.size(), QRect(-face.topLeft(), displaySize)), std::vector<int>{});
    EXPECT_TRUE(playBottomLeftPad()) << "the bottom-left pad did not sound";
}

TEST_P(FaceOnALargeScreen, OpensAtItsPreferredSize) {
    EXPECT_EQ(faceSize(), Q27AUViewController::preferredContentSize);
}

// jalv.gtk3 opens the face at the size the face's window has when it is made. jalv.qt5 has the last
// word on it: it gives any face at most two thirds of the screen's height, as Qt does any new top-level
// window, so it is left out here.
INSTANTIATE_TEST_SUITE_P(Jalv, FaceOnALaptop, testing::Values(jalvGtk3), hostName);
INSTANTIATE_TEST_SUITE_P(Jalv, FaceOnALargeScreen, testing::Values(jalvGtk3), hostName);

} // namespace
} // namespace q27::test
