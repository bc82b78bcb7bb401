// The pattern grid as a widget: its gestures through the widget's own mapping (scale, label column,
// scroll) with the screen's clock and the main scheduler under the test's hand, what a lost release
// does, and pixel probes of the hits.
#include "Q27AU/device/PatternGridView.h"
#include "Q27AU/engine/realtime/PadGrid.h"
#include "Q27AU/face/Palette.h"
#include "tests/device/DeviceScreenFixture.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTouchEvent>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace q27;
using namespace q27::test;

namespace {

// Sends mouse, wheel, touch and window events straight to a pattern grid four rows high, then
// checks the store, the patterns file, the screen's state and the painted pixels. The fixture puts
// the grid in a coloured window. There cell() turns a column and a visible row into widget pixels,
// mouse() delivers an event at that spot at once, and wait() moves time on so that holds and
// lock-outs run. Store, file and screen carry over from one loop turn to the next, so the table
// tests reset them and let a second pass before the next gesture.
PatternEvent hit(std::int64_t step, std::int64_t pad, std::optional<float> velocity = std::nullopt) {
    return PatternEvent{step, pad, velocity, std::nullopt};
}

// A 4-row grid of rows 27 high, 540 points wide, at twice the points in pixels; it opens on the
// bottom rows, so its last visible row is pad 12 (printed 01) and the one above it pad 13.
constexpr double k = 2;
constexpr double rowHeight = 27;
// What the label column leaves of the 540 points, shared by the 16 steps of one bar.
constexpr double columnWidth = (540 - PatternGridView::gutter) / 16;

class PatternGridViewTest : public DeviceScreenTest {
protected:
    // Declared ahead of the window, so it is destroyed after it: the window owns the grid, and the
    // grid is built on this screen.
    std::unique_ptr<Q27DeviceScreen> screen = makeScreen();
    QWidget window;
    PatternGridView* grid = nullptr;
    PatternStore& store = model->patternStore();

    // The window is filled with the chassis colour because the grid is grabbed together with it: a
    // pixel the grid leaves unpainted then reads as exactly that colour. At k = 2 the grid is 1080
    // by 216 pixels.
    void SetUp() override {
        window.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Palette::chassis());
        window.setPalette(palette);
        grid = new PatternGridView(*screen, 4, rowHeight, k, &window);
        grid->setGeometry(0, 0, int(540 * k), int(4 * rowHeight * k));
        window.resize(grid->size());
        window.show();
    }

    // The centre of a cell of the visible rows, in widget pixels, moved by (dx, dy) points.
    static QPointF cell(int column, int visibleRow, QPointF by = {}) {
        // The offset is added before scaling, so it counts in points: cell(2, 3) lies at 3.5 * 27
        // = 94.5 points, 189 pixels down, and an offset of 11 points moves it by 22 pixels.
        return (QPointF(PatternGridView::gutter + (column + 0.5) * columnWidth,
                        (visibleRow + 0.5) * rowHeight) +
                by) *
               k;
    }
    void mouse(QEvent::Type type, QPointF at) {
        // Qt's convention for mouse events: a move names no button of its own but reports the left
        // one as held, and a release names the left button but no longer counts it as held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, grid->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &event);
    }
    std::vector<PatternEvent> saved() const {
        // Saves have to finish first, or the file could still show the state before the gesture. A
        // file that can't be decoded, or one without the key 0_0, counts as no hits.
        store.waitForSaves();
        const auto file = PatternStore::decodePatterns(readAll(productFolder() + "/patterns.json"));
        return file && file->contains("0_0") ? file->at("0_0") : std::vector<PatternEvent>{};
    }
    QColor pixel(QPointF at) { return window.grab().toImage().pixelColor(at.toPoint()); }
};

struct Step {
    enum Kind { press, move, release, wait } kind;
    double value = 0; // seconds for wait
    QPointF by = {};  // points from the cell's centre
};

} // namespace

