/*
 * Drives a JSON store of keys and values through real files in temporary folders, and judges it by
 * the bytes on disk and by what a second store on the same path reads back. A change shows in
 * memory at once while the file is written later, so the tests call waitForWrites() before they
 * look at the disk, or let the store go, which writes what is still owed. Damaged files, blocked
 * folders and held locks are set up around the store, and LogCapture counts what it says about
 * them. The tests rely on the names of the lock file and the files set aside.
 */
#include "platform/UserDefaults.h"

#include "platform/Log.h"
#include "tests/support/UnreadableFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using q27::UserDefaults;
using namespace q27::test;

namespace {
// A file that cannot be opened and an empty one both give an empty array, so a caller that must
// tell them apart needs another check as well.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// WriteOnly empties a file that already exists. The ASSERT leaves only this helper, so after a
// failed open the calling test goes on with the failure recorded.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

TEST(UserDefaults, KeepsValueKindsAcrossReload) {
    QTemporaryDir dir;
    // The folder sub does not exist yet, so the store has to create it before anything can be
    // reloaded.
    const QString path = dir.filePath("sub/defaults.json");
    {
        UserDefaults d(path);
        d.set("flag", true);
        d.set("count", 42);
        d.set("ratio", 0.5);
        d.set("name", "Q-27");
        d.set("list", UserDefaults::Value::array({"a", "b"}));
        d.set("dict", UserDefaults::Value{{"0", 3}, {"1", true}});
        d.waitForWrites();
        // d is still alive here, so the second store sees what waitForWrites() put on disk and
        // nothing that the destructor adds.
        EXPECT_EQ(UserDefaults(path).object("dict"), d.object("dict")) << "written before the store goes";
    }
    UserDefaults d(path);
    EXPECT_EQ(d.boolValue("flag"), true);
    EXPECT_EQ(d.integer("count"), 42);
    // A whole number also answers as a number, but not the other way round: the 0.5 under ratio
    // gives no integer below.
    EXPECT_EQ(d.number("count"), 42.0);
    EXPECT_EQ(d.number("ratio"), 0.5);
    EXPECT_EQ(d.string("name"), "Q-27");
    EXPECT_EQ(d.object("list"), UserDefaults::Value::array({"a", "b"}));
    EXPECT_EQ(d.object("dict")->at("1"), true);

    // Another kind under a key reads as absent.
    EXPECT_FALSE(d.integer("flag"));
    EXPECT_FALSE(d.boolValue("count"));
    EXPECT_FALSE(d.integer("ratio"));
    EXPECT_FALSE(d.string("count"));
    EXPECT_FALSE(d.boolValue("missing"));
}

TEST(UserDefaults, RegisteredValuesAnswerUntilSomethingIsStored) {
    QTemporaryDir dir;
    UserDefaults d(dir.filePath("defaults.json"));
    d.registerDefaults({{"bpm", 120}, {"metroOn.v2", false}});
    EXPECT_EQ(d.integer("bpm"), 120);
    d.set("bpm", 96);
    EXPECT_EQ(d.integer("bpm"), 96);
    // Only the stored 96 goes away, so the registered 120 shows through again.
    d.remove("bpm");
    EXPECT_EQ(d.integer("bpm"), 120);
    EXPECT_FALSE(QFile::exists(dir.filePath("defaults.json.tmp")));
}

TEST(UserDefaults, DamagedFileReadsEmptyAndIsSetAsideBeforeTheFirstWrite) {
    // Broken syntax, valid JSON whose top level is a list, and a file of no bytes: the last counts
    // as damaged too and not as a new store.
    for (const QByteArray& damaged : {QByteArray("{not json"), QByteArray("[1,2]"), QByteArray("")}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.json");
        writeAll(path, damaged);
        UserDefaults d(path);
        EXPECT_FALSE(d.object("anything"));
        EXPECT_EQ(readAll(path), damaged) << "reading alone leaves the file as it was";
        d.set("bpm", 100);
        d.waitForWrites();
        // The name ends in a part the test does not know, so it is found by pattern; one match
        // shows that the file was moved aside once.
        const QStringList aside = QDir(dir.path()).entryList({"defaults.json.unreadable-*"});
        ASSERT_EQ(aside.size(), 1) << damaged.constData();
        EXPECT_EQ(readAll(dir.filePath(aside[0])), damaged);
        EXPECT_EQ(UserDefaults(path).integer("bpm"), 100);
    }
}

TEST(UserDefaults, AFileThatCannotBeReadReadsEmptyAtOnceAndIsSetAsideBeforeTheFirstWrite) {
    for (const Unreadable kind : {Unreadable::Fifo, Unreadable::Folder}) {
        SCOPED_TRACE(describe(kind));
        // A kind that canMake() refuses is passed over and does not fail the test.
        if (!canMake(kind)) continue;
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.json");
        ASSERT_TRUE(makeUnreadable(kind, path, R"({"bpm": 90})"));
        UserDefaults d(path); // a FIFO must not wait for a writer
        EXPECT_FALSE(d.object("bpm"));
        EXPECT_TRUE(d.set("bpm", 100));
        d.waitForWrites();
        // QDir::System is needed for the FIFO, which Qt lists neither as a file nor as a folder.
        const QStringList aside =
            QDir(dir.path()).entryList({"defaults.json.unreadable-*"}, QDir::AllEntries | QDir::System);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(stillHolds(kind, dir.filePath(aside[0]), R"({"bpm": 90})"));
        EXPECT_EQ(UserDefaults(path).integer("bpm"), 100);
    }
}

TEST(UserDefaults, NothingIsWrittenWhileTheDamagedFileCannotBeSetAside) {
    QTemporaryDir dir;
    // Its date-stamped name would be longer than a file name can be, so it cannot be renamed.
    const QString path = dir.filePath(QString(236, u'd') + ".json");
    writeAll(path, "{not json");
    UserDefaults d(path);
    // Started after the store is built, so a line logged while it opened the damaged file would
    // not be counted.
    q27::LogCapture log;
    d.set("bpm", 100);
    d.waitForWrites();
    EXPECT_EQ(readAll(path), "{not json");
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(d.integer("bpm"), 100) << "the value is kept in memory";
}

TEST(UserDefaults, AValueThatCannotBeEncodedIsRefusedWithNothingChanged) {
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    UserDefaults d(path);
    ASSERT_TRUE(d.set("name", "Q-27"));
    d.waitForWrites();
    const QByteArray before = readAll(path);
    q27::LogCapture log;
    // Neither byte can occur in UTF-8, which JSON text has to be, so the value cannot be encoded.
    EXPECT_FALSE(d.set("name", std::string("\xff\xfe")));
    // Here it is the key: 0xc3 opens a sequence of two bytes and the second one is missing.
    EXPECT_FALSE(d.set(std::string("\xc3"), 1));
    d.waitForWrites();
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(d.string("name"), "Q-27");
    EXPECT_EQ(readAll(path), before);
    EXPECT_TRUE(d.set("bpm", 90)) << "later values are still written";
    d.waitForWrites();
    EXPECT_EQ(UserDefaults(path).integer("bpm"), 90);
}

TEST(UserDefaults, AFailedWriteIsLoggedAndTheValueKept) {
    QTemporaryDir dir;
    // The parent of the stored path is a plain file, so the write fails whatever rights the test
    // runs with.
    writeAll(dir.filePath("file"), "a file where a folder should be");
    UserDefaults d(dir.filePath("file/defaults.json"));
    q27::LogCapture log;
    d.set("bpm", 100);
    d.waitForWrites();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].category, "kit");
    EXPECT_TRUE(log.lines()[0].error);
    EXPECT_EQ(d.integer("bpm"), 100);
    // Removing a key that is not there adds no line to the log, although bpm is still unwritten.
    d.remove("never stored");
    d.waitForWrites();
    EXPECT_EQ(log.lines().size(), 1u) << "nothing to write";
}

