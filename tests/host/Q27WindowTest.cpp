// The window as a person uses it: q27 in a virtual X display against a private JACK dummy server. A
// click on the bottom-left pad comes back from q27's outputs as that pad's sound, whole and at its
// level, and a screenshot shows the pads in the palette's colours over the backdrop; clicked cells
// of the pattern grid light up, and PLAY plays them at the host's tempo; resized across the desk's
// limit, the window puts the pads where each layout says, and they play there. Its sheets open from
// the face and do their work there, close by every way a sheet closes and open again after it, and
// SIGTERM ends q27 over an open sheet, and while its JACK server hangs. On a laptop's screen the window
// first opens with every pad on the screen; on a large one, at its preferred size, and it asks the
// window manager to keep it at least at the face's minimum. Pads played live while REC is armed are
// stored on the steps the person meant, whatever tempo the readout shows. Two windows on one set of
// folders, taking turns, keep each other's hits.
#include "Q27AU/device/LayoutChooser.h"
#include "Q27AU/device/LayoutPadGrid.h"
#include "Q27AU/device/LayoutScreenPlans.h"
#include "Q27AU/device/PatternPanelHeader.h"
#include "Q27AU/device/Q27AUViewController.h"
#include "Q27AU/device/Q27DeviceView.h"
#include "Q27AU/editor/views/SampleEditSheet.h"
#include "Q27AU/face/Palette.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "tests/host/HostTestSupport.h"
#include "tests/host/SilentWindowTest.h"
#include "tests/support/DeskPoints.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace q27::test {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr int kPeriod = 256;

// The tempo q27 is started with: the host's while the transport carries no bar and beat.
constexpr double kHostTempo = 180;

// The recorder of the window's output, and the host's timebase master.
struct Recorder : JackRecorder {
    Recorder() : JackRecorder(60 * kRate) {}
    // As the host's timebase master: bar and beat information at this tempo, the transport stopped.
    static constexpr double kTempo = 150;
    static void timebase(jack_transport_state_t, jack_nframes_t, jack_position_t* position, int, void*) {
        position->valid = JackPositionBBT;
        position->bar = 1;
        position->beat = 1;
        position->tick = 0;
        position->bar_start_tick = 0;
        position->beats_per_bar = 4;
        position->beat_type = 4;
        position->ticks_per_beat = 1920;
        position->beats_per_minute = kTempo;
    }
};

// Where hits start: the first sample above the threshold after at least `silence` samples below it.
std::vector<std::size_t> hitOnsets(const std::vector<float>& samples, float threshold, std::size_t silence) {
    std::vector<std::size_t> found;
    std::size_t quiet = silence;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) <= threshold) {
            ++quiet;
            continue;
        }
        if (quiet >= silence) found.push_back(i);
        quiet = 0;
    }
    return found;
}

// What a window manager sends a window whose close button was pressed: WM_DELETE_WINDOW. False when
// it could not be sent.
bool askToClose(const QString& display, const QString& window) {
    xcb_connection_t* connection = xcb_connect(display.toUtf8().constData(), nullptr);
    const auto disconnect = qScopeGuard([&] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection)) return false;
    const auto atom = [&](std::string_view name) {
        const xcb_intern_atom_cookie_t asked =
            xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.data());
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, asked, nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window.toUInt();
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t sent = xcb_send_event_checked(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                                                          reinterpret_cast<const char*>(&message));
    xcb_generic_error_t* error = xcb_request_check(connection, sent);
    std::free(error);
    return message.type != XCB_ATOM_NONE && !error;
}

// The least size a window asks of the window manager (the minimum of its WM_NORMAL_HINTS); an empty
// size when it asks for none.
QSize minimumSizeAsked(const VirtualDisplay& screen, const QString& window) {
    const QRegularExpressionMatch minimum =
        QRegularExpression(QStringLiteral("minimum size: (\\d+) by (\\d+)"))
            .match(screen.run("xprop", {"-id", window, "WM_NORMAL_HINTS"}));
    return minimum.hasMatch() ? QSize(minimum.captured(1).toInt(), minimum.captured(2).toInt()) : QSize();
}

// The middle of the desk's PLAY button.
QPoint playPoint(QSize window) {
    return deskPoint(window, [](const layout::DeskPlan& desk) {
        return layout::transportRowItems(desk.transportRow)[0].center();
    });
}