TEST_F(PatternGridViewTest, GesturesThroughTheWidget) {
    using S = Step;
    // The pairs close in on the limits: a tap ends between 0.31 and 0.33 s. 11 points right and 11
    // down are 15.6 in a straight line and still tap while 12 down do not, so each axis is judged
    // by itself. Down 70 takes 0.575 off the full level of 1; at that rate 140 up would reach
    // 2.15, so 1.3 is a ceiling. Two cases move in the release alone, whose position counts too.
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<PatternEvent> events;
        std::optional<std::int64_t> pinnedBar = std::nullopt;
    } cases[] = {
        {"a tap of 0.31 s adds the hit", {{S::press}, {S::wait, 0.31}, {S::release}}, {hit(2, 12)}},
        {"0.33 s is no tap", {{S::press}, {S::wait, 0.33}, {S::release}}, {}},
        {"11 points right and down still tap",
         {{S::press}, {S::move, 0, {11, 11}}, {S::release, 0, {11, 11}}},
         {hit(2, 12)}},
        {"12 points down do not", {{S::press}, {S::release, 0, {0, 12}}}, {}},
        {"a hold makes the hit and dragging up 140 raises it to 1.3",
         {{S::press}, {S::wait, 0.35}, {S::move, 0, {0, -140}}, {S::release, 0, {0, -140}}},
         {hit(2, 12, 1.3f)}},
        {"down 70 gives 0.425",
         {{S::press}, {S::wait, 0.4}, {S::move, 0, {0, 70}}, {S::release, 0, {0, 70}}},
         {hit(2, 12, 0.425f)}},
        {"a tap 0.2 s after a hold's end does nothing",
         {{S::press},
          {S::wait, 0.35},
          {S::release},
          {S::wait, 0.1},
          {S::press},
          {S::wait, 0.1},
          {S::release}},
         {hit(2, 12)}},
        {"40 left with 10 down shows the next bar",
         {{S::press}, {S::move, 0, {-40, 10}}, {S::release, 0, {-40, 10}}},
         {},
         1},
        {"40 right with 30 down is nothing", {{S::press}, {S::release, 0, {40, 30}}}, {}},
    };
    // The swipe to the left needs a second bar to go to. The loop's reset clears hits but does not
    // set the bar count again, so once is enough.
    store.setPatternBars("0_0", 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.setPattern("0_0", {});
        // Clears the file as well; otherwise a case that expects no hits could read those of the
        // case before.
        store.save();
        screen->setPinnedBar(std::nullopt);
        wait(1); // clear of the last case's lock-out
        for (const Step& s : c.steps) {
            switch (s.kind) {
            case Step::press:
                mouse(QEvent::MouseButtonPress, cell(2, 3));
                break;
            case Step::move:
                mouse(QEvent::MouseMove, cell(2, 3, s.by));
                break;
            case Step::release:
                mouse(QEvent::MouseButtonRelease, cell(2, 3, s.by));
                break;
            case Step::wait:
                wait(s.value);
                break;
            }
        }
        EXPECT_EQ(store.events(0, 0), c.events);
        // Memory and file must agree once the gesture is over.
        EXPECT_EQ(saved(), c.events);
        EXPECT_EQ(screen->pinnedBar(), c.pinnedBar);
        // No gesture may leave a hold open, whichever way it ended.
        EXPECT_FALSE(screen->gridHold());
    }
}

