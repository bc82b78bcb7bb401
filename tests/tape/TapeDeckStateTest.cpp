// The tape deck without pixels: points, snapping, zoom, labels, buttons, the well's picture and the
// transport requests it leaves on the tape.
#include "Q27AU/tape/TapeDeckState.h"
#include "Q27AU/tape/SessionSpool.h"
#include "Q27AU/tape/TapeCore.h"
#include "tests/tape/TapeFixtures.h"
#include "tests/tape/TapeFiller.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace q27 {
namespace {

using test::TapeFiller;

constexpr double width = 1000;

class TapeDeckTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(dir.filePath("defaults.json"));
    TapeCore tape{240, true};
    std::optional<BarGrid> grid;
    int dismissed = 0;

    TapeDeckHost host() {
        TapeDeckHost h;
        h.subtitle = "· ALWAYS ROLLING";
        h.onExport = [](double, double) { return ExportResult{"TAKE SAVED · WAV + KIT", true}; };
        h.barGrid = [this] { return grid; };
        h.dismiss = [this] { ++dismissed; };
        return h;
    }
    std::unique_ptr<TapeDeckState> deck(TapeDeckHost h) {
        return std::make_unique<TapeDeckState>(tape, std::move(h), defaults);
    }
    std::unique_ptr<TapeDeckState> deck() { return deck(host()); }
    // Some seconds of history at 100 frames a second, reviewing.
    void history(double seconds) {
        TapeFiller(tape).sampleRate(100).ring(24000).roll(static_cast<std::int64_t>(seconds * 100)).review();
    }
};

TEST_F(TapeDeckTest, EmptyLiveTape) {
    auto d = deck();
    d->setWellSize(width, 84);
    EXPECT_EQ(d->behindLabel(), std::nullopt);
    EXPECT_EQ(d->lengthLabel(), "0.0s");
    EXPECT_FALSE(d->lengthIsBars());
    EXPECT_EQ(d->zoomLabel(), std::nullopt);
    EXPECT_EQ(d->visibleRange(), std::pair(0.0, 10.0));
    EXPECT_EQ(d->toast(), std::nullopt);
    const WellPicture& well = d->well();
    EXPECT_TRUE(well.bars.empty());
    EXPECT_TRUE(well.noteTicks.empty());
    EXPECT_EQ(well.band, std::nullopt);
    EXPECT_TRUE(well.live);
    EXPECT_EQ(well.headX, width);
    EXPECT_EQ(d->xAt(d->inBehind(), width), width); // both handles at the right end
}

TEST_F(TapeDeckTest, DraggingThePoints) {
    auto d = deck();
    d->setIn(0, width);
    EXPECT_EQ(d->inBehind(), 10);
    EXPECT_EQ(d->lengthLabel(), "10.0s");
    d->setIn(width + 50, width);
    EXPECT_EQ(d->inBehind(), 0.05);

    // The ruler, its handles where they were last drawn.
    const auto rulerDrag = [&](double x) {
        d->moveNearerPoint(x, width, d->xAt(d->inBehind(), width), d->xAt(d->outBehind(), width));
    };
    d->setIn(400, width); // in 6
    rulerDrag(700);       // halfway between the handles: the in point moves, to 3
    EXPECT_DOUBLE_EQ(d->inBehind(), 3);
    EXPECT_EQ(d->outBehind(), 0);
    rulerDrag(900); // out to 1
    EXPECT_DOUBLE_EQ(d->outBehind(), 1);
    d->moveNearerPoint(600, width, 700, 640); // the out handle dragged past in: stops at in - 0.05
    EXPECT_DOUBLE_EQ(d->outBehind(), 2.95);
    EXPECT_EQ(tape.playEndRequest(), 0); // the empty tape holds nothing to end at
    d->backToLive();
    EXPECT_EQ(d->lengthLabel(), "0.0s");
    EXPECT_TRUE(tape.liveRequest);

    // Out dragged past an in point nearer than the gap never goes below 0.
    d->setIn(width - 3, width); // in 0.05
    d->moveNearerPoint(width, width, 0, width);
    d->moveNearerPoint(width - 10, width, 0, width);
    EXPECT_EQ(d->outBehind(), 0);
    EXPECT_GE(d->outBehind(), 0);
}