// Inside the header's wordmark (at its left end) and inside its tape button (at its right end).
QPoint wordmarkPoint(QSize window) {
    return deskPoint(window, [](const layout::DeskPlan& desk) {
        return QPointF(desk.header.left() + 0.01 * desk.headerReferenceWidth + 12, desk.header.center().y());
    });
}
QPoint tapePoint(QSize window) {
    return deskPoint(window, [](const layout::DeskPlan& desk) {
        return QPointF(desk.header.right() - 0.01 * desk.headerReferenceWidth - 8, desk.header.center().y());
    });
}

// The header's bank chip, between the chevrons, which opens the bank presets.
QPoint bankChipPoint(QSize window) {
    return deskPoint(window, [](const layout::DeskPlan& desk) {
        return QPointF(desk.header.left() + 0.38 * desk.header.width(), desk.header.center().y());
    });
}

// The kit strip's last-pad button, at the strip's right, which opens the sample editor.
QPoint lastPadPoint(QSize window) {
    return deskPoint(window, [](const layout::DeskPlan& desk) {
        return QPointF(desk.kitStrip.right() - 0.15 * desk.kitStrip.width(), desk.kitStrip.center().y());
    });
}

// The backdrop's radial gradient from the surface colour to the chassis colour, centred half-way
// across and a tenth of the height above the top, 900 points out.
QColor backdrop(QSize window, QPoint at) {
    const QPointF centre(0.5 * window.width(), -0.1 * window.height());
    const double t = std::min(1.0, std::hypot(at.x() - centre.x(), at.y() - centre.y()) / 900);
    const QColor from = Palette::surface(), to = Palette::chassis();
    return QColor::fromRgbF(float(from.redF() + t * (to.redF() - from.redF())),
                            float(from.greenF() + t * (to.greenF() - from.greenF())),
                            float(from.blueF() + t * (to.blueF() - from.blueF())));
}

bool near(QColor seen, QColor expected) {
    return std::abs(seen.red() - expected.red()) <= 2 && std::abs(seen.green() - expected.green()) <= 2 &&
           std::abs(seen.blue() - expected.blue()) <= 2;
}

// The start point q27 keeps for a pad of bank A in its state.json under `data`; none until it has one.
std::optional<double> storedStartPoint(const QString& data, int padIndex) {
    QDirIterator files(data, {"state.json"}, QDir::Files, QDirIterator::Subdirectories);
    if (!files.hasNext()) return std::nullopt;
    QFile file(files.next());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const nlohmann::json pads = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!pads.is_array()) return std::nullopt;
    for (const auto& pad : pads)
        if (pad.value("bankIndex", -1) == 0 && pad.value("padIndex", -1) == padIndex)
            return pad.value("startPoint", 0.0);
    return std::nullopt;
}

