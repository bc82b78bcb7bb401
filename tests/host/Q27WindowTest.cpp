// The window as a person uses it: q27 in a virtual X display against a private JACK dummy server; a
// click on the bottom-left pad comes back from q27's outputs as that pad's sound, whole and at its
// level, and a screenshot shows the pads in the palette's colours.
#include "Q27AU/device/PadGridView.h"
#include "Q27AU/device/Palette.h"
#include "Q27AU/device/Q27DeviceView.h"
#include "Q27AU/device/Q27AUViewController.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <memory>
#include <vector>

namespace q27::test {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr int kPeriod = 256;

// Keeps everything that arrives on its two inputs from activation on.
struct Recorder {
    static constexpr std::size_t kCapacity = 60 * kRate;
    jack_client_t* client = nullptr;
    jack_port_t* inputs[2] = {};
    std::vector<float> channels[2] = {std::vector<float>(kCapacity), std::vector<float>(kCapacity)};
    std::atomic<std::size_t> end{0};

    ~Recorder() {
        if (client) jack_client_close(client);
    }
    static int process(jack_nframes_t frames, void* arg) {
        auto& self = *static_cast<Recorder*>(arg);
        const std::size_t at = self.end.load();
        if (at + frames > kCapacity) return 0;
        for (int c = 0; c < 2; ++c) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(self.inputs[c], frames));
            std::copy(in, in + frames, self.channels[c].begin() + static_cast<std::ptrdiff_t>(at));
        }
        self.end.store(at + frames);
        return 0;
    }
};

// A display number whose lock file is free.
int freeDisplay() {
    for (int n = 90 + int(QCoreApplication::applicationPid() % 400);; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) return n;
}

QString run(const QString& program, const QStringList& arguments, const QString& display, int seconds = 30) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

bool near(QColor seen, QColor expected) {
    return std::abs(seen.red() - expected.red()) <= 2 && std::abs(seen.green() - expected.green()) <= 2 &&
           std::abs(seen.blue() - expected.blue()) <= 2;
}