TEST_F(PatternGridViewTest, TheLevelIsSavedWhenTheHoldEndsAndALostReleaseEndsIt) {
    // The plain release comes first as the yardstick; the other four must end the hold with the
    // same result, though they bring no position of their own.
    const std::vector<std::pair<const char*, std::function<void()>>> losses{
        {"release",
         [&] {
             mouse(QEvent::MouseButtonRelease, cell(4, 2, {0, 70}));
         }},
        {"window deactivated",
         [&] {
             QEvent deactivate(QEvent::WindowDeactivate);
             QCoreApplication::sendEvent(grid, &deactivate);
         }},
        {"hidden",
         [&] {
             grid->hide();
             // Shown again so that the taps below, and the next turn, meet a visible grid.
             grid->show();
         }},
        {"left without buttons",
         [&] {
             QEvent leave(QEvent::Leave);
             QCoreApplication::sendEvent(grid, &leave);
         }},
        {"touch cancelled",
         [&] {
             QTouchEvent cancel(QEvent::TouchCancel);
             QCoreApplication::sendEvent(grid, &cancel);
         }},
    };
    for (const auto& [name, loseTheRelease] : losses) {
        SCOPED_TRACE(name);
        // A hit on another pad, which must come through the hold untouched. It also shows the
        // order: the new hit is appended after it, although its step 4 comes before step 5.
        store.setPattern("0_0", {hit(5, 7)});
        store.save();
        wait(1);
        mouse(QEvent::MouseButtonPress, cell(4, 2)); // pad 13, step 4
        // Long enough for the hold to start, which stores and saves the hit at full level before
        // any drag.
        wait(0.35);
        ASSERT_TRUE(screen->gridHold());
        mouse(QEvent::MouseMove, cell(4, 2, {0, 70}));
        EXPECT_EQ(store.events(0, 0), (std::vector<PatternEvent>{hit(5, 7), hit(4, 13, 0.425f)}));
        // While the drag goes on, memory already has 0.425 but the file still has the hit without
        // a level.
        EXPECT_EQ(saved(), (std::vector<PatternEvent>{hit(5, 7), hit(4, 13)}))
            << "the level waits for the end";
        // 0.425 reads as 42, not 43.
        EXPECT_EQ(screen->gridHold()->readout, "LVL 42%");

        loseTheRelease();
        EXPECT_FALSE(screen->gridHold());
        EXPECT_EQ(saved(), (std::vector<PatternEvent>{hit(5, 7), hit(4, 13, 0.425f)}));
        // Taps work again once the lock-out has passed.
        wait(0.3);
        // Step 5 in the top visible row, a free cell, so a working tap makes the count three.
        mouse(QEvent::MouseButtonPress, cell(5, 0));
        mouse(QEvent::MouseButtonRelease, cell(5, 0));
        EXPECT_EQ(store.events(0, 0).size(), 3u);
    }
}

TEST_F(PatternGridViewTest, LabelsOpenAtTheBottomAuditionAndScroll) {
    loaded(12);
    // 16 rows less the 4 visible ones leave 12 above the view.
    EXPECT_EQ(grid->scrollOffset(), 12 * rowHeight) << "rows 04 03 02 01 show";
    const QPointF label = QPointF(20, 3.5 * rowHeight) * k;
    mouse(QEvent::MouseButtonPress, label);
    mouse(QEvent::MouseButtonRelease, label);
    // Comparing the whole list also proves that press and release together trigger the pad once,
    // not twice.
    EXPECT_EQ(backend.callsOf("trigger"), QStringList{"trigger 12 1"});
    EXPECT_EQ(screen->lastPad(), &pad(12));

    // A wheel notch is 120 in Qt's angle delta, so 240 is two notches up. The pixel delta stays
    // empty, and each notch moves one row: 12 becomes 10.
    QWheelEvent up(QPointF(100, 20), grid->mapToGlobal(QPointF(100, 20)), {}, {0, 240}, Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(grid, &up);
    EXPECT_EQ(grid->scrollOffset(), 10 * rowHeight);
    // A tap now lands two rows further up: pad 15 (printed 04) shows in the last visible row.
    mouse(QEvent::MouseButtonPress, cell(0, 3));
    mouse(QEvent::MouseButtonRelease, cell(0, 3));
    // At offset 10 the view holds rows 10 to 13 of 16, counted from 0, so its last row is the one
    // printed 03, two above 01.
    EXPECT_EQ(store.events(0, 0), std::vector<PatternEvent>{hit(0, padIndexOfPrintedNumber(3))});

    grid->setRows(2, rowHeight);
    grid->resize(grid->width(), int(2 * rowHeight * k));
    // The offset was 10 before; with two rows visible the bottom lies at 16 - 2 = 14.
    EXPECT_EQ(grid->scrollOffset(), 14 * rowHeight) << "back at the bottom when the rows change";
}

TEST_F(PatternGridViewTest, AGridWithoutCellsTakesNothing) {
    // The second number is the height of a row, not their count, which stays 4. One grid is too
    // narrow for columns beside the labels, the other has rows of no height.
    for (const auto& [width, rows] : {std::pair{60.0, 27.0}, std::pair{540.0, 0.0}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << rows);
        grid->setRows(4, rows);
        grid->resize(int(width * k), grid->height());
        // Keeps the press inside the widget: at 59 points in the narrow grid, at 100 in the wide
        // one.
        const QPointF at = QPointF(std::min(width - 1, 100.0), 10) * k;
        mouse(QEvent::MouseButtonPress, at);
        // Past the hold time, so neither a hold with a drag nor the tap that follows may store
        // anything.
        wait(0.4);
        mouse(QEvent::MouseMove, at + QPointF(0, 50));
        mouse(QEvent::MouseButtonRelease, at + QPointF(0, 50));
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at);
        EXPECT_TRUE(store.events(0, 0).empty());
        window.grab(); // paints without cells
    }
}