// q27 in a virtual display against a private JACK dummy server, its folders in folders of the test's
// own, and a recorder of its outputs, connected.
class Q27Window : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import"})
            if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
        if (const QString failure = startDummyJackServer(jackd, kRate, kPeriod); !failure.isEmpty())
            GTEST_SKIP() << failure.toStdString();
        ASSERT_TRUE(data.isValid());

        const QString noDisplay = screen.start(displaySize);
        ASSERT_TRUE(noDisplay.isEmpty()) << noDisplay.toStdString();

        QProcessEnvironment environment = windowEnvironment(screen.name(), data.path(), config.path());
        environment.insert("JACK_DEFAULT_SERVER", QString::fromUtf8(jackd.name));
        q27.process.setProcessEnvironment(environment);
        q27.process.start(QStringLiteral(Q27_BINARY), {"--tempo", QString::number(hostTempo)});
        window = windowNamed("^Q-27$", 60);
        q27.process.waitForFinished(100); // takes in what q27 has written so far
        ASSERT_FALSE(window.isEmpty())
            << "no window (q27 " << (q27.process.state() == QProcess::Running ? "runs" : "ended")
            << "): " << q27.process.readAllStandardError().toStdString();

        ASSERT_TRUE(recorder->start(jackd.openClient("q27rec")));
        const auto connect = [&](const char* from, const char* to) {
            const int result = jack_connect(recorder->client, from, to);
            return result == 0 || result == EEXIST;
        };
        ASSERT_TRUE(waitUntil([&] { return connect("q27:out_L", "q27rec:in_L"); }, 30s));
        ASSERT_TRUE(connect("q27:out_R", "q27rec:in_R"));
    }

    // SIGTERM: the program shuts down cleanly.
    void expectCleanShutdown() {
        jack_deactivate(recorder->client);
        q27.process.terminate();
        ASSERT_TRUE(q27.process.waitForFinished(60000));
        EXPECT_EQ(q27.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(q27.process.exitCode(), 0) << q27.process.readAllStandardError().toStdString();
    }

    QString xdotool(const QStringList& arguments, int seconds = 30) const {
        return screen.xdotool(arguments, seconds);
    }
    // The first visible window whose name matches, waiting for it; empty when none came.
    QString windowNamed(const QString& pattern, int seconds = 30) const {
        return screen.windowNamed(pattern, seconds);
    }
    // Where a window's top-left corner is on the screen.
    QPoint origin(const QString& which) const { return screen.geometry(which).topLeft(); }
    // A click at a point of a window (the instrument's unless another is named).
    void click(QPoint at, const QString& in = {}) const {
        screen.click(in.isEmpty() ? window : in, at);
    }
    // Gives a window the input focus and waits until it has it: keys go to the focused window.
    bool focus(const QString& which) const {
        return waitUntil(
            [&] {
                xdotool({"windowfocus", which});
                return xdotool({"getwindowfocus", "-f"}) == which;
            },
            30s);
    }
    // Keys (xdotool's names) or text typed into a window once it has the focus.
    void key(const QString& keys, const QString& in) const {
        ASSERT_TRUE(focus(in)) << "no focus for " << in.toStdString();
        xdotool({"key", keys});
    }
    void type(const QString& text, const QString& in) const {
        ASSERT_TRUE(focus(in)) << "no focus for " << in.toStdString();
        xdotool({"type", "--delay", "30", text});
    }
    // Whether no visible window's name matches any more, waiting for it.
    bool closed(const QString& pattern) const {
        return waitUntil([&] { return xdotool({"search", "--onlyvisible", "--name", pattern}, 5).isEmpty(); },
                         30s);
    }
    // A press at `from`, moved in steps to `to`, released there.
    void drag(QPoint from, QPoint to, const QString& in) const {
        QStringList arguments{
            "mousemove", "--window", in, QString::number(from.x()), QString::number(from.y()),
            "mousedown", "1"};
        for (int step = 1; step <= 4; ++step) {
            const QPoint at = from + (to - from) * step / 4;
            arguments << "mousemove"
                      << "--window" << in << QString::number(at.x()) << QString::number(at.y());
        }
        xdotool(arguments << "mouseup"
                          << "1");
    }
    QImage shoot(const QString& which = {}) const {
        return screen.shoot(which.isEmpty() ? window : which);
    }
    // Only what the recorder has handed over (up to `end`): the rest is its thread's to write.
    std::vector<float> heardSince(std::size_t from) const {
        const std::size_t recorded = std::max(from, recorder->end.load());
        return std::vector<float>(recorder->channels[0].begin() + std::ptrdiff_t(from),
                                  recorder->channels[0].begin() + std::ptrdiff_t(recorded));
    }
    // Clicks a pad where the layout of a window of that size puts it until it sounds (the kit may still
    // be loading); whether it did.
    bool playsPad(QSize size, int pad) {
        const std::size_t mark = recorder->end.load();
        const auto heard = [&] { return test::firstSound(heardSince(mark), 0, 1e-4f).has_value(); };
        for (int tries = 0; tries < 15 && !heard(); ++tries) {
            click(padPoint(size, pad, 0.5, 0.5));
            waitUntil(heard, 1500ms);
        }
        return heard();
    }

    DummyJackServer jackd;
    QTemporaryDir data;            // q27's data folder: its documents and state.json
    QTemporaryDir config;          // q27's settings: defaults.json
    double hostTempo = kHostTempo; // what q27 is started with
    QSize displaySize{1280, 1100}; // wide enough for the sample editor's sheet
    VirtualDisplay screen;
    StartedProcess q27;
    QString window;
    std::unique_ptr<Recorder> recorder = std::make_unique<Recorder>();
};

