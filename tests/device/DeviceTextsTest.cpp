// The device view's texts at window sizes from the small landscape to the desk, each showing the
// longest text it can: a text that does not fit its room shrinks, and is cut short with "…" only at
// the readable size.
#include "Q27AU/device/FxKnobRow.h"
#include "Q27AU/device/Q27DeviceView.h"
#include "Q27AU/engine/realtime/PadGrid.h"
#include "Q27AU/face/FacePainting.h"
#include "tests/device/DeviceScreenFixture.h"
#include "tests/device/DrawnTexts.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace q27::test {
namespace {

class DeviceTextsTest : public DeviceScreenTest {
protected:
    Q27DeviceView view{*model, backend, true, defaults};

    // Pad J16, the last pad touched, with a sample of that name or with none (the load tag).
    void lastPadJ16(bool withSample, const QString& name) {
        model->setCurrentBankIndex(9);
        PadSlot& pad = this->pad(padIndexOfPrintedNumber(16));
        pad.setSampleURL(withSample ? std::optional(QStringLiteral("/samples/wide.wav")) : std::nullopt);
        pad.setSampleName(name);
        view.screen().select(pad);
    }

    // What the view draws now. A pad's own shortened name ends in "…" by design and is no cut.
    std::vector<DrawnTexts::Text> drawn() {
        QCoreApplication::processEvents();
        DrawnTexts texts(view.size());
        view.render(&texts);
        std::set<QString> designed;
        for (const PadSlot* pad : model->banks()[model->currentBankIndex()])
            designed.insert(pad->displayName());
        std::vector<DrawnTexts::Text> cut;
        for (const DrawnTexts::Text& text : texts.texts())
            if (text.elided() && !designed.contains(text.text)) cut.push_back(text);
        return cut;
    }

    // The window sizes, the landscape's smallest, the narrow desk and the face's least among them.
    static std::vector<QSize> sizes() {
        return {{560, 1018},  {1100, 1000}, {757, 700}, {640, 400}, {800, 500}, {1280, 800},
                {1920, 1080}, {400, 700},   {756, 700}, {600, 394}, {360, 600}};
    }
};

// Each state shows some label at its longest; at every size, a text cut short is drawn no larger
// than the readable size (within one point of rounding up to whole points).
TEST_F(DeviceTextsTest, ATextIsCutShortOnlyAtTheReadableSize) {
    view.show();
    Q27DeviceScreen& screen = view.screen();
    const struct {
        const char* name;
        std::function<void()> set;
    } states[] = {
        {"resting", [] {}},
        {"tempo learn at 400",
         [&] {
             model->setBpm(400);
             screen.setTempoLearn(true);
         }},
        {"recording armed", [&] { screen.recButtonTapped(); }},
        {"pad J16 to load", [&] { lastPadJ16(false, QStringLiteral("WWWWWWWWWWWWWWWWWW")); }},
        {"pad J16 to edit, every knob full",
         [&] {
             lastPadJ16(true, QStringLiteral("WWWWWWWWWWWWWWWWWW"));
             for (auto set : {&Q27DeviceScreen::setFxCrush, &Q27DeviceScreen::setFxDelay,
                              &Q27DeviceScreen::setFxReverb, &Q27DeviceScreen::setFxComp})
                 (screen.*set)(1);
         }},
        {"a bank with a long name",
         [&] { model->setBankName(model->currentBankIndex(), QStringLiteral("MY KIT WITH A LONG NAME")); }},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.name);
        state.set();
        for (const QSize size : sizes()) {
            SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
            view.resize(size);
            const double k = view.placement().scale;
            for (const DrawnTexts::Text& text : drawn())
                EXPECT_LT(text.pixels, readableTypePixels + k + 1e-6)
                    << text.text.toStdString() << " is cut short at " << text.pixels << " px";
        }
    }
}

// At the sizes where texts were cut short with room to spare, each label of a state is drawn whole:
// the knobs' names and readouts, the last-pad lines, the status line and the tempo readout. The
// tempo-learn prompt needs more than the smallest landscape's kit strip has.
TEST_F(DeviceTextsTest, TheirLabelsAreDrawnWholeWhereTheyHaveRoom) {
    view.show();
    Q27DeviceScreen& screen = view.screen();
    const std::vector<QSize> all{{560, 1018}, {1100, 1000}, {757, 700}, {800, 500}, {360, 600}, {640, 400}};
    const struct {
        const char* name;
        std::function<void()> set;
        QStringList whole;
        std::vector<QSize> sizes;
    } states[] = {
        {"resting",
         [] {},
         {"FILTER", "CRUSH", "DELAY", "VERB", "COMP", "LEVEL", "OFF", "80%", "—", "TAP A PAD", "♩120",
          "♩ 120"},
         all},
        {"pad J16 to load",
         [&] { lastPadJ16(false, QStringLiteral("open hat room2")); },
         {"OPEN HAT ROOM2", "PAD J16 · LOAD"},
         all},
        {"pad J16 to edit, a knob full",
         [&] {
             lastPadJ16(true, QStringLiteral("snare room 14b"));
             screen.setFxCrush(1);
         },
         {"SNARE ROOM 14B", "PAD J16 ›", "100%"},
         all},
        {"tempo learn at 135",
         [&] {
             model->setBpm(135);
             screen.setTempoLearn(true);
         },
         {"♩135 — PLAY A PAD IN TIME", "♩ 135"},
         {all.begin(), all.end() - 1}},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.name);
        state.set();
        for (const QSize size : state.sizes) {
            SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
            view.resize(size);
            QCoreApplication::processEvents();
            DrawnTexts texts(view.size());
            view.render(&texts);
            QStringList drawn;
            for (const DrawnTexts::Text& text : texts.texts())
                drawn << text.text;
            for (const QString& label : state.whole)
                EXPECT_TRUE(drawn.contains(label)) << label.toStdString() << " is not drawn whole";
        }
    }
}

} // namespace
} // namespace q27::test