TEST_F(TapeDeckTest, ZoomStepsAndLabels) {
    auto d = deck();
    d->setIn(200, width); // in 8
    const std::vector<std::tuple<void (TapeDeckState::*)(), double, std::optional<QString>, double>> steps = {
        {&TapeDeckState::zoomIn, 2, "×2", 1.5},        {&TapeDeckState::zoomIn, 4, "×4", 2.75},
        {&TapeDeckState::zoomIn, 5, "×5", 3},          {&TapeDeckState::zoomIn, 5, "×5", 3},
        {&TapeDeckState::zoomOut, 2.5, "×2", 2},       {&TapeDeckState::zoomOut, 1.25, "×1", 0},
        {&TapeDeckState::zoomOut, 1, std::nullopt, 0},
    };
    for (const auto& [step, zoom, label, lo] : steps) {
        (d.get()->*step)();
        SCOPED_TRACE(zoom);
        EXPECT_EQ(d->zoom(), zoom);
        EXPECT_EQ(d->zoomLabel(), label);
        // Centred on the selection's middle (4 s), clamped to 0 ... 10.
        EXPECT_DOUBLE_EQ(d->visibleRange().first, lo);
        EXPECT_DOUBLE_EQ(d->visibleRange().second, lo + 10 / zoom);
    }
}

TEST_F(TapeDeckTest, SnappingToABarGrid) {
    history(30);
    grid = BarGrid{0, 2};
    auto d = deck();
    EXPECT_EQ(d->gap(), 2);
    const std::vector<std::pair<double, double>> snaps = {{3.1, 4}, {31, 30}, {0.9, 0}, {-5, 0}, {2.999, 2}};
    for (const auto& [t, snapped] : snaps)
        EXPECT_EQ(d->snap(t), snapped) << t;

    d->setIn(width - 66.7, width); // 2.001 s snaps to 2
    EXPECT_EQ(d->inBehind(), 2);
    EXPECT_EQ(d->lengthLabel(), "1 BAR");
    EXPECT_TRUE(d->lengthIsBars());

    grid = BarGrid{0.001, 2}; // an in point off the bars by 0.001 still reads as whole bars
    d->setIn(width - 133, width);
    EXPECT_DOUBLE_EQ(d->inBehind(), 4.001);
    grid = BarGrid{0, 2};
    EXPECT_EQ(d->lengthLabel(), "2 BARS");

    for (const BarGrid ignored : {BarGrid{0, 0.2}, BarGrid{-1, 2}}) {
        grid = ignored;
        EXPECT_EQ(d->validGrid().has_value(), false);
        EXPECT_EQ(d->snap(3.1), 3.1);
        EXPECT_EQ(d->lengthLabel(), "4.0s");
    }

    // With a grid, an out point dragged past the in point stays where it was.
    grid = BarGrid{0, 2};
    d->setIn(0, width);                               // 30
    d->moveNearerPoint(width - 100, width, 0, width); // out to 4
    EXPECT_EQ(d->outBehind(), 4);
    d->moveNearerPoint(30, width, 200, d->xAt(4, width)); // 29 s is past 30 - 2: out stays
    EXPECT_EQ(d->outBehind(), 4);
}

TEST_F(TapeDeckTest, TransportRequestsAndToasts) {
    auto d = deck();
    d->playSelection(); // no selection on an empty tape: from min(0, 15) = 0
    EXPECT_EQ(d->inBehind(), 0);
    EXPECT_EQ(tape.playRequest, 1);
    EXPECT_EQ(tape.seekRequest(), 0);

    d->toggleLoop();
    EXPECT_TRUE(tape.loopSelection);
    d->toggleReels();
    EXPECT_FALSE(tape.capturing);
    EXPECT_EQ(d->toast(), "REELS STOPPED — NOTHING LANDS");
    d->toggleReels();
    EXPECT_TRUE(tape.capturing);
    EXPECT_EQ(d->toast(), std::nullopt);
    d->exportSelection();
    EXPECT_EQ(d->toast(), "DRAG BACK AND SET IN/OUT FIRST");
    d->toggleReels();
    d->toggleReels(); // rolling again clears any toast
    EXPECT_EQ(d->toast(), std::nullopt);

    tape.liveRequest = false;
    d->toggleReels();
    d->disappeared();
    EXPECT_FALSE(tape.loopSelection);
    EXPECT_TRUE(tape.capturing);
    EXPECT_TRUE(tape.liveRequest);

    tape.liveRequest = false;
    d->trigger(DeckAction::close);
    EXPECT_TRUE(tape.liveRequest);
    EXPECT_EQ(dismissed, 1);

    history(20);
    auto reviewing = deck();
    reviewing->playSelection();
    EXPECT_EQ(reviewing->inBehind(), 15);
    EXPECT_EQ(tape.seekRequest(), 2000 - 1500);
    EXPECT_EQ(tape.playEndRequest(), 2000);
}