// Two stores on one file stand for two instances of the program.
TEST(UserDefaults, TwoStoresOnOneFileKeepEachOthersChanges) {
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    UserDefaults a(path);
    UserDefaults b(path);
    // Describes a change to one entry and not a whole new dictionary, so it can be applied to what
    // the other store has written by then; storing a full copy of one store's view would drop the
    // other's entry. The captures are copies because the returned function outlives this call's
    // parameters.
    const auto setEntry = [](const std::string& entry, int value) {
        return [entry, value](UserDefaults::Value& stored) {
            if (!stored.is_object()) stored = UserDefaults::Value::object();
            stored[entry] = value;
        };
    };
    // Taking turns, each change written before the other store's next one; then both at once.
    for (const bool turns : {true, false}) {
        SCOPED_TRACE(turns ? "in turns" : "at once");
        // Only the file goes. Both stores keep the first round's values in memory, so in the
        // second round they set keys to what they already hold, and that must reach the new file
        // all the same.
        QFile::remove(path);
        const auto written = [&](UserDefaults& store) {
            if (turns) store.waitForWrites();
        };
        a.set("bpm", 132), written(a);
        b.set("name", "B"), written(b);
        a.update("slots", setEntry("0", 3)), written(a);
        b.update("slots", setEntry("1", 5)), written(b);
        // Stored and removed by the same store: the removal has to win whether the two are written
        // apart or together.
        b.set("gone", 1), written(b);
        b.remove("gone"), written(b);
        a.set("flag", true), written(a);
        // In the second round these are the first waits, so up to here both stores may be writing
        // at the same time.
        a.waitForWrites();
        b.waitForWrites();

        const UserDefaults fresh(path);
        EXPECT_EQ(fresh.integer("bpm"), 132);
        EXPECT_EQ(fresh.string("name"), "B");
        EXPECT_EQ(fresh.boolValue("flag"), true);
        EXPECT_EQ(fresh.object("slots"), UserDefaults::Value({{"0", 3}, {"1", 5}}));
        EXPECT_FALSE(fresh.object("gone"));
        // Only in turns is a's last write sure to come after b's; at once, a may have finished
        // before b wrote entry 1.
        if (turns) {
            EXPECT_EQ(a.object("slots"), fresh.object("slots")) << "a write takes what the other store wrote";
        }
    }
}

