/*
 * Checks the store of step patterns, which keeps hits and bar counts in two JSON files and the
 * current slot and link state in the user defaults. Both files use keys made of bank and slot,
 * such as "1_2". Edits change the maps in memory at once and reach the disk later, so tests call
 * waitForSaves() before they read a file. Several tests open two stores on the same folder to play
 * two running instances: a save merges its own edits into what is on disk, and
 * followOtherInstances() brings in what another one saved.
 */
#include "Q27AU/model/PatternStore.h"
#include "platform/Log.h"
#include "tests/model/Q27ModelFixture.h"
#include "tests/support/UnreadableFiles.h"
#include "tests/support/Wait.h"

#include <QDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <vector>

using q27::PatternEvent;
using q27::PatternStore;
using namespace q27::test;

namespace {

// An omitted velocity or length stays absent, which differs from a stored zero: the member is then
// not written to the file.
PatternEvent hit(std::int64_t step, std::int64_t pad, std::optional<float> velocity = std::nullopt,
                 std::optional<std::int64_t> length = std::nullopt) {
    return PatternEvent{step, pad, velocity, length};
}

class PatternStoreTest : public ModelTest {
protected:
    QString patternsFile() const { return productFolder() + "/patterns.json"; }
    QString barsFile() const { return productFolder() + "/patternBars.json"; }

    // Each store made here gets the same files and the same defaults, so a second one acts as a
    // restart or as another instance, depending on whether the first still lives.
    std::unique_ptr<PatternStore> makeStore() const {
        return std::make_unique<PatternStore>(patternsFile(), barsFile(), "patternSlots.v1", "patternLink.v1",
                                              true, defaults);
    }
    void removeFiles() const {
        QFile::remove(patternsFile());
        QFile::remove(barsFile());
    }
    bool anyFileWritten() const { return QFile::exists(patternsFile()) || QFile::exists(barsFile()); }