TEST_F(PatternGridViewTest, PictureOfHitsAndThePlayingColumn) {
    loaded(12);
    // Row 01 (pad 12): full level in column 1, loud (1.3) in column 3, quiet (0.3) in column 5.
    store.setPattern("0_0", {hit(1, 12), hit(3, 12, 1.3f), hit(5, 12, 0.3f), hit(7, 12)});
    const QColor ink = withOpacity(Palette::ink(), 0.9);
    // Source-over blending on an opaque ground: ink at 0.9 keeps a tenth of the chassis colour.
    const auto blended = [](QColor over, QColor under) {
        const double a = over.alphaF();
        return QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)),
                                float(over.greenF() * a + under.greenF() * (1 - a)),
                                float(over.blueF() * a + under.blueF() * (1 - a)));
    };
    // Blended colours may be off by rounding, up to 2 per channel. Opaque accent and bare chassis
    // are compared exactly instead.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
               std::abs(a.blue() - b.blue()) <= 2;
    };
    EXPECT_TRUE(near(pixel(cell(1, 3)), blended(ink, Palette::chassis())));
    EXPECT_EQ(pixel(cell(3, 3)), Palette::accent()) << "louder than full level";
    // 0.3 of the row above the centre: inside a loud hit's box, outside a quiet one's.
    EXPECT_EQ(pixel(cell(3, 3, {0, -0.3 * rowHeight})), Palette::accent());
    EXPECT_EQ(pixel(cell(5, 3, {0, -0.3 * rowHeight})), Palette::chassis());
    // A quiet hit has the same ink as a full one: its level shows in the size of the box, not in
    // the opacity.
    EXPECT_TRUE(near(pixel(cell(5, 3)), blended(ink, Palette::chassis())));

    screen->startPattern();
    screen->followSixteenth(7, screen->now(), stepAt120);
    EXPECT_EQ(pixel(cell(7, 3)), Palette::accent()) << "a hit in the playing column";
    // Half a row below the centre of visible row 2 is 81 points down, the border to row 3, where
    // no hit's box covers the column's tint.
    const QPointF between = cell(7, 2, {0, rowHeight / 2});
    EXPECT_TRUE(near(pixel(between), blended(withOpacity(Palette::accent(), 0.14), Palette::chassis())));
    // Same height, one column to the left: the tint keeps to the playing column.
    EXPECT_EQ(pixel(cell(6, 2, {0, rowHeight / 2})), Palette::chassis());
}
