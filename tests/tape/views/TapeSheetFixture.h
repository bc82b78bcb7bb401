#pragma once
// The tape sheet shown over a tape of the test's own, with take folders in a fresh documents folder,
// previews that only record what they are asked, and counters for the sheet's dismiss and kit export.
#include "Q27AU/tape/TapeCore.h"
#include "Q27AU/tape/TapeSheetController.h"
#include "Q27AU/tape/views/TapeIconButton.h"
#include "Q27AU/tape/views/TapeSheet.h"
#include "tests/tape/TapeFixtures.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <vector>

namespace q27::test {

// `over` laid on the opaque `under` at its own opacity.
inline QColor blended(const QColor& over, const QColor& under) {
    const double a = over.alphaF();
    return QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)),
                            float(over.greenF() * a + under.greenF() * (1 - a)),
                            float(over.blueF() * a + under.blueF() * (1 - a)));
}

// Within a few levels per channel, for antialiased and blended pixels.
inline ::testing::AssertionResult near(const QColor& seen, const QColor& expected, int tolerance = 3) {
    if (std::abs(seen.red() - expected.red()) <= tolerance &&
        std::abs(seen.green() - expected.green()) <= tolerance &&
        std::abs(seen.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << seen.name().toStdString() << " is not near " << expected.name().toStdString();
}

class TapeSheetTest : public ModelTest {
protected:
    TapeCore tape{240, false};
    std::unique_ptr<Q27Model> model = makeModel();
    std::vector<QString> played;
    int dismissed = 0;
    int kitExports = 0;

    QString takes() const { return documents() + "/Takes"; }

    TapeSheetController::Setup setup() {
        return {takes(),
                defaults,
                [] { return QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)); },
                [this](const QString& path) { return std::make_unique<FakePlayer>(path, &played); },
                TakeWriters::standard(),
                "",
                FileCoordinator::passThrough()};
    }

    // The sheet shown at a size, laid out.
    std::unique_ptr<TapeSheet> open(QSize size = {540, 620}) {
        auto sheet = std::make_unique<TapeSheet>(
            *model, tape, setup(), [this] { ++dismissed; }, [this] { ++kitExports; });
        sheet->resize(size);
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        settle();
        return sheet;
    }

    // Lets posted layout requests land, twice for layouts that a first pass changes.
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
    }

    // A take folder put there by a file manager.
    GravelTake placed(const QString& name, const QStringList& files = {"audio.wav"}) {
        for (const QString& file : files)
            writeAll(takes() + "/" + name + "/" + file, "x");
        return *GravelTake::fromFolder(takes() + "/" + name);
    }

    // The button whose hint (its accessible name) is `hint`, or null.
    static TapeIconButton* button(const QWidget& in, const QString& hint) {
        for (TapeIconButton* button : in.findChildren<TapeIconButton*>())
            if (button->accessibleName() == hint) return button;
        return nullptr;
    }
};

} // namespace q27::test
