// The deck's selection actions that write: crate prints and shelf filings, on a filled tape with the
// family's containers in temporary folders.
#include "Q27AU/tape/TapeDeckActions.h"
#include "Q27AU/tape/GravelLibrary.h"
#include "Q27AU/tape/TapeCore.h"
#include "Q27AU/tape/TapeDeckState.h"
#include "platform/Dispatch.h"
#include "tests/tape/TapeFixtures.h"
#include "tests/support/ScopedEnv.h"
#include "tests/tape/TapeFiller.h"

#include <QTemporaryDir>

namespace q27 {
namespace {

// A fixed clock, which gives the 250102-030405 in the file names and makes repeated prints collide
// within one second.
const QDateTime jan2{QDate(2025, 1, 2), QTime(3, 4, 5)};

class TapeDeckActionsThreads : public ::testing::Test {
protected:
    // Declared first because the initialisers below build their paths in it. Members are destroyed
    // in reverse order, so the folder also outlives them.
    QTemporaryDir dir;
    test::ScopedEnv groups{"Q27_APP_GROUPS_DIR", made("groups")};
    test::ScopedEnv icloud{"Q27_ICLOUD_DIR", made("icloud")};
    test::ScopedEnv temporary{"TMPDIR", made("tmp")};
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(dir.filePath("defaults.json"));
    TapeCore tape{240, false};
    std::optional<BarGrid> grid;
    QString bankName = "groove";

    // Twenty seconds in a ring of thirty, so the whole take is held and frame 0 is still readable.
    TapeDeckActionsThreads() { test::TapeFiller(tape).ring(48000 * 30).roll(48000 * 20).review(); }

    QString crate() const { return dir.filePath("groups/" + GravelLibrary::familyAppGroupID() + "/Crate"); }
    QString shelf() const {
        return dir.filePath("icloud/" + GravelLibrary::familyICloudContainerID() +
                            "/Documents/GRAVEL/SOUNDS/SOUNDS");
    }
    // Makes only the app group's container, not the Crate folder inside it. Until this runs the
    // crate counts as absent, and the first print creates the folder.
    void reachCrate() { QDir().mkpath(dir.filePath("groups/" + GravelLibrary::familyAppGroupID())); }
    void reachICloud() { QDir().mkpath(dir.filePath("icloud/" + GravelLibrary::familyICloudContainerID())); }

    // The host's callbacks read `grid` and `bankName` when they are called, so a test can change
    // either after the deck is built. The in point is the exception: `setIn` runs here, so a grid
    // meant to snap it has to be set beforehand.
    std::unique_ptr<TapeDeckState> deck() {
        TapeDeckHost host;
        host.onExport = [](double, double) { return ExportResult{}; };
        host.crateName = [this] { return CrateName{"Q-27", bankName, 92}; };
        host.barGrid = [this] { return grid; };
        auto d = std::make_unique<TapeDeckState>(tape, std::move(host), defaults, [] { return jan2; });
        d->setIn(1000 - 100, 1000); // 2 s of the 20 s window
        return d;
    }

private:
    QString made(const QString& name) {
        QDir(dir.path()).mkpath(name);
        return dir.filePath(name);
    }
};

TEST_F(TapeDeckActionsThreads, CratePrints) {
    EXPECT_EQ(printToCrate(tape, "Q-27", "groove", 92, 2, 0, jan2), "NO FAMILY CRATE ON THIS BUILD");
    reachCrate();
    TapeCore live(240, false);
    EXPECT_EQ(printToCrate(live, "Q-27", "groove", 92, 2, 0, jan2), "NOTHING ON TAPE THERE");

    EXPECT_EQ(printToCrate(tape, "Q-27", "groove", 92, 2, 0, jan2), "IN THE FAMILY CRATE — OPEN IT IN D-8");
    // One second instead of two, so the lengths checked below tell which print went to which file.
    EXPECT_EQ(printToCrate(tape, "Q-27", "groove", 92, 1, 0, jan2), "IN THE FAMILY CRATE — OPEN IT IN D-8");
    // The same name in the same second: a second file, the first untouched.
    EXPECT_EQ(test::entries(crate()),
              (QStringList{"Q-27 GROOVE 92BPM 250102-030405 2.wav", "Q-27 GROOVE 92BPM 250102-030405.wav"}));
    const auto first = test::readWav(crate() + "/Q-27 GROOVE 92BPM 250102-030405.wav");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->channels, 2);
    EXPECT_EQ(first->sampleRate, 48000);
    EXPECT_EQ(first->left, test::tapeSamples(tape.audio(2, 0)->left));
    EXPECT_EQ(test::readWav(crate() + "/Q-27 GROOVE 92BPM 250102-030405 2.wav")->left.size(), 48000u);