TEST_F(Q27Window, AClickedPadSoundsAndThePadsShowThePalette) {
    // The bottom-left pad, where the desk puts it in the window's preferred size.
    const QSize size = Q27AUViewController::preferredContentSize;
    const auto inWindow = [&](int pad, double fx, double fy) { return padPoint(size, pad, fx, fy); };
    const QPoint bottomLeft = inWindow(12, 0.5, 0.5);

    // The kit loads while the window comes up: click until the pad sounds, far enough apart that one
    // hit has ended before the next.
    const auto firstSound = [&] { return test::firstSound(heardSince(0), 0, 1e-4f); };
    for (int tries = 0; tries < 15 && !firstSound(); ++tries) {
        click(bottomLeft);
        waitUntil([&] { return firstSound().has_value(); }, 1500ms);
    }
    ASSERT_TRUE(firstSound()) << "no sound came back";
    const std::size_t onset = *firstSound();

    const auto kick =
        readAudioFile(QStringLiteral(Q27_BUILD_RESOURCES) + "/StockKits/Kit 1 - DIRIVO/01_Kick.wav");
    ASSERT_TRUE(kick);
    const std::size_t length = kick->left.size();
    ASSERT_TRUE(waitUntil([&] { return recorder->end.load() > onset + length + kRate / 2; }, 60s));

    // The whole sample at the pad's level (volume 1): its length and its peak.
    const std::vector<float> heard(recorder->channels[0].begin() + std::ptrdiff_t(onset),
                                   recorder->channels[0].begin() +
                                       std::ptrdiff_t(onset + length + kRate / 2));
    const std::size_t last = lastSound(heard, 1e-4f).value_or(0);
    const std::size_t kickLast = lastSound(kick->left, 1e-4f).value_or(0);
    EXPECT_NEAR(double(last), double(kickLast), 2.0 * kPeriod) << "frames";
    EXPECT_NEAR(peak(heard, 0, heard.size()), peak(kick->left, 0, length), 0.02f);

    // The picture: the played pad lit in the accent, an idle pad, the panel and the backdrop.
    const QImage image = shoot();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), size);
    const struct {
        const char* what;
        QPoint at;
        QColor colour;
    } probes[] = {
        {"played pad", inWindow(12, 0.15, 0.35), Palette::accent()},
        {"idle pad", inWindow(0, 0.15, 0.35), Palette::controlDim()},
        {"panel between idle pads", (inWindow(0, 1, 0.5) + inWindow(1, 0, 0.5)) / 2, Palette::panel()},
        {"backdrop near the gradient's centre", QPoint(size.width() / 2, 2),
         backdrop(size, QPoint(size.width() / 2, 2))},
        {"backdrop past the gradient's end", QPoint(3, size.height() - 3), Palette::chassis()},
    };
    for (const auto& probe : probes)
        EXPECT_TRUE(near(image.pixelColor(probe.at), probe.colour))
            << probe.what << " at " << probe.at.x() << "," << probe.at.y() << " is "
            << image.pixelColor(probe.at).name().toStdString();
    // The played pad's amber glow reaches the panel next to it.
    const QColor glow = image.pixelColor((inWindow(12, 1, 0.5) + inWindow(13, 0, 0.5)) / 2);
    EXPECT_GT(glow.red() - glow.blue(), Palette::panel().red() - Palette::panel().blue() + 10)
        << glow.name().toStdString();

    // Two cells of pad 01's row, steps 1 and 9, lit once clicked (each click auditions the pad).
    const std::array<QPoint, 2> cells{gridCellPoint(size, 0, 3), gridCellPoint(size, 8, 3)};
    const QColor emptyCell = shoot().pixelColor(cells[0]);
    for (const QPoint cell : cells)
        click(cell);
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage seen = shoot();
            return std::ranges::all_of(cells,
                                       [&](QPoint cell) { return seen.pixelColor(cell).lightness() > 150; });
        },
        30s))
        << "a clicked cell is not lit (empty cells are " << emptyCell.name().toStdString() << ")";
    EXPECT_LT(emptyCell.lightness(), 80);

    // PLAY with that pattern in P1: its hits come at the host's tempo, here 150 BPM from a timebase
    // master (over the 180 q27 was started with), so steps 0 and 8 sound 0.8 s apart, bar after bar.
    jack_set_timebase_callback(recorder->client, 0, &Recorder::timebase, nullptr);
    jack_transport_locate(recorder->client, 0);
    ASSERT_TRUE(waitUntil(
        [&] {
            jack_position_t position{};
            jack_transport_query(recorder->client, &position);
            return (position.valid & JackPositionBBT) && position.beats_per_minute == Recorder::kTempo;
        },
        30s));
    waitUntil([] { return false; }, 600ms); // the cells' auditions end
    const std::size_t beforePlay = recorder->end.load();
    click(playPoint(size));
    const std::size_t stepFrames = std::size_t(kRate * 15 / Recorder::kTempo);
    ASSERT_TRUE(waitUntil([&] { return recorder->end.load() > beforePlay + 40 * stepFrames; }, 60s));
    click(playPoint(size)); // STOP
    const std::vector<std::size_t> hits = hitOnsets(heardSince(beforePlay), 1e-4f, stepFrames);
    ASSERT_GE(hits.size(), 4u) << "PLAY did not play the pattern";
    for (std::size_t i = 1; i < hits.size(); ++i)
        EXPECT_NEAR(double(hits[i] - hits[i - 1]), 8.0 * double(stepFrames), 2.0 * kPeriod) << "hit " << i;

    // Resized across the desk's limit, the pads go where each layout puts them: 700 high leaves 694
    // inside the padding, so the desk holds up to 1.05 x 694 = 728.7 wide, a window of 756.
    for (const QSize resized : {QSize(756, 700), QSize(757, 700)}) {
        SCOPED_TRACE(testing::Message() << resized.width() << " x " << resized.height());
        xdotool({"windowsize", window, QString::number(resized.width()), QString::number(resized.height())});
        const auto at = [&](int pad, double fx, double fy) { return padPoint(resized, pad, fx, fy); };
        EXPECT_TRUE(waitUntil(
            [&] {
                const QImage seen = shoot();
                return seen.size() == resized &&
                       near(seen.pixelColor(at(12, 0.15, 0.35)), Palette::controlDim()) &&
                       near(seen.pixelColor(at(0, 0.15, 0.35)), Palette::controlDim()) &&
                       near(seen.pixelColor((at(0, 1, 0.5) + at(1, 0, 0.5)) / 2), Palette::panel());
            },
            30s))
            << "the pads are not where the layout puts them";
    }
    // And the pad there plays.
    const std::size_t mark = recorder->end.load();
    const QPoint landscapePad = padPoint(QSize(757, 700), 12, 0.5, 0.5);
    click(landscapePad);
    EXPECT_TRUE(waitUntil([&] { return test::firstSound(heardSince(mark), 0, 1e-4f).has_value(); }, 30s))
        << "the pad in the landscape layout did not sound";

    expectCleanShutdown();
}