TEST(UserDefaults, RefreshTakesWhatAnotherStoreWroteAndKeepsAwayFromWhatDoesNotDecode) {
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    UserDefaults a(path);
    UserDefaults b(path);
    // refresh() is not finished when it returns, so the wait has to come before a test looks at
    // what b took.
    const auto refreshed = [&] {
        b.refresh();
        b.waitForWrites();
    };
    refreshed();
    EXPECT_FALSE(b.integer("bpm")) << "nothing there yet";
    a.set("bpm", 90);
    a.waitForWrites();
    EXPECT_FALSE(b.integer("bpm")) << "not before it looks";
    refreshed();
    EXPECT_EQ(b.integer("bpm"), 90);
    // Not waited for: b's write may run before or after a's, and b must end up with both values
    // either way.
    b.set("name", "B");
    a.set("bpm", 100);
    a.waitForWrites();
    refreshed();
    EXPECT_EQ(b.integer("bpm"), 100);
    EXPECT_EQ(b.string("name"), "B") << "its own change stays on top of what it takes";

    // The damage comes while b holds a good view. Refreshing keeps that view, and the next write
    // is what sets the file aside.
    writeAll(path, "{damaged");
    refreshed();
    EXPECT_EQ(b.integer("bpm"), 100);
    b.set("level", 1);
    b.waitForWrites();
    const QStringList aside = QDir(dir.path()).entryList({"defaults.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(dir.filePath(aside[0])), "{damaged");
    EXPECT_EQ(UserDefaults(path).integer("bpm"), 100) << "the store's own view is written whole";
}

TEST(UserDefaults, AChangeWhoseWriteFailedIsWrittenWithTheNextChangeAndAtTheEnd) {
    QTemporaryDir dir;
    const BlockableFolder folder(dir.filePath("config"));
    const QString path = folder.path() + "/defaults.json";
    {
        UserDefaults a(path);
        folder.block();
        a.set("bpm", 100);
        // Waiting here makes sure that the attempt has failed before the folder is opened again,
        // so bpm is still owed.
        a.waitForWrites();
        folder.unblock();
        // This store lives for one statement and writes from its destructor. It cannot know bpm,
        // which has not reached the file, so a's next write must add to the file and not replace
        // it.
        UserDefaults(path).set("name", "other");
        a.set("flag", true);
        a.waitForWrites();
        const UserDefaults fresh(path);
        EXPECT_EQ(fresh.integer("bpm"), 100);
        EXPECT_EQ(fresh.boolValue("flag"), true);
        EXPECT_EQ(fresh.string("name"), "other");

        folder.block();
        // No change follows this one, so only the end of a is left to write 110.
        a.set("bpm", 110);
        a.waitForWrites();
        folder.unblock();
        UserDefaults(path).set("name", "last");
    }
    const UserDefaults fresh(path);
    EXPECT_EQ(fresh.integer("bpm"), 110) << "written when the store went away";
    EXPECT_EQ(fresh.string("name"), "last");
}

// A setting is read from memory: a write that waits for the file's lock, held by another instance,
// never holds up a reader or the next change.
TEST(UserDefaults, ReadingAndChangingNeverWaitForTheFilesLock) {
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    UserDefaults d(path);
    const QByteArray lockPath = QFile::encodeName(dir.filePath(".defaults.json.lock"));
    const int held = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    // flock() belongs to the open file and not to the process, so this one process can play the
    // other instance.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    d.set("bpm", 100);
    // This thread holds the lock itself, so a set() that waited for it would hang the test here.
    d.set("bpm", 101);
    EXPECT_EQ(d.integer("bpm"), 101);
    EXPECT_FALSE(QFile::exists(path)) << "the write waits for the lock";
    ::close(held);
    d.waitForWrites();
    EXPECT_EQ(UserDefaults(path).integer("bpm"), 101);
}

// A lock that cannot be taken (here a link at its name, which a lock never follows) holds the change
// back while the store lives; its very last write goes ahead without it rather than lose the change.
TEST(UserDefaults, AChangeThatCannotBeLockedIsWrittenOnlyWhenTheStoreGoes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    // The target comes first: the lock's name is the link, and it points at a name that does not
    // exist.
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath(".defaults.json.lock")));
    q27::LogCapture log;
    {
        UserDefaults d(path);
        d.set("bpm", 100);
        d.set("bpm", 101);
        d.waitForWrites();
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(log.lines().size(), 1u) << "said once";
    }
    // The link is still in place, so this also shows that opening and reading a store needs no
    // lock.
    EXPECT_EQ(UserDefaults(path).integer("bpm"), 101);
    EXPECT_EQ(log.lines().size(), 2u) << "and that the last write went ahead unlocked";
}

// Another instance holds the lock while a user of the store goes away (flush()) and while the store
// itself goes: neither waits longer than an ending does; the change stays until the store's last
// write, which goes ahead without the lock and says so once, naming the file.
TEST(UserDefaults, AnEndingWaitsForAnotherInstancesLockOnlyAMomentAndTheLastWriteGoesAheadWithoutIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    const int held = ::open(QFile::encodeName(dir.filePath(".defaults.json.lock")).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    q27::LogCapture log;
    {
        // The lock is given up only after this scope, so the destructor's write runs while it is
        // still held.
        UserDefaults d(path);
        d.set("bpm", 100); // its write waits for the lock
        d.flush();
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(log.lines().empty()) << "nothing lost yet, so nothing said";
        // Changed after the flush, so the last write has to bring both values.
        d.set("name", "Q-27");
    }
    ::close(held);
    const UserDefaults fresh(path);
    EXPECT_EQ(fresh.integer("bpm"), 100);
    EXPECT_EQ(fresh.string("name"), "Q-27");
    ASSERT_EQ(log.texts().size(), 1u);
    // Only the beginning is compared, because the reason after the last colon is left open.
    EXPECT_TRUE(log.texts()[0].starts_with("stored file: could not lock " + path.toStdString() + ": "))
        << log.texts()[0];
}