TEST_F(TapeDeckTest, Buttons) {
    auto plain = deck();
    const auto hints = [](const std::vector<DeckButton>& buttons) {
        QStringList out;
        for (const DeckButton& b : buttons)
            out << b.hint;
        return out;
    };
    EXPECT_EQ(hints(plain->transportButtons()),
              (QStringList{"Stop the reels", "Back to live", "Play the selection", "Loop the selection",
                           "Zoom out", "Zoom in"}));
    EXPECT_EQ(plain->transportButtons()[0].tint, DeckTint::red);
    EXPECT_EQ(hints(plain->actionButtons()), QStringList{"Export the selection"});
    EXPECT_FALSE(plain->showsShelfPrint());
    plain->toggleReels();
    plain->toggleLoop();
    const std::vector<DeckButton> changed = plain->transportButtons();
    EXPECT_EQ(
        changed[0],
        (DeckButton{DeckAction::reels, "record.circle", "Roll the reels", false, DeckTint::inkFaint, {}}));
    EXPECT_EQ(changed[3], (DeckButton{DeckAction::loop, "repeat", "Stop looping", true, DeckTint::none, {}}));
    EXPECT_EQ(plain->closeButton().hint, "Close the tape");

    TapeDeckHost full = host();
    full.sessionURL = [this] { return std::optional(dir.filePath("s.wav")); };
    full.crateName = [] { return CrateName{"Q-27", "groove", 92}; };
    full.shelfSend = [](auto) {};
    auto d = deck(full);
    EXPECT_TRUE(d->showsShelfPrint());
    QStringList captions;
    for (const DeckButton& b : d->actionButtons())
        captions << b.caption;
    EXPECT_EQ(captions, (QStringList{"SESSION", "TAKES", "CRATE", "SHELF"}));
    EXPECT_EQ(d->actionButtons()[0],
              (DeckButton{DeckAction::session, "largecircle.fill.circle", "Record the whole session", false,
                          DeckTint::inkDim, "SESSION"}));
    d->trigger(DeckAction::session);
    EXPECT_EQ(d->toast(), "SESSION ROLLING — UP TO AN HOUR");
    EXPECT_EQ(d->actionButtons()[0], (DeckButton{DeckAction::session, "stop.circle.fill", "Stop the session",
                                                 false, DeckTint::red, "SESSION"}));
    d->trigger(DeckAction::session);
    EXPECT_EQ(d->toast(), "SESSION DOWN — NOTHING RECORDED");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("s.wav"))) << "nothing on the tape: no file";

    // A session that caught frames is in the folder.
    TapeFiller filler(tape);
    filler.sampleRate(100).ring(24000);
    d->trigger(DeckAction::session);
    filler.roll(500);
    d->trigger(DeckAction::session);
    EXPECT_EQ(d->toast(), "SESSION DOWN — IN THE FOLDER");
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("s.wav")));
    QFile::remove(dir.filePath("s.wav"));

    // A session whose file cannot be made says so and does not roll.
    for (const std::optional<QString>& url :
         {std::optional<QString>(), std::optional(dir.filePath("no/s.wav"))}) {
        full.sessionURL = [url] { return url; };
        auto failing = deck(full);
        failing->toggleSession();
        EXPECT_EQ(failing->toast(), "COULD NOT START THE SESSION");
        EXPECT_FALSE(tape.session().isRecording());
    }
}