// The sheets over the window as a person uses them. The pattern presets: HOUSE's DEEP laid into P1
// plays, at the tempo q27 was started with (no timebase master gives one), the kick pad's sample on every bar's first and fifth step (nothing else
// sounds there). The sample editor: the start flag dragged a third of the way in is in state.json once
// Done is pressed. The field manual: a search changes the book, a link leads on and clears the search.
// The tape: the empty live deck, closed with Esc.
TEST_F(Q27Window, TheSheetsDoTheirWorkOverTheWindow) {
    const QSize size = Q27AUViewController::preferredContentSize;

    // Positions in the presets sheet (540 x 620): the HOUSE chip, the first row under it, CLOSE.
    click(patternsPoint(size));
    const QString patterns = windowNamed("^PATTERNS$");
    ASSERT_FALSE(patterns.isEmpty()) << "PATTERNS did not open the presets sheet";
    click({413, 126}, patterns);
    waitUntil([] { return false; }, 300ms);
    click({200, 171}, patterns); // DEEP: kick on 0, 4, 8, 12; clap on 4, 12; hats on 2, 3, 6, 10, 11, 14
    waitUntil([] { return false; }, 300ms);
    click({491, 33}, patterns);
    ASSERT_TRUE(closed("^PATTERNS$"));

    // No timebase master: the tempo is the one q27 was started with.
    waitUntil([] { return false; }, 600ms);
    const std::size_t beforePlay = recorder->end.load();
    click(playPoint(size));
    const std::size_t stepFrames = std::size_t(kRate * 15 / kHostTempo);
    ASSERT_TRUE(waitUntil([&] { return recorder->end.load() > beforePlay + 40 * stepFrames; }, 60s));
    click(playPoint(size)); // STOP
    const std::vector<float> played = heardSince(beforePlay);
    const std::optional<std::size_t> first = test::firstSound(played, 0, 1e-4f);
    ASSERT_TRUE(first) << "PLAY played nothing";
    const auto kick =
        readAudioFile(QStringLiteral(Q27_BUILD_RESOURCES) + "/StockKits/Kit 1 - DIRIVO/01_Kick.wav");
    ASSERT_TRUE(kick);
    // Two steps from each of those hits, before the next sound starts.
    for (std::size_t hit = 0; *first + hit * 8 * stepFrames + 2 * stepFrames <= played.size(); ++hit)
        EXPECT_GT(likeness(played, *first + hit * 8 * stepFrames, kick->left, 2 * stepFrames), 0.95)
            << "step " << hit * 8;

    // The bottom-left pad (01 KICK) is the last one played; its editor opens from the kit strip.
    // Positions in the editor (940 x 700): the start flag at the waveform's left, Done at the right.
    click(padPoint(size, 12, 0.5, 0.5));
    click(lastPadPoint(size));
    const QString editor = windowNamed("^SAMPLE EDIT");
    ASSERT_FALSE(editor.isEmpty()) << "the kit strip did not open the sample editor";
    waitUntil([] { return false; }, 500ms);
    drag({41, 256}, {300, 256}, editor);
    click({SampleEditSheet::kMinimumSize.width() - 42, 28}, editor);
    ASSERT_TRUE(closed("^SAMPLE EDIT"));
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::optional<double> start = storedStartPoint(data.path(), 12);
            return start && std::abs(*start - 0.3) < 0.03;
        },
        30s))
        << "start point in state.json: " << storedStartPoint(data.path(), 12).value_or(-1);

    // Positions in the manual (540 wide): the search field and its placeholder; the first entry's
    // first link once "tape" is searched ("family bar"); the body under the header.
    const QImage beneath = shoot();
    click(wordmarkPoint(size));
    const QString manual = windowNamed("^Q-27 field manual$");
    ASSERT_FALSE(manual.isEmpty()) << "the wordmark did not open the field manual";
    const QRect placeholder(144, 30, 44, 16), body(0, 80, 520, 540); // "EARCH", clear of the caret
    // Until the manual has drawn itself, a photograph of it shows the window beneath.
    const QRect beneathPlaceholder = placeholder.translated(origin(manual) - origin(window));
    QImage opened;
    ASSERT_TRUE(waitUntil(
        [&] { return (opened = shoot(manual)).copy(placeholder) != beneath.copy(beneathPlaceholder); }, 30s))
        << "the manual never drew itself";
    click({280, 38}, manual);
    type("tape", manual);
    // The link is clicked only once the whole word is searched: the first change may show "t" or "ta".
    QImage searched;
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage before = searched;
            searched = shoot(manual);
            return searched.copy(body) != opened.copy(body) && !before.isNull() &&
                   searched.copy(body) == before.copy(body);
        },
        30s))
        << "the search changed nothing";
    click({449, 211}, manual);
    EXPECT_TRUE(waitUntil([&] { return shoot(manual).copy(body) != searched.copy(body); }, 30s))
        << "the link led nowhere";
    // The placeholder may come back a frame after the body moved: X shows a flush rectangle by rectangle.
    EXPECT_TRUE(waitUntil([&] { return shoot(manual).copy(placeholder) == opened.copy(placeholder); }, 30s))
        << "the search is not cleared";
    key("Escape", manual);
    EXPECT_TRUE(closed("^Q-27 field manual$"));

    // The tape: an empty live deck, its well dark up to the red live line at its right end; Esc
    // closes it. Positions in the tape sheet (540 wide): the well spans 14 to 526 across, 58 to 142 down.
    click(tapePoint(size));
    const QString tape = windowNamed("^TAPE$");
    ASSERT_FALSE(tape.isEmpty()) << "the tape button did not open the tape";
    QImage deck;
    const auto liveLine = [&] {
        for (int x = 514; x < 526; ++x) {
            const QColor seen = deck.pixelColor(x, 100);
            if (seen.red() > 200 && seen.green() < 110 && seen.blue() < 110) return true;
        }
        return false;
    };
    EXPECT_TRUE(waitUntil([&] { return !(deck = shoot(tape)).isNull() && liveLine(); }, 30s))
        << "no red live line at the well's right end";
    EXPECT_LT(deck.pixelColor(270, 100).lightness(), 20) << "the well of an empty tape is dark";
    key("Escape", tape);
    EXPECT_TRUE(closed("^TAPE$"));

    expectCleanShutdown();
}

