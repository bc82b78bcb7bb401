/*
 * Drives PatternPresetStore against a JSON file in the test's documents folder and compares its
 * list in memory with what a new store reads back. Edits show in mine() at once, while the file is
 * written later, so the tests call waitForSaves before they look at the disk. Further tests put
 * two stores on one file to check that edits merge, and start from unusable files to check that
 * these are moved aside and not overwritten. Constructing a store reads the file but does not
 * change it.
 */
#include "Q27AU/patterns/PatternPresetStore.h"

#include "tests/model/Q27ModelFixture.h"
#include "tests/support/UnreadableFiles.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace q27::test {
namespace {

// The two hits differ in which optional value is missing, so a round trip covers both the present
// and the absent case. Other tests rely on the bar count 1 and the true flag when they edit the
// encoded text.
PatternPreset mineNamed(std::string name, double bpm = 100) {
    return PatternPreset(std::move(name), "MINE", bpm, 1, {{0, "kick", 12, std::nullopt}, {4, "", 3, 0.5f}},
                         true);
}

std::vector<std::string> namesOf(const std::vector<PatternPreset>& presets) {
    std::vector<std::string> names;
    for (const auto& preset : presets)
        names.push_back(preset.name);
    return names;
}

class PatternPresetStoreTest : public ModelTest {
protected:
    QString file() const { return documents() + "/pattern-presets.json"; }
    // Writes past the store, so it has to run before the store under test is constructed.
    void writePresets(const std::vector<PatternPreset>& presets) {
        writeAll(file(), QByteArray::fromStdString(PatternPreset::encode(presets)));
    }
    QStringList setAside() const {
        // The filter includes system entries as well as files and folders, because what was moved
        // aside may be a fifo.
        return QDir(documents())
            .entryList({"pattern-presets.json.unreadable-*"}, QDir::AllEntries | QDir::System);
    }
};

TEST_F(PatternPresetStoreTest, LivesDirectlyInTheDocumentsFolder) {
    EXPECT_EQ(PatternPresetStore::defaultURL(), file());
    EXPECT_EQ(PatternPresetStore().url(), file());
}

TEST_F(PatternPresetStoreTest, SavedPresetsComeBackNewestFirstFromACompactFile) {
    {
        // The block ends this store before the file is read again, so the second one can take its
        // list only from the disk.
        PatternPresetStore store(file());
        EXPECT_TRUE(store.mine().empty()); // no file yet
        Announcements announced(&store);
        store.save(mineNamed("FIRST"));
        store.save(mineNamed("SECOND", 92.5));
        // One announcement for each save.
        EXPECT_EQ(announced.count(), 2);
        store.waitForSaves();
        // The file must hold exactly the encoded text of the list, byte for byte, with no added
        // layout.
        EXPECT_EQ(readAll(file()).toStdString(), PatternPreset::encode(store.mine()));
    }
    PatternPresetStore reread(file());
    ASSERT_EQ(namesOf(reread.mine()), (std::vector<std::string>{"SECOND", "FIRST"}));
    EXPECT_EQ(reread.mine()[0], mineNamed("SECOND", 92.5));
    EXPECT_TRUE(setAside().isEmpty());
}

TEST_F(PatternPresetStoreTest, SavingReplacesEveryPresetOfTheSameNameWhateverItsCase) {
    writePresets({mineNamed("Kick Loop"), mineNamed("OTHER"), mineNamed("KICK LOOP"), mineNamed("STRASSE")});
    PatternPresetStore store(file());
    store.save(mineNamed("KICK LOOP", 140));
    // Both spellings of the name are replaced by one entry at the front, and the rest keep their
    // order.
    EXPECT_EQ(namesOf(store.mine()), (std::vector<std::string>{"KICK LOOP", "OTHER", "STRASSE"}));
    EXPECT_EQ(store.mine()[0].bpm, 140);
    store.save(mineNamed("Straße")); // the upper case of ß is SS
    // The two names differ in length and match only after full upper-casing. Comparing character
    // by character would keep both.
    EXPECT_EQ(namesOf(store.mine()), (std::vector<std::string>{"Straße", "KICK LOOP", "OTHER"}));
    store.save(mineNamed("NEW"));
    EXPECT_EQ(store.mine().size(), 4u);
    store.waitForSaves();
    EXPECT_EQ(PatternPresetStore(file()).mine(), store.mine());
}

TEST_F(PatternPresetStoreTest, RemovingTakesEveryPresetWithThatIdAndTheFileFollows) {
    // Has the same name and genre as the preset to be removed and differs in the flag alone, which
    // is enough to give it another id.
    PatternPreset builtInNamedAlike = mineNamed("GROOVE");
    builtInNamedAlike.mine = false; // id MINE/GROOVE, not MINE/MINE/GROOVE
    writePresets({mineNamed("GROOVE"), builtInNamedAlike, mineNamed("OTHER"), mineNamed("GROOVE", 90)});
    PatternPresetStore store(file());
    store.remove(mineNamed("GROOVE"));
    // Both presets of the user called GROOVE are gone, also the one at 90 BPM, since the tempo is
    // not part of the id.
    ASSERT_EQ(store.mine().size(), 2u);
    EXPECT_EQ(store.mine()[0], builtInNamedAlike);
    store.waitForSaves();
    EXPECT_EQ(PatternPresetStore(file()).mine(), store.mine());
    EXPECT_TRUE(PatternPresetStore::sameID(mineNamed("A", 90), mineNamed("A", 120)));
    EXPECT_FALSE(PatternPresetStore::sameID(mineNamed("A"), builtInNamedAlike));
}

// Two stores on one file stand for two instances (two plug-ins in a session, the plug-in beside q27),
// each saving five presets, taking turns.
TEST_F(PatternPresetStoreTest, SavesTakingTurnsInTwoInstancesKeepEveryPreset) {
    // Takes its argument by value, so the caller's list keeps its order.
    const auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    const struct {
        const char* pace;
        bool eachWrittenFirst;
    } paces[] = {{"each save written before the next", true}, {"saves crossing on their way", false}};
    for (const auto& pace : paces) {
        SCOPED_TRACE(pace.pace);
        // Clears the presets of the previous pace. The stores of that round are already destroyed,
        // as they live inside the loop body.
        QFile::remove(file());
        // Both stores are opened before the first save, so neither has read any of the presets to
        // come.
        PatternPresetStore a(file());
        PatternPresetStore b(file());
        std::vector<std::string> saved; // newest first
        for (int turn = 0; turn < 10; ++turn) {
            PatternPresetStore& store = turn % 2 == 0 ? a : b;
            // Even turns save A0 to A4 and odd turns B0 to B4, so the ten names differ and none
            // replaces another.
            saved.insert(saved.begin(), (turn % 2 == 0 ? "A" : "B") + std::to_string(turn / 2));
            store.save(mineNamed(saved.front()));
            if (pace.eachWrittenFirst) store.waitForSaves();
        }
        a.waitForSaves();
        b.waitForSaves();
        const auto onDisk = namesOf(PatternPresetStore(file()).mine());
        // The order on disk is certain only if each save was finished before the next began. When
        // they cross, the test asks that none is lost.
        if (pace.eachWrittenFirst) {
            EXPECT_EQ(onDisk, saved);
        } else {
            EXPECT_EQ(sorted(onDisk), sorted(saved));
        }
        for (PatternPresetStore* store : {&a, &b}) {
            // Until this call a store may lack what the other wrote after its own last save. The
            // wait comes before mine() is read.
            store->followOtherInstances();
            store->waitForSaves();
            EXPECT_EQ(sorted(namesOf(store->mine())), sorted(saved));
        }
    }
}

// An edit acts on what is on disk when it is written, not on what its instance read before: a
// preset removed in one instance stays removed, and a save replaces the other's presets of its name.
TEST_F(PatternPresetStoreTest, AnInstanceThatReadTheFileBeforeKeepsTheOthersRemovalsAndRenames) {
    // Both stores read GONE and KEPT before either edits, so b's list is out of date when it
    // saves.
    writePresets({mineNamed("GONE"), mineNamed("KEPT")});
    PatternPresetStore a(file());
    PatternPresetStore b(file());
    a.remove(mineNamed("GONE"));
    a.save(mineNamed("Kick Loop"));
    a.waitForSaves();
    b.save(mineNamed("KICK LOOP", 140)); // b still shows GONE, and no Kick Loop
    b.waitForSaves();
    // GONE must not come back from b's old list, and KICK LOOP takes the place of the Kick Loop
    // that b had not seen.
    const std::vector<std::string> expected{"KICK LOOP", "KEPT"};
    EXPECT_EQ(namesOf(PatternPresetStore(file()).mine()), expected);
    EXPECT_EQ(namesOf(b.mine()), expected) << "b takes what a saved as it writes";
    EXPECT_EQ(b.mine()[0].bpm, 140);
    a.followOtherInstances();
    a.waitForSaves();
    EXPECT_EQ(a.mine(), b.mine());
}

// A file that does not read or decode shows no presets, stays as it is until the first save, and
// is then set aside whole before the new list is written.
TEST_F(PatternPresetStoreTest, AnUnusableFileIsSetAsideBeforeTheFirstSave) {
    const std::string good = PatternPreset::encode({mineNamed("KEPT")});
    std::string wrongType = good;
    // Replaces the eight characters of the number by a string. If the encoder wrote the member
    // differently, find would return npos and replace would throw.
    wrongType.replace(wrongType.find("\"bars\":1"), 8, "\"bars\":\"1\"");
    std::string noMine = good;
    // Takes out the twelve characters of the member with its leading comma, so the rest is still
    // valid JSON.
    noMine.replace(noMine.find(",\"mine\":true"), 12, "");
    // The second text joins a good record and a bad one in one array by cutting the inner
    // brackets. One bad record makes the whole list unusable, so the good one must not show
    // either.
    const std::pair<const char*, std::string> contents[] = {
        {"an object, not an array", "{\"name\":\"KEPT\"}"},
        {"one record of the wrong type", "[" + good.substr(1, good.size() - 2) + "," + wrongType.substr(1)},
        {"a record without mine", noMine},
        {"no JSON", "[{\"name\":"},
    };
    for (const auto& [what, text] : contents) {
        SCOPED_TRACE(what);
        // Also removes what the previous round set aside, as the count below expects exactly one.
        QDir(documents()).removeRecursively();
        const QByteArray bytes = QByteArray::fromStdString(text);
        writeAll(file(), bytes);
        PatternPresetStore store(file());
        EXPECT_TRUE(store.mine().empty());
        // Opening must leave the bytes alone. The move waits for the first save.
        EXPECT_EQ(readAll(file()), bytes);
        store.save(mineNamed("NEW"));
        store.waitForSaves();
        const QStringList aside = setAside();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readAll(documents() + "/" + aside[0]), bytes);
        // Nothing is carried over from the old content, not even the record that was valid.
        EXPECT_EQ(namesOf(PatternPresetStore(file()).mine()), std::vector<std::string>{"NEW"});
    }
}