    // A full disk: the reason, no half-written print, the earlier prints untouched.
    {
        // Two seconds of stereo are 192000 samples, far beyond 4096 bytes, so the write fails
        // partway. The limit ends with the block.
        test::FileSizeLimit full(4096);
        EXPECT_EQ(printToCrate(tape, "Q-27", "groove", 92, 2, 0, jan2),
                  "CRATE PRINT FAILED — FILE TOO LARGE");
    }
    EXPECT_EQ(test::entries(crate()).size(), 2u);
}

// The container exists here but a plain file stands where the Crate folder belongs, so the answer
// gives that reason instead of saying there is no crate.
TEST_F(TapeDeckActionsThreads, ACrateThatIsAFile) {
    test::writeAll(crate(), "not a folder");
    EXPECT_EQ(printToCrate(tape, "Q-27", "groove", 92, 2, 0, jan2), "CRATE PRINT FAILED — NOT A DIRECTORY");
    EXPECT_EQ(test::readAll(crate()), "not a folder");
}

TEST_F(TapeDeckActionsThreads, TheDeckNamesCratePrintsWithBars) {
    reachCrate();
    auto plain = deck();
    plain->printToCrate();
    EXPECT_EQ(plain->toast(), "IN THE FAMILY CRATE — OPEN IT IN D-8");
    // Set before the next deck is built. Bars of 0.5 s fit the 2 s selection four times.
    grid = BarGrid{0, 0.5};
    auto barred = deck();
    ASSERT_EQ(barred->lengthLabel(), "4 BARS");
    barred->printToCrate();
    bankName = "";
    deck()->printToCrate();
    // An unnamed bank's bar count stands in for its name.
    EXPECT_EQ(test::entries(crate()),
              (QStringList{"Q-27 4BARS 92BPM 250102-030405.wav", "Q-27 GROOVE 4BARS 92BPM 250102-030405.wav",
                           "Q-27 GROOVE 92BPM 250102-030405.wav"}));
}

TEST_F(TapeDeckActionsThreads, ShelfFilingsFromTheDeck) {
    auto d = deck();
    d->fileToShelf();
    EXPECT_EQ(d->toast(), "FILING…");
    // Filing answers later: the toast says FILING at once and changes when the background work
    // reports back.
    ASSERT_TRUE(test::waitUntil([&] { return d->toast() != "FILING…"; }));
    EXPECT_EQ(d->toast(), "ICLOUD IS OUT OF REACH");

    reachICloud();
    d->fileToShelf();
    d->fileToShelf(); // the same name in the same second
    EXPECT_EQ(d->toast(), "FILING…");
    // Shelf filings never carry the bar count; both arrive whole, nothing else is left there.
    const QStringList both{"Q-27 GROOVE 92BPM 250102-030405 2.wav", "Q-27 GROOVE 92BPM 250102-030405.wav"};
    // Both conditions are needed, since the first filing's answer can replace the toast while the
    // second file is still on its way.
    ASSERT_TRUE(test::waitUntil([&] { return test::entries(shelf()) == both && d->toast() != "FILING…"; }));
    EXPECT_EQ(d->toast(), "ON THE LIBRARY — FIND IT IN U-5");
    for (const QString& name : test::entries(shelf()))
        EXPECT_EQ(test::readWav(shelf() + "/" + name)->left, test::tapeSamples(tape.audio(2, 0)->left));
    // The working copies may be removed slightly after the answer, so this waits instead of
    // checking once.
    ASSERT_TRUE(test::waitUntil([&] { return test::entries(dir.filePath("tmp")).isEmpty(); }));

    // The answer of a filing whose deck has gone lands nowhere.
    d->fileToShelf();
    d.reset();
    // A name starting with a dot sorts before the finished ones, so looking at the first entry
    // keeps a file still under a hidden name from counting as the third. The size is tested first,
    // so index 0 exists.
    ASSERT_TRUE(test::waitUntil(
        [&] { return test::entries(shelf()).size() == 3 && !test::entries(shelf())[0].startsWith('.'); }));
    // The order matters: the work has to finish and queue its answer before the events are
    // processed. Otherwise the answer to the destroyed deck would not be exercised here.
    waitForBackgroundWork();
    QCoreApplication::processEvents();

    TapeCore live(240, false);
    TapeDeckHost host;
    host.crateName = [] { return CrateName{"Q-27", "", std::nullopt}; };
    TapeDeckState onLive(live, host, defaults);
    // An empty tape has no selection, so the refusal comes at once and needs no wait.
    onLive.fileToShelf();
    EXPECT_EQ(onLive.toast(), "DRAG BACK AND SET IN/OUT FIRST");
}

TEST_F(TapeDeckActionsThreads, AFilingThatCannotBeCut) {
    reachICloud();
    const std::vector<float> samples(4800, 0.1f);
    // The callback writes to a local variable, so the lambda waits for the answer before returning
    // it.
    const auto answerFor = [&](const QString& name) {
        std::optional<QString> answer;
        fileSelectionOnShelf(name, samples, samples, 48000, [&](const QString& text) { answer = text; });
        EXPECT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        return answer;
    };
    EXPECT_EQ(answerFor("a/b"), "COULD NOT CUT THAT");
    {
        // The samples need at least 9600 bytes, so a limit of 1024 stops the cut. The wait inside
        // `answerFor` keeps the limit in force until the background work has answered.
        test::FileSizeLimit full(1024);
        EXPECT_EQ(answerFor("full"), "COULD NOT CUT THAT");
    }
    // The container is within reach, yet a failed cut does not even create the shelf folder, and
    // it leaves no partial file in the temporary one.
    EXPECT_FALSE(QFileInfo::exists(shelf()));
    EXPECT_TRUE(test::entries(dir.filePath("tmp")).isEmpty());
}

} // namespace
} // namespace q27