// Every sheet opens from the face, and closes twice by each way a person closes it: Esc, its own
// close control and the window manager's close. Each close leaves the face ready for the next sheet.
// Then SIGTERM ends q27 with a sheet open.
TEST_F(Q27Window, EverySheetClosesEveryWayAndOpensAgain) {
    const QSize size = Q27AUViewController::preferredContentSize;
    const auto openTape = [&] {
        click(tapePoint(size));
        return windowNamed("^TAPE$");
    };
    const struct {
        const char* name;
        QString title;
        std::function<void()> open;
        QPoint closeControl; // in the sheet's window
    } sheets[] = {
        {"tape", "^TAPE$", [&] { click(tapePoint(size)); }, {508, 31}},
        {"pattern presets", "^PATTERNS$", [&] { click(patternsPoint(size)); }, {491, 33}},
        {"sample editor", "^SAMPLE EDIT",
         [&] {
             click(padPoint(size, 12, 0.5, 0.5)); // 01 KICK becomes the last pad played
             click(lastPadPoint(size));
         },
         {45, 28}}, // Cancel
        {"field manual", "^Q-27 field manual$", [&] { click(wordmarkPoint(size)); }, {503, 38}},
        {"bank presets", "^Presets$", [&] { click(bankChipPoint(size)); }, {491, 33}},
        {"export", "^Export$",
         [&] {
             const QString tape = openTape();
             if (!tape.isEmpty()) click({512, 277}, tape); // the takes panel's kit export
         },
         {495, 30}}, // Done
    };
    const struct {
        const char* name;
        std::function<void(const QString& sheet, QPoint control)> close;
    } ways[] = {
        {"Esc", [&](const QString& sheet, QPoint) { key("Escape", sheet); }},
        {"its close control", [&](const QString& sheet, QPoint control) { click(control, sheet); }},
        {"the window manager's close",
         [&](const QString& sheet, QPoint) { EXPECT_TRUE(askToClose(screen.name(), sheet)); }},
    };
    for (const auto& sheet : sheets) {
        for (const auto& way : ways) {
            for (int time = 1; time <= 2; ++time) {
                SCOPED_TRACE(testing::Message() << "the " << sheet.name << " closed by " << way.name << ", time "
                                                << time);
                sheet.open();
                const QString shown = windowNamed(sheet.title);
                ASSERT_FALSE(shown.isEmpty()) << "it did not open";
                way.close(shown, sheet.closeControl);
                ASSERT_TRUE(closed(sheet.title)) << "it did not close";
            }
        }
    }

    ASSERT_FALSE(openTape().isEmpty());
    expectCleanShutdown();
}