TEST_F(TapeDeckTest, TheShelfPrintSetting) {
    auto d = deck();
    EXPECT_FALSE(d->printsToShelf());
    defaults->registerDefaults({{TapeDeckState::printsToShelfKey, true}});
    EXPECT_TRUE(d->printsToShelf());
    d->trigger(DeckAction::shelfPrint);
    EXPECT_FALSE(d->printsToShelf());
    EXPECT_EQ(defaults->boolValue(TapeDeckState::printsToShelfKey), false);
}

TEST_F(TapeDeckTest, ExportAndTheShelfSend) {
    history(20);
    defaults->set(TapeDeckState::printsToShelfKey, true);
    std::vector<std::pair<double, double>> exported;
    ExportResult result{"TAKE SAVED · WAV + KIT", true};
    int sends = 0;
    std::function<void(const QString&)> pending;
    TapeDeckHost h = host();
    h.onExport = [&](double in, double out) {
        exported.emplace_back(in, out);
        return result;
    };
    h.shelfSend = [&](std::function<void(const QString&)> completion) {
        ++sends;
        pending = std::move(completion);
    };
    auto d = deck(h);

    // The guard: a selection of 0.06 s or less on recorded audio is no selection.
    d->setIn(width - 2.995, width); // 0.0599 s of the 20 s window
    d->exportSelection();
    EXPECT_EQ(d->toast(), "DRAG BACK AND SET IN/OUT FIRST");
    EXPECT_TRUE(exported.empty());
    d->setIn(width - 3.05, width); // 0.061 s
    d->exportSelection();
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(d->toast(), "TAKE SAVED · WAV + KIT");
    ASSERT_EQ(sends, 1);
    pending("THIS APP HAS NO NAME ON THE SHELF");
    EXPECT_EQ(d->toast(), "THIS APP HAS NO NAME ON THE SHELF");

    // A failed export sends nothing (the newest take would be an older one).
    result = {"EXPORT FAILED — NO SPACE LEFT ON DEVICE", false};
    d->exportSelection();
    EXPECT_EQ(d->toast(), "EXPORT FAILED — NO SPACE LEFT ON DEVICE");
    EXPECT_EQ(sends, 1);

    // Without the shelf print, no send; an answer after the deck has gone lands nowhere.
    result.saved = true;
    d->exportSelection();
    EXPECT_EQ(sends, 2);
    d.reset();
    pending("ALREADY ON THE SHELF");
    auto quiet = deck(h);
    quiet->toggleShelfPrint();
    quiet->setIn(0, width);
    quiet->exportSelection();
    EXPECT_EQ(sends, 2);
}

TEST_F(TapeDeckTest, TheWellShowsHeldAudioAtItsOwnTimes) {
    // 5 s of history at 48 kHz in a 10 s well: peaks and notes sit on the right half only.
    TapeFiller filler(tape);
    filler.ring(48000 * 6).roll(48000 * 5).review();
    for (int stride = 0; stride < 50; ++stride)
        filler.peak(stride, stride == 20 ? 2.0f : 0.5f);         // stride 20 is 2.95 ... 3.05 s behind live
    filler.note(48000 * 2, 60, true).note(48000 * 3, 60, false); // 3 s behind live
    auto d = deck();
    d->setWellSize(width, 84);
    d->setIn(width * 0.6, width); // 4 s

    const WellPicture& well = d->well();
    ASSERT_FALSE(well.bars.empty());
    EXPECT_EQ(well.bars.size(), 250u); // half the well, a bar every 2 points
    EXPECT_DOUBLE_EQ(well.bars.front().x, width / 2);
    EXPECT_LE(well.bars.back().x + well.bars.back().width, width);
    double loudest = 0;
    for (const WellPicture::Bar& bar : well.bars) {
        if (bar.height > 79) loudest = bar.x;
        EXPECT_EQ(bar.selected, bar.x >= 600);
    }
    EXPECT_NEAR(loudest, d->xAt(3, width), 12);
    EXPECT_EQ(well.bars.front().height, 0.5 * 80);
    ASSERT_EQ(well.noteTicks.size(), 1u);
    EXPECT_NEAR(well.noteTicks[0], d->xAt(3, width), 0.01);
    EXPECT_EQ(well.band, std::pair(600.0, width));
    EXPECT_FALSE(well.live);
    EXPECT_EQ(well.headX, d->xAt(5, width)); // the head stands where nothing moved it: frame 0
}

} // namespace
} // namespace q27