TEST_F(PatternPresetStoreTest, WhatCannotBeReadAsTheFileIsSetAsideToo) {
    // Neither can be read as a plain file. The constructor still has to return, with an empty
    // list, although opening a fifo for reading can block.
    for (Unreadable kind : {Unreadable::Fifo, Unreadable::Folder}) {
        if (!canMake(kind)) continue;
        SCOPED_TRACE(describe(kind));
        QDir(documents()).removeRecursively();
        const QByteArray kept = QByteArray::fromStdString(PatternPreset::encode({mineNamed("KEPT")}));
        ASSERT_TRUE(makeUnreadable(kind, file(), kept));
        PatternPresetStore store(file());
        EXPECT_TRUE(store.mine().empty());
        store.save(mineNamed("NEW"));
        store.waitForSaves();
        const QStringList aside = setAside();
        ASSERT_EQ(aside.size(), 1);
        // The fifo or folder itself must have been moved, together with what it held.
        EXPECT_TRUE(stillHolds(kind, documents() + "/" + aside[0], kept));
    }
}

TEST_F(PatternPresetStoreTest, AHugeFileIsNotReadButSetAside) {
    // Opening a QFile for writing does not create missing folders.
    QDir().mkpath(documents());
    {
        // The block closes the file before the store looks at it.
        QFile huge(file());
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // One byte past the limit, the smallest size that must be refused.
        ASSERT_TRUE(huge.resize(outside_file_limit::kPatterns + 1)); // sparse: no disk taken
    }
    PatternPresetStore store(file());
    EXPECT_TRUE(store.mine().empty());
    store.save(mineNamed("NEW"));
    store.waitForSaves();
    ASSERT_EQ(setAside().size(), 1);
    // The unchanged size shows that the file was moved whole and not cut down to the limit.
    EXPECT_EQ(QFileInfo(documents() + "/" + setAside()[0]).size(), outside_file_limit::kPatterns + 1);
}

} // namespace
} // namespace q27::test