// q27 started with the host's tempo at 130 (so steps come at that tempo), its LINK off, and bank A's
// tempo (the readout's, which a preset such as BREAK sets) at the parameter: the host's, or ♩108.
class Q27WindowAt130 : public Q27Window, public ::testing::WithParamInterface<double> {
protected:
    static constexpr double kTempo = 130;
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        hostTempo = kTempo;
        UserDefaults settings(config.path() + "/" + paths::productId() + "/defaults.json");
        ASSERT_TRUE(settings.set("bpm", GetParam()));
        ASSERT_TRUE(settings.set("patternLink.v1", {{"0", false}}));
        Q27Window::SetUp();
    }
};

// REC armed on an empty slot, a pad pressed, and pressed again a beat later but 15 ms early, in one
// xdotool process (nothing but its sleep between the presses). A hit up to 0.3 of a step (34.6 ms at
// ♩130) early takes the coming step, measured in the steps that play from when step 0 is heard, so the
// second is stored on step 4 whatever tempo the readout shows (at ♩108's sixteenth it would be step 3)
// and however late the step's announcement reaches the busy face (the first press repaints it).
TEST_P(Q27WindowAt130, ALivePressABeatLaterButEarlyIsStoredOnTheBeat) {
    const QSize size = Q27AUViewController::preferredContentSize;
    const QPoint pad = padPoint(size, 12, 0.5, 0.5);

    // The kit loads while the window comes up: the pad records only once it has its sample.
    const auto firstSound = [&] { return test::firstSound(heardSince(0), 0, 1e-4f); };
    for (int tries = 0; tries < 15 && !firstSound(); ++tries) {
        click(pad);
        waitUntil([&] { return firstSound().has_value(); }, 1500ms);
    }
    ASSERT_TRUE(firstSound()) << "the pad never sounded";

    click(deskPoint(size, [](const layout::DeskPlan& desk) {
        return layout::transportRowItems(desk.transportRow)[1].center(); // REC
    }));
    waitUntil([] { return false; }, 600ms); // the face is done with REC before the first press comes
    // Down and up at once: xdotool's click holds the button a moment, which would lengthen the gap.
    const double gap = 60 / kTempo - 0.015;
    const QStringList press{"mousedown", "1", "mouseup", "1"};
    xdotool(QStringList{"mousemove", "--window", window, QString::number(pad.x()), QString::number(pad.y())}
            << press << "sleep" << QString::number(gap, 'f', 4) << press);
    std::vector<std::int64_t> steps;
    EXPECT_TRUE(waitUntil([&] { return (steps = storedSteps(data.path())).size() >= 2; }, 30s));
    EXPECT_EQ(steps, (std::vector<std::int64_t>{0, 4}));

    expectCleanShutdown();
}
INSTANTIATE_TEST_SUITE_P(BankTempo, Q27WindowAt130, ::testing::Values(130.0, 108.0),
                         [](const ::testing::TestParamInfo<double>& tempo) {
                             return "Bank" + std::to_string(int(tempo.param));
                         });