TEST(Q27Window, AClickedPadSoundsAndThePadsShowThePalette) {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    const QByteArray server =
        QStringLiteral("q27-window-%1").arg(QCoreApplication::applicationPid()).toUtf8();
    StartedProcess jackd;
    if (const QString failure = startDummyJackServer(jackd, server, kRate, kPeriod); !failure.isEmpty())
        GTEST_SKIP() << failure.toStdString();

    const int number = freeDisplay();
    const QString display = QStringLiteral(":%1").arg(number);
    StartedProcess xvfb;
    xvfb.process.start("Xvfb", {display, "-screen", "0", "800x1100x24", "-nolisten", "tcp"});
    // Ready once a client gets an answer (a socket left by an earlier server proves nothing).
    ASSERT_TRUE(waitUntil([&] {
        return run("xdotool", {"getdisplaygeometry"}, display, 5) == "800 1100";
    }, 20s)) << xvfb.process.readAllStandardError().toStdString();

    StartedProcess q27;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("JACK_DEFAULT_SERVER", QString::fromUtf8(server));
    q27.process.setProcessEnvironment(environment);
    q27.process.start(QStringLiteral(Q27_BINARY), {});
    const QString window =
        run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Q-27$"}, display, 60)
            .section('\n', 0, 0);
    q27.process.waitForFinished(100); // takes in what q27 has written so far
    ASSERT_FALSE(window.isEmpty()) << "no window (q27 "
                                   << (q27.process.state() == QProcess::Running ? "runs" : "ended")
                                   << "): " << q27.process.readAllStandardError().toStdString();

    auto recorder = std::make_unique<Recorder>();
    recorder->client = openJackClient("q27rec", server);
    ASSERT_TRUE(recorder->client);
    recorder->inputs[0] =
        jack_port_register(recorder->client, "in_L", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    recorder->inputs[1] =
        jack_port_register(recorder->client, "in_R", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(recorder->client, &Recorder::process, recorder.get());
    ASSERT_EQ(jack_activate(recorder->client), 0);
    const auto connect = [&](const char* from, const char* to) {
        const int result = jack_connect(recorder->client, from, to);
        return result == 0 || result == EEXIST;
    };
    ASSERT_TRUE(waitUntil([&] { return connect("q27:out_L", "q27rec:in_L"); }, 30s));
    ASSERT_TRUE(connect("q27:out_R", "q27rec:in_R"));

    // The bottom-left pad, where the window's grid puts it: the grid fills the width inside the
    // padding and sits at the bottom; with square pads only the width decides the pads' size.
    const QSize size = Q27AUViewController::preferredContentSize;
    const double areaWidth = size.width() - 2 * Q27DeviceView::horizontalPadding, areaHeight = 1000;
    const PadGridGeometry grid = padGridGeometry(areaWidth, areaHeight, true);
    const auto inWindow = [&](int pad, double fx, double fy) {
        const QRectF frame = grid.pads[std::size_t(pad)];
        return QPoint(int(Q27DeviceView::horizontalPadding + frame.left() + fx * frame.width()),
                      int(size.height() - areaHeight + frame.top() + fy * frame.height()));
    };
    const QPoint bottomLeft = inWindow(12, 0.5, 0.5);

    // The kit loads while the window comes up: click until the pad sounds, far enough apart that one
    // hit has ended before the next.
    // Only what the recorder has handed over (up to `end`): the rest is its thread's to write.
    const auto firstSound = [&] {
        const std::size_t recorded = recorder->end.load();
        const std::vector<float> heard(recorder->channels[0].begin(),
                                       recorder->channels[0].begin() + std::ptrdiff_t(recorded));
        return test::firstSound(heard, 0, 1e-4f);
    };
    for (int click = 0; click < 15 && !firstSound(); ++click) {
        run("xdotool",
            {"mousemove", "--window", window, QString::number(bottomLeft.x()),
             QString::number(bottomLeft.y()), "click", "1"},
            display);
        waitUntil([&] { return firstSound().has_value(); }, 1500ms);
    }
    ASSERT_TRUE(firstSound()) << "no sound came back";
    const std::size_t onset = *firstSound();

    const auto kick =
        readAudioFile(QStringLiteral(Q27_BUILD_RESOURCES) + "/StockKits/Kit 1 - DIRIVO/01_Kick.wav");
    ASSERT_TRUE(kick);
    const std::size_t length = kick->left.size();
    ASSERT_TRUE(waitUntil([&] { return recorder->end.load() > onset + length + kRate / 2; }, 10s));

    // The whole sample at the pad's level (volume 1): its length and its peak.
    const std::vector<float> heard(recorder->channels[0].begin() + std::ptrdiff_t(onset),
                                   recorder->channels[0].begin() +
                                       std::ptrdiff_t(onset + length + kRate / 2));
    const std::size_t last = lastSound(heard, 1e-4f).value_or(0);
    const std::size_t kickLast = lastSound(kick->left, 1e-4f).value_or(0);
    EXPECT_NEAR(double(last), double(kickLast), 2.0 * kPeriod) << "frames";
    EXPECT_NEAR(peak(heard, 0, heard.size()), peak(kick->left, 0, length), 0.02f);

    // The picture: the played pad lit in the accent, an idle pad, the panel and the backdrop.
    const QString shot = QDir::temp().filePath("q27-window.png");
    run("import", {"-window", window, shot}, display);
    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << shot.toStdString();
    EXPECT_EQ(image.size(), size);
    const struct {
        const char* what;
        QPoint at;
        QColor colour;
    } probes[] = {
        {"played pad", inWindow(12, 0.15, 0.35), Palette::accent()},
        {"idle pad", inWindow(0, 0.15, 0.35), Palette::controlDim()},
        {"panel between idle pads", (inWindow(0, 1, 0.5) + inWindow(1, 0, 0.5)) / 2, Palette::panel()},
        {"backdrop", QPoint(size.width() / 2, 200), Palette::chassis()},
    };
    for (const auto& probe : probes)
        EXPECT_TRUE(near(image.pixelColor(probe.at), probe.colour))
            << probe.what << " at " << probe.at.x() << "," << probe.at.y() << " is "
            << image.pixelColor(probe.at).name().toStdString();
    // The played pad's amber glow reaches the panel next to it.
    const QColor glow = image.pixelColor((inWindow(12, 1, 0.5) + inWindow(13, 0, 0.5)) / 2);
    EXPECT_GT(glow.red() - glow.blue(), Palette::panel().red() - Palette::panel().blue() + 10)
        << glow.name().toStdString();

    jack_deactivate(recorder->client);
    q27.process.terminate();
    ASSERT_TRUE(q27.process.waitForFinished(10000));
    EXPECT_EQ(q27.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(q27.process.exitCode(), 0) << q27.process.readAllStandardError().toStdString();
}

} // namespace
} // namespace q27::test