    // A store whose patterns.json lies in a folder of its own, which blockPatterns() replaces with a
    // plain file, so that nothing can be written there, and freePatterns() brings back.
    QString patternsFolder() const { return root.filePath("patterns"); }
    QString patternsInTheirFolder() const { return patternsFolder() + "/patterns.json"; }
    // The folder has to exist before it can be blocked. Only the patterns move there; the bar
    // counts stay in the product folder and remain writable.
    std::unique_ptr<PatternStore> makeStoreWithPatternsInTheirFolder() const {
        EXPECT_TRUE(QDir().mkpath(patternsFolder()));
        return std::make_unique<PatternStore>(patternsInTheirFolder(), barsFile(), "patternSlots.v1",
                                              "patternLink.v1", true, defaults);
    }
    void blockPatterns() const { BlockableFolder(patternsFolder()).block(); }
    void freePatterns() const { BlockableFolder(patternsFolder()).unblock(); }
};

// The lock every instance takes to save a file, held as another instance's save would hold it.
class HeldSaveLock {
public:
    // The lock sits beside the data file, so patterns.json is guarded by .patterns.json.lock. A
    // flock belongs to the opened file and not to the process, so this handle holds off a store in
    // the same test program as well. Acquiring it waits until the current holder lets go.
    explicit HeldSaveLock(const QString& file)
        : fd_(::open(QFileInfo(file).dir().filePath("." + QFileInfo(file).fileName() + ".lock").toLocal8Bit(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    // Closing the only descriptor also releases the lock.
    ~HeldSaveLock() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    HeldSaveLock(const HeldSaveLock&) = delete;
    HeldSaveLock& operator=(const HeldSaveLock&) = delete;

private:
    int fd_;
};

} // namespace

// Without a stored count the length is the last hit's step / 16 + 1, held to 1 to 8. Step 15 gives
// 1, step 16 gives 2, and step 111 gives 6 + 1 = 7. A stored count wins even over later hits, as
// the last row shows with 2 bars and a hit on step 120.
TEST_F(PatternStoreTest, BarCountFollowsTheStoredCountOrTheLastHit) {
    const struct {
        std::vector<PatternEvent> hits;
        std::optional<std::int64_t> stored;
        std::int64_t bars;
    } cases[] = {
        {{}, std::nullopt, 1},
        {{hit(0, 0), hit(15, 3)}, std::nullopt, 1},
        {{hit(16, 0)}, std::nullopt, 2},
        {{hit(111, 0)}, std::nullopt, 7},
        {{hit(112, 0)}, std::nullopt, 8},
        {{hit(120, 0)}, std::nullopt, 8},
        {{hit(-5, 0), hit(-40, 1)}, std::nullopt, 1},
        {{hit(40, 0)}, 0, 1},
        {{}, 12, 8},
        {{hit(120, 0)}, 2, 2},
    };
    for (const auto& c : cases) {
        removeFiles(); // each store writes its edits at its end
        auto store = makeStore();
        store->setPattern("0_0", c.hits);
        if (c.stored) store->setPatternBars("0_0", *c.stored);
        EXPECT_EQ(store->bars(0), c.bars)
            << "stored " << c.stored.value_or(-99) << ", hits " << c.hits.size();
        EXPECT_EQ(store->bars(0, 0), c.bars);
    }
    // Begins with what the last row's store wrote when it ended, so slot 0_0 already has 2 bars.
    auto store = makeStore();
    // The count comes first and the bank second. Here 9 is clamped before it is stored, so the
    // file has 8 as well.
    store->setBars(9, 0);
    EXPECT_EQ(store->patternBars().at("0_0"), 8);
    store->waitForSaves();
    EXPECT_EQ(readAll(barsFile()), R"({"0_0":8})");
}

// Values out of range are corrected when read but not in the stored object. Slot -3 reads as 0 and
// 30 reads as 7, yet both are still there unchanged after another bank's slot has been written.
TEST_F(PatternStoreTest, SlotsAndLinksComeFromTheDefaultsAndAreWrittenWhole) {
    defaults->set("patternSlots.v1", {{"0", -3}, {"1", 5}, {"2", 30}});
    defaults->set("patternLink.v1", {{"4", false}});
    auto store = makeStore();
    EXPECT_EQ(store->currentSlot(0), 0);
    EXPECT_EQ(store->currentSlot(1), 5);
    EXPECT_EQ(store->currentSlot(2), 7);
    EXPECT_EQ(store->currentSlot(3), 0) << "a bank without an entry starts on slot 0";
    EXPECT_FALSE(store->isLinked(4));
    EXPECT_TRUE(store->isLinked(5)) << "linked unless stored otherwise";

    // Slot first, then bank: 9 is clamped to 7 and stored under bank 3.
    store->setCurrentSlot(9, 3);
    store->setLinked(true, 4);
    EXPECT_EQ(*defaults->object("patternSlots.v1"),
              nlohmann::json({{"0", -3}, {"1", 5}, {"2", 30}, {"3", 7}}));
    EXPECT_EQ(*defaults->object("patternLink.v1"), nlohmann::json({{"4", true}}));
    EXPECT_FALSE(anyFileWritten()) << "slots and links live in the defaults only";
}

// One entry of the wrong type discards the whole object. In the third value bank 0 has a proper 2,
// but slot 0 is read because "two" stands next to it.
TEST_F(PatternStoreTest, DefaultsOfTheWrongShapeReadAsEmpty) {
    const nlohmann::json wrong[] = {
        "3", nlohmann::json::array({1, 2}), {{"0", 2}, {"1", "two"}}, {{"0", true}}};
    for (const auto& value : wrong) {
        defaults->set("patternSlots.v1", value);
        defaults->set("patternLink.v1", {{"0", false}, {"1", 1}});
        auto store = makeStore();
        EXPECT_TRUE(store->currentSlots().empty()) << value.dump();
        EXPECT_TRUE(store->linkOn().empty());
        EXPECT_EQ(store->currentSlot(0), 0);
        EXPECT_TRUE(store->isLinked(0));
    }
}

// A toggle looks for a hit with the same step and pad in the bank's current slot, and returns true
// when it added one and false when it removed one.
TEST_F(PatternStoreTest, ToggleRemovesTheFirstMatchOrAppendsAndSaves) {
    auto store = makeStore();
    // Makes slot 2 current in bank 1, so the toggles below work on the key "1_2".
    store->setCurrentSlot(2, 1);
    EXPECT_TRUE(store->toggle(1, 200, 3)) << "the step is stored as given";
    EXPECT_EQ(store->events(1, 2), std::vector{hit(200, 3)});
    // toggle() queues its own save, so waiting is enough here. setPattern() and setPatternBars()
    // only change the map, and their edits wait for a save or the end of the store.
    store->waitForSaves();
    EXPECT_EQ(readAll(patternsFile()), R"({"1_2":[{"step":200,"pad":3}]})");
    EXPECT_FALSE(store->toggle(1, 200, 3));
    EXPECT_EQ(store->patterns().count("1_2"), 1u) << "an emptied slot keeps its key";
    EXPECT_FALSE(store->hasPattern(1, 2));
    EXPECT_TRUE(store->filledSlots(1).empty());

    // Two hits share step 4 and pad 1, which setPattern() accepts as given. Lookups and removals
    // then take the first of them.
    store->setPattern("1_2", {hit(4, 1, 0.5f), hit(4, 1, 0.9f), hit(8, 1)});
    EXPECT_EQ(store->velocity(1, 4, 1), 0.5f);
    EXPECT_EQ(store->velocity(1, 8, 1), 1.0f) << "no velocity means full level";
    EXPECT_EQ(store->velocity(1, 9, 1), 1.0f);
    EXPECT_FALSE(store->toggle(1, 4, 1));
    EXPECT_EQ(store->events(1, 2), (std::vector{hit(4, 1, 0.9f), hit(8, 1)})) << "only the first copy goes";
}

// The arguments are bank, source slot and target slot. The copy makes the target equal to the
// source in both maps, so a source without a bar count also removes the target's.
TEST_F(PatternStoreTest, CopySlotCopiesHitsAndBarsOrClearsThem) {
    auto store = makeStore();
    store->setPattern("0_1", {hit(0, 0), hit(20, 5)});
    store->setPatternBars("0_1", 4);
    store->copySlot(0, 1, 6);
    EXPECT_EQ(store->events(0, 6), store->events(0, 1));
    EXPECT_EQ(store->bars(0, 6), 4);

    store->copySlot(0, 3, 6); // slot 3 was never filled
    // The target keeps its key with an empty list instead of losing the entry.
    EXPECT_EQ(store->patterns().at("0_6"), std::vector<PatternEvent>{});
    EXPECT_EQ(store->patternBars().count("0_6"), 0u) << "the target derives its length from its hits again";

    removeFiles();
    Announcements announcements(store.get());
    // A slot copied onto itself, or a slot outside 0 to 7 on either side, leaves the maps alone:
    // no file is written and no listener is called.
    store->copySlot(0, 2, 2);
    store->copySlot(0, -1, 2);
    store->copySlot(0, 2, 8);
    EXPECT_FALSE(anyFileWritten());
    EXPECT_EQ(announcements.count(), 0);
}

// Slots are added out of order to show the sorting. Slot 4 has a key but no hits, so it does not
// count as filled, and bank 4 stays out of bank 3's list.
TEST_F(PatternStoreTest, FilledSlotsAscend) {
    auto store = makeStore();
    store->setPattern("3_5", {hit(0, 0)});
    store->setPattern("3_2", {hit(0, 0)});
    store->setPattern("3_4", {});
    store->setPattern("4_1", {hit(0, 0)});
    EXPECT_EQ(store->filledSlots(3), (std::vector<std::int64_t>{2, 5}));
}

// Absent optional members are left out of the text, and the length is stored under the short name
// "len".
TEST_F(PatternStoreTest, FilesRoundTripInTheirStoredForm) {
    auto store = makeStore();
    store->setPattern("0_0", {hit(0, 12), hit(4, 13, 0.5f)});
    store->setPattern("2_3", {hit(7, 1, 0.3f, 2)});
    store->setPatternBars("2_3", 2);
    // Needed because the three edits above do not start a write themselves.
    store->save();
    store->waitForSaves();
    EXPECT_EQ(
        readAll(patternsFile()),
        R"({"0_0":[{"step":0,"pad":12},{"step":4,"pad":13,"velocity":0.5}],"2_3":[{"step":7,"pad":1,"velocity":0.3,"len":2}]})");
    EXPECT_EQ(readAll(barsFile()), R"({"2_3":2})");
    auto reloaded = makeStore();
    EXPECT_EQ(reloaded->patterns(), store->patterns());
    EXPECT_EQ(reloaded->patternBars(), store->patternBars());
}

// A key that names only a bank stands for its first slot, so "4" becomes "4_0" in both files. When
// "3" and "3_0" are both there, the full key wins and the short one is dropped, which leaves three
// patterns out of four.
TEST_F(PatternStoreTest, KeysWithoutSlotAreReadAsSlotZero) {
    writeAll(patternsFile(),
             R"({"3":[{"step":1,"pad":1}],"3_0":[{"step":2,"pad":2}],"4":[{"step":3,"pad":3}],)"
             R"("5_6":[{"step":4,"pad":4,"extra":"ignored"}]})");
    writeAll(barsFile(), R"({"4":3,"5_6":2})");
    auto store = makeStore();
    EXPECT_EQ(store->events(3, 0), std::vector{hit(2, 2)}) << "the explicit slot key wins";
    EXPECT_EQ(store->events(4, 0), std::vector{hit(3, 3)});
    EXPECT_EQ(store->events(5, 6), std::vector{hit(4, 4)});
    EXPECT_EQ(store->patterns().size(), 3u);
    EXPECT_EQ(store->patternBars(), (PatternStore::Bars{{"4_0", 3}, {"5_6", 2}}));
}

// The two files are judged separately, and each is taken whole or not at all. The bad file stays
// where it is until a save needs its place.
TEST_F(PatternStoreTest, AnUndecodableFileLoadsAsNothingAndIsKeptAside) {
    // The first slot is well formed and the second has a hit without a pad, so an empty result
    // shows that nothing was picked out of a partly good file.
    const QByteArray damaged = R"({"0_0":[{"step":1,"pad":1}],"0_1":[{"step":2}]})";
    writeAll(patternsFile(), damaged);
    writeAll(barsFile(), R"({"0_0":3})");
    q27::LogCapture log;
    auto store = makeStore();
    EXPECT_TRUE(store->patterns().empty()) << "one hit without a pad discards the whole file";
    EXPECT_EQ(store->patternBars().at("0_0"), 3) << "the other file loads on its own";
    EXPECT_EQ(readAll(patternsFile()), damaged) << "nothing is rewritten before a save";
    EXPECT_FALSE(log.lines().empty());

    // This edit starts the save that moves the damaged file aside and writes a fresh one holding
    // only the new hit.
    store->toggle(0, 0, 0);
    store->waitForSaves();
    const QStringList aside = QDir(productFolder()).entryList({"patterns.json.unreadable-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(productFolder() + "/" + aside[0]), damaged);
    EXPECT_EQ(readAll(patternsFile()), R"({"0_0":[{"step":0,"pad":0}]})");

    // Takes the hit away again, which causes a second write over a file that decodes.
    store->toggle(0, 0, 0);
    store->waitForSaves();
    EXPECT_EQ(QDir(productFolder()).entryList({"patterns.json.unreadable-*"}, QDir::Files).size(), 1)
        << "only the undecodable file is kept aside";
}

// Covers a wrong outer type, a wrong type for a slot, and steps and lengths that are not whole
// numbers. The stores make no edits, so they leave the files as the test wrote them.
TEST_F(PatternStoreTest, OtherDamageAlsoLoadsAsNothing) {
    const QByteArray damaged[] = {"not json",
                                  "[]",
                                  R"({"0_0":{"step":1,"pad":1}})",
                                  R"({"0_0":[{"step":"1","pad":1}]})",
                                  R"({"0_0":[{"step":1.5,"pad":1}]})",
                                  R"({"0_0":[{"step":1,"pad":1,"len":"2"}]})"};
    for (const auto& bytes : damaged) {
        writeAll(patternsFile(), bytes);
        EXPECT_TRUE(makeStore()->patterns().empty()) << bytes.toStdString();
    }
    writeAll(patternsFile(), R"({"0_0":[{"step":1,"pad":1,"velocity":null}]})");
    EXPECT_EQ(makeStore()->events(0, 0), std::vector{hit(1, 1)}) << "a null optional member counts as absent";
}

// Goes through both files in turn, since each has to be set aside under its own name.
TEST_F(PatternStoreTest, AFileThatCannotBeReadLoadsAsNothingAndIsKeptAsideBeforeTheSave) {
    const QByteArray keep = R"({"0_0":[{"step":1,"pad":1}]})";
    for (const Unreadable kind : {Unreadable::Fifo, Unreadable::Folder}) {
        for (const QString& file : {patternsFile(), barsFile()}) {
            SCOPED_TRACE(describe(kind) + " as " + file.toStdString());
            if (!canMake(kind)) continue;
            QDir(productFolder()).removeRecursively();
            ASSERT_TRUE(makeUnreadable(kind, file, keep));
            auto store = makeStore(); // a FIFO must not wait for a writer
            EXPECT_TRUE(store->patterns().empty());
            EXPECT_TRUE(store->patternBars().empty());

            // Only an edited file is written, so both are edited and the one that could not be
            // read is certain to be replaced.
            EXPECT_TRUE(store->toggle(0, 0, 0)); // an edit of each file
            store->setBars(2, 0);
            store->waitForSaves();
            const QStringList aside = QDir(productFolder())
                                          .entryList({QFileInfo(file).fileName() + ".unreadable-*"},
                                                     QDir::AllEntries | QDir::System);
            ASSERT_EQ(aside.size(), 1);
            EXPECT_TRUE(stillHolds(kind, productFolder() + "/" + aside[0], keep));
            // An ordinary file must now stand where the FIFO or folder was.
            EXPECT_TRUE(QFileInfo(file).isFile());
        }
    }
}

// The patterns lie in a folder of their own, so blocking it leaves the bar counts writable. One
// save() then has to fail for one file and succeed for the other.
TEST_F(PatternStoreTest, OneFileFailingToWriteDoesNotStopTheOther) {
    auto store = makeStoreWithPatternsInTheirFolder();
    blockPatterns();
    store->setPattern("0_0", {hit(0, 0)});
    store->setPatternBars("0_0", 2);
    q27::LogCapture log;
    store->save();
    store->waitForSaves();
    EXPECT_EQ(log.lines().size(), 1u) << "one line for the file that failed";
    EXPECT_EQ(readAll(barsFile()), R"({"0_0":2})");
}

// A failed write keeps its edits pending without trying again on its own. They go out with the
// next edit of the same file or when the store ends.
TEST_F(PatternStoreTest, AFailedWriteIsMadeAgainWithTheNextEditOfThatFileAndAtTheEnd) {
    const QString patterns = patternsInTheirFolder();
    auto store = makeStoreWithPatternsInTheirFolder();
    blockPatterns();
    store->toggle(0, 0, 0);
    store->waitForSaves();
    EXPECT_EQ(store->events(0, 0), std::vector{hit(0, 0)}) << "the edit stays";

    freePatterns();
    // Writes only the bar counts. The pending hit has to stay pending, although its folder is
    // usable again.
    store->setBars(2, 0);
    store->waitForSaves();
    EXPECT_FALSE(QFile::exists(patterns)) << "an edit of the other file does not write it";
    // The new hit takes the earlier one with it, so the file ends up with both.
    store->toggle(0, 4, 1);
    store->waitForSaves();
    EXPECT_EQ(readAll(patterns), R"({"0_0":[{"step":0,"pad":0},{"step":4,"pad":1}]})");

    blockPatterns();
    store->toggle(0, 8, 2);
    store->waitForSaves();
    freePatterns();
    // The folder is free again but nothing has been edited since, so the destructor is what writes
    // the third hit.
    store.reset();
    EXPECT_EQ(readAll(patterns), R"({"0_0":[{"step":0,"pad":0},{"step":4,"pad":1},{"step":8,"pad":2}]})")
        << "written at the end";
}

// Runs each write twice and counts the announcements of both runs. The second count is zero unless
// repeating the write really changes something, as it does for a toggle.
TEST_F(PatternStoreTest, EachWriteAnnouncesOnceItHasChangedAMapAndNotForWhatIsThere) {
    using Write = std::function<void(PatternStore&, std::int64_t bank)>;
    const auto key = [](std::int64_t bank, std::int64_t slot) { return PatternStore::slotKey(bank, slot); };
    // Following happens in the background, so the wait makes its result and its announcement part
    // of this step.
    const Write follow = [](PatternStore& s, std::int64_t) {
        s.followOtherInstances();
        s.waitForSaves();
    };
    struct Case {
        const char* write;
        Write what;
        int first; // announcements of the first write
        int again; // of the same write once more
        Write before = [](PatternStore&, std::int64_t) {};
    };
    const std::vector<Case> cases{
        {"setPattern", [&](PatternStore& s, auto b) { s.setPattern(key(b, 0), {hit(1, 2)}); }, 1, 0},
        {"removePattern", [&](PatternStore& s, auto b) { s.removePattern(key(b, 0)); }, 1, 0,
         [&](PatternStore& s, auto b) { s.setPattern(key(b, 0), {hit(1, 2)}); }},
        {"setPatternBars", [&](PatternStore& s, auto b) { s.setPatternBars(key(b, 0), 3); }, 1, 0},
        {"setBars, clamped", [](PatternStore& s, auto b) { s.setBars(20, b); }, 1, 0},
        {"setCurrentSlot", [](PatternStore& s, auto b) { s.setCurrentSlot(3, b); }, 1, 0},
        {"setCurrentSlot, clamped onto the lit slot",
         [](PatternStore& s, auto b) { s.setCurrentSlot(12, b); }, 0, 0,
         [](PatternStore& s, auto b) { s.setCurrentSlot(7, b); }},
        {"setLinked", [](PatternStore& s, auto b) { s.setLinked(false, b); }, 1, 0},
        {"toggle, on then off", [](PatternStore& s, auto b) { s.toggle(b, 4, 2); }, 1, 1},
        {"copySlot: hits, then bar count", [](PatternStore& s, auto b) { s.copySlot(b, 0, 1); }, 2, 0,
         [&](PatternStore& s, auto b) {
             // Giving the source both hits and a bar count makes the copy change both maps, hence
             // the two announcements.
             s.setPattern(key(b, 0), {hit(5, 1)});
             s.setPatternBars(key(b, 0), 2);
         }},
        {"copySlot of an empty slot over bars", [](PatternStore& s, auto b) { s.copySlot(b, 0, 1); }, 2, 0,
         [&](PatternStore& s, auto b) { s.setPatternBars(key(b, 1), 3); }},
        {"following files as this store saved them", follow, 0, 0,
         [&](PatternStore& s, auto b) {
             // The store's own write has to be on disk first; following it must then find nothing
             // new.
             s.toggle(b, 4, 2);
             s.waitForSaves();
         }},
        {"following files another store changed", follow, 1, 0,
         [&](PatternStore& s, auto b) {
             s.toggle(b, 4, 2);
             s.waitForSaves();
             // This second store ends with the lambda, which completes its write before the first
             // one starts to follow.
             auto other = makeStore();
             other->setPattern(key(b, 1), {hit(3, 3)});
             other->save();
         }},
    };
    auto store = makeStore();
    std::int64_t bank = 0; // a bank of its own for each case
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        // Comes before the listener is connected, so the preparation is not counted.
        c.before(*store, bank);
        std::vector<PatternStore::Patterns> seen;
        // The store is shared by all rows while the list belongs to one round. The connection is
        // kept so that it can be cut before the list it writes to is gone.
        const QMetaObject::Connection listening =
            QObject::connect(store.get(), &PatternStore::changed, [&] { seen.push_back(store->patterns()); });
        c.what(*store, bank);
        ASSERT_EQ(int(seen.size()), c.first);
        if (!seen.empty()) {
            EXPECT_EQ(seen.back(), store->patterns()) << "listeners read the maps as stored";
        }
        c.what(*store, bank);
        // The list is not emptied between the runs, so it holds the sum: a toggle gives 1 + 1 = 2.
        EXPECT_EQ(int(seen.size()), c.first + c.again);
        QObject::disconnect(listening);
        ++bank;
    }
}

// Two instances on one folder, each saving without having followed the other.
TEST_F(PatternStoreTest, TwoStoresTakingTurnsOnOneSlotKeepEveryHit) {
    // Both start from an empty folder, and from then on each learns of the other's hits only
    // through its own saves.
    auto a = makeStore();
    auto b = makeStore();
    a->toggle(0, 0, 1);
    a->waitForSaves();
    // The file already has a's hit on step 0. The save adds step 4 to it instead of writing b's
    // older view over it.
    b->toggle(0, 4, 2);
    b->waitForSaves();
    a->toggle(0, 8, 3);
    a->waitForSaves();
    b->toggle(0, 12, 4);
    b->waitForSaves();
    const std::vector all{hit(0, 1), hit(4, 2), hit(8, 3), hit(12, 4)};
    EXPECT_EQ(makeStore()->events(0, 0), all);
    EXPECT_EQ(b->events(0, 0), all) << "a save that merged shows what it merged";
    // a last saved before b added step 12, so its view lacks that hit until its next save.
    EXPECT_EQ(a->events(0, 0), (std::vector{hit(0, 1), hit(4, 2), hit(8, 3)}));

    // A hit the other added meanwhile is there once, whoever adds it; a removal removes it.
    b->toggle(0, 8, 3);
    b->waitForSaves();
    // b has just removed step 8, which a still has in memory. a's save applies only its own new
    // hit, so step 8 stays gone and disappears from a's view too.
    a->toggle(0, 16, 5);
    a->waitForSaves();
    EXPECT_EQ(makeStore()->events(0, 0), (std::vector{hit(0, 1), hit(4, 2), hit(12, 4), hit(16, 5)}));
    EXPECT_EQ(a->events(0, 0), makeStore()->events(0, 0));
}

// Each row edits one thing through the outdated store b. What a stored in slot 0_0 must survive
// every one of them.
TEST_F(PatternStoreTest, AnEditReplacesOnlyWhatItChangedOnDisk) {
    auto a = makeStore();
    auto b = makeStore(); // loaded before a's edits, and never follows them
    for (const std::int64_t step : {0, 4, 8})
        a->toggle(0, step, 1);
    a->setPatternBars("0_0", 2);
    a->save();
    a->waitForSaves();
    const auto aHits = a->events(0, 0);

    using Edit = std::function<void(PatternStore&)>;
    using Check = std::function<bool(const PatternStore&)>;
    // The rows build on each other: the fourth clears the pattern set by the first, and the fifth
    // removes the bar count set by the second.
    const struct {
        const char* edit;
        Edit what;
        Check done; // on what is on disk then
    } edits[] = {
        {"a hit in P2", [](PatternStore& s) { s.setPattern("0_1", {hit(1, 1)}); },
         [](const PatternStore& s) { return s.events(0, 1) == std::vector{hit(1, 1)}; }},
        {"P2's bar count", [](PatternStore& s) { s.setPatternBars("0_1", 3); },
         [](const PatternStore& s) { return s.bars(0, 1) == 3; }},
        {"P1 of another bank", [](PatternStore& s) { s.setPattern("1_0", {hit(2, 2)}); },
         [](const PatternStore& s) { return s.events(1, 0) == std::vector{hit(2, 2)}; }},
        {"P2 cleared", [](PatternStore& s) { s.removePattern("0_1"); },
         [](const PatternStore& s) { return !s.patterns().contains("0_1"); }},
        {"P2's bar count removed by a copy", [](PatternStore& s) { s.copySlot(0, 4, 1); },
         [](const PatternStore& s) { return !s.patternBars().contains("0_1"); }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.edit);
        e.what(*b);
        b->save();
        b->waitForSaves();
        // Made anew for each row, so that the checks read what is on disk and not what b
        // remembers.
        const auto fresh = makeStore();
        EXPECT_EQ(fresh->events(0, 0), aHits);
        EXPECT_EQ(fresh->patternBars().at("0_0"), 2);
        EXPECT_TRUE(e.done(*fresh));
    }
    EXPECT_EQ(b->events(0, 0), aHits) << "b's saves brought a's hits into its view";
}

// A save normally merges with the file it finds. When that file does not decode, the store writes
// its own full view and moves the other aside, without taking even the slot that reads well.
TEST_F(PatternStoreTest, AFileThatNoLongerDecodesIsSetAsideNotMergedInto) {
    auto store = makeStore();
    store->toggle(0, 0, 1);
    store->waitForSaves();
    // Left by another program: one slot is fine, another is not.
    const QByteArray damaged = R"({"0_0":[{"step":9,"pad":9}],"0_1":[{"step":2}]})";
    writeAll(patternsFile(), damaged);
    store->toggle(0, 4, 2);
    store->waitForSaves();
    const QStringList aside = QDir(productFolder()).entryList({"patterns.json.unreadable-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(productFolder() + "/" + aside[0]), damaged);
    // Step 9 from the damaged file is absent, and the earlier hit on step 0 comes from the store's
    // memory.
    EXPECT_EQ(readAll(patternsFile()), R"({"0_0":[{"step":0,"pad":1},{"step":4,"pad":2}]})");
    EXPECT_EQ(store->events(0, 0), (std::vector{hit(0, 1), hit(4, 2)}));
}

// a has an edit that is not on disk when it follows b. Taking in b's hit and bar count must not
// cost a that edit.
TEST_F(PatternStoreTest, AStoreFollowsWhatAnotherSavedAndKeepsItsOwnEditsOnTop) {
    auto a = makeStore();
    auto b = makeStore();
    b->toggle(0, 4, 2);
    b->setBars(3, 0);
    b->waitForSaves();
    a->setPattern("1_0", {hit(1, 1)}); // not saved yet
    Announcements announcements(a.get());
    a->followOtherInstances();
    // Through the main thread's event loop, as the window gets it.
    ASSERT_TRUE(
        q27::test::waitUntil([&] { return a->events(0, 0) == std::vector{hit(4, 2)} && a->bars(0) == 3; }));
    EXPECT_EQ(a->events(1, 0), std::vector{hit(1, 1)});
    // Only a lower bound: the test leaves open whether the hits and the bar count arrive in one
    // announcement or two.
    EXPECT_GE(announcements.count(), 1);

    const int announced = announcements.count();
    a->followOtherInstances();
    a->waitForSaves();
    EXPECT_EQ(announcements.count(), announced) << "nothing changed since";
    // Until this save the edit in bank 1 existed in memory only. Afterwards a fresh store reads
    // the same patterns that a shows.
    a->save();
    a->waitForSaves();
    EXPECT_EQ(makeStore()->patterns(), a->patterns());
}

// While another instance has the lock, edits go on in memory and saves queue up. Later edits undo
// some of the earlier ones, so the final file is right only if they are applied in the order in
// which they were made.
TEST_F(PatternStoreTest, EditsMadeWhileAWriteWaitsReachTheFileInOrder) {
    auto store = makeStore();
    store->toggle(0, 0, 0);
    store->waitForSaves();
    const QByteArray first = readAll(patternsFile());
    {
        // Lives until the inner scope ends, which is what lets the waiting writes go on.
        const HeldSaveLock another(patternsFile());
        store->toggle(0, 4, 1); // its write waits for the lock; the window does not
        store->setPattern("0_1", {hit(1, 1)});
        store->save();
        // Removes the hit that is already on disk, so the queue holds additions as well as a
        // removal for the same slot.
        store->toggle(0, 0, 0);
        store->removePattern("0_1");
        store->setPattern("0_2", {hit(2, 2)});
        store->save();
        store->toggle(0, 8, 1);
        // Steps 4 and 8 were added and step 0 was removed, all visible at once although no write
        // has got through.
        EXPECT_EQ(store->events(0, 0), (std::vector{hit(4, 1), hit(8, 1)}));
        EXPECT_EQ(readAll(patternsFile()), first) << "nothing is written past another's lock";
    }
    // Has to come after the lock is released, since the writes it waits for need that lock.
    store->waitForSaves();
    EXPECT_EQ(readAll(patternsFile()),
              R"({"0_0":[{"step":4,"pad":1},{"step":8,"pad":1}],"0_2":[{"step":2,"pad":2}]})");
}