// The server hangs (SIGSTOP) while the window plays through it: the face still answers (a sheet opens
// and closes), and one SIGTERM ends q27.
TEST_F(Q27Window, OneSignalEndsItWhileItsServerHangs) {
    const QSize size = Q27AUViewController::preferredContentSize;
    const DummyJackServer::Frozen frozen = jackd.freeze();
    click(tapePoint(size));
    const QString tape = windowNamed("^TAPE$");
    ASSERT_FALSE(tape.isEmpty()) << "the tape button did not open the tape";
    key("Escape", tape);
    ASSERT_TRUE(closed("^TAPE$"));
    expectEndsOnOneSignal(q27.process);
}

// q27 on a laptop's 1366 x 768 screen and on a large one of 1920 x 1200.
class Q27WindowOnALaptop : public Q27Window {
protected:
    Q27WindowOnALaptop() { displaySize = {1366, 768}; }
};
class Q27WindowOnALargeScreen : public Q27Window {
protected:
    Q27WindowOnALargeScreen() { displaySize = {1920, 1200}; }
};

// The window opens smaller than 560 x 1018, in the same proportions, whole on the screen with every
// pad, and its bottom-left pad plays where the layout puts it at that size.
TEST_F(Q27WindowOnALaptop, OpensWithEveryPadOnTheScreen) {
    const QRect opened = screen.geometry(window);
    const QSize preferred = Q27AUViewController::preferredContentSize;
    EXPECT_TRUE(QRect(QPoint(), displaySize).contains(opened))
        << opened.x() << "," << opened.y() << " " << opened.width() << " x " << opened.height();
    EXPECT_LT(opened.height(), preferred.height());
    EXPECT_NEAR(double(opened.width()) / opened.height(), double(preferred.width()) / preferred.height(),
                0.005);
    EXPECT_EQ(padsOutside(opened.size(), QRect(-opened.topLeft(), displaySize)), std::vector<int>{});
    EXPECT_TRUE(playsPad(opened.size(), 12)) << "the bottom-left pad did not sound";
    expectCleanShutdown();
}

// It goes no smaller than the face's minimum: the window manager is asked for no less.
TEST_F(Q27WindowOnALargeScreen, OpensAtItsPreferredSizeAndKeepsTheFacesMinimum) {
    EXPECT_EQ(screen.geometry(window).size(), Q27AUViewController::preferredContentSize);
    EXPECT_EQ(minimumSizeAsked(screen, window), Q27AUViewController::minimumContentSize);
    expectCleanShutdown();
}

// Two windows on one set of folders, side by side on a silent clock each (no JACK server), take turns
// adding a hit to pad 01's row of P1: every hit stays in patterns.json, whichever window saved last.
using Q27Windows = SilentWindowTest;

TEST_F(Q27Windows, TwoOnOneSetOfFoldersKeepEachOthersHits) {
    std::array<StartedProcess, 2> q27;
    std::array<QString, 2> windows;
    for (std::size_t i = 0; i < q27.size(); ++i) {
        q27[i].process.setProcessEnvironment(environment);
        q27[i].process.start(QStringLiteral(Q27_BINARY), {});
        const bool shown = waitUntil(
            [&] {
                const QStringList all = screen.xdotool({"search", "--onlyvisible", "--name", "^Q-27$"}, 5)
                                            .split('\n', Qt::SkipEmptyParts);
                for (const QString& candidate : all)
                    if (i == 0 || candidate != windows[0]) windows[i] = candidate;
                return !windows[i].isEmpty();
            },
            60s);
        ASSERT_TRUE(shown) << "no window " << i << ": "
                           << q27[i].process.readAllStandardError().toStdString();
        screen.xdotool({"windowmove", windows[i], QString::number(640 * int(i)), "0"});
    }

    const QSize size = screen.geometry(windows[0]).size();
    const std::vector<std::int64_t> columns{0, 4, 8, 12};
    for (std::size_t turn = 0; turn < columns.size(); ++turn) {
        SCOPED_TRACE(turn);
        screen.click(windows[turn % 2], gridCellPoint(size, int(columns[turn]), 3));
        EXPECT_TRUE(waitUntil([&] { return storedSteps(data.path()).size() == turn + 1; }, 30s));
    }
    EXPECT_EQ(storedSteps(data.path()), columns);
    for (StartedProcess& program : q27)
        expectEndsOnOneSignal(program.process, 60s);
}

} // namespace
} // namespace q27::test
