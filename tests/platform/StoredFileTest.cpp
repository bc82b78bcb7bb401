#include "platform/StoredFile.h"

#include "platform/Log.h"
#include "tests/support/UnreadableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using q27::OutsideFileStatus;
using q27::StoredFile;
using namespace q27::test;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList setAside(const QTemporaryDir& dir, const QString& name) {
    return QDir(dir.path()).entryList({name + ".unreadable-*"}, QDir::AllEntries | QDir::System);
}

long errorLines(const q27::LogCapture& log) {
    const auto lines = log.lines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const auto& line) { return line.error && line.category == "kit"; });
}

constexpr std::int64_t kLimit = 64;

// Whether some descriptor holds the flock of the file at `path` now.
bool lockHeld(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return taken;
}

// Runs `work` on a thread that file permissions bind as they bind a user: even root's thread then
// lacks the capabilities that override them (capabilities belong to each thread).
void asAUser(const std::function<void()>& work) {
    std::thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
        ASSERT_EQ(::syscall(SYS_capget, &header, data.data()), 0);
        for (const unsigned capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            data[capability / 32].effective &= ~(1u << (capability % 32));
        ASSERT_EQ(::syscall(SYS_capset, &header, data.data()), 0);
        work();
    }).join();
}

} // namespace

TEST(StoredFile, TellsMissingUnreadableAndUndecodableApartAndSetsTheLastTwoAsideBeforeWriting) {
    const struct {
        const char* what;
        QByteArray content; // a regular file with this content, unless `unreadable` is given
        std::optional<Unreadable> unreadable;
        OutsideFileStatus status;
        bool decodes; // what the owner finds when it decodes what was read
    } cases[] = {
        {"missing", {}, std::nullopt, OutsideFileStatus::Missing, false},
        {"its own file", "[1,2]", std::nullopt, OutsideFileStatus::Opened, true},
        {"undecodable", "{broken", std::nullopt, OutsideFileStatus::Opened, false},
        {"over the size cap", QByteArray("[") + QByteArray(63, '1') + "]", std::nullopt,
         OutsideFileStatus::TooLarge, false},
        // Decoding one nested this deep would take seconds per megabyte: it is not decoded at all.
        {"nested too deep",
         QByteArray(StoredFile::kDeepestNesting + 1, '[') + QByteArray(StoredFile::kDeepestNesting + 1, ']'),
         std::nullopt, OutsideFileStatus::Unreadable, false},
        {"nested as deep as allowed",
         QByteArray(StoredFile::kDeepestNesting, '[') + QByteArray(StoredFile::kDeepestNesting, ']'),
         std::nullopt, OutsideFileStatus::Opened, true},
        {"a link to itself", {}, Unreadable::LinkLoop, OutsideFileStatus::Unreadable, false},
        {"a FIFO", {}, Unreadable::Fifo, OutsideFileStatus::NotRegular, false},
        {"a folder", "kept", Unreadable::Folder, OutsideFileStatus::NotRegular, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.unreadable && !canMake(*c.unreadable)) continue;
        QTemporaryDir dir;
        const QString path = dir.filePath("state.json");
        if (c.unreadable)
            ASSERT_TRUE(makeUnreadable(*c.unreadable, path, c.content));
        else if (c.status != OutsideFileStatus::Missing)
            writeAll(path, c.content);

        q27::LogCapture log;
        StoredFile file(path, kLimit);
        const auto contents = file.read();
        EXPECT_EQ(contents.status, c.status);
        EXPECT_EQ(contents.bytes.isEmpty(), !contents.ok());
        if (contents.ok() && !c.decodes) file.markUndecodable();
        const bool damaged = c.status != OutsideFileStatus::Missing && !c.decodes;
        EXPECT_EQ(errorLines(log), damaged ? 1 : 0) << "one line says why the file will be set aside";

        ASSERT_TRUE(file.replace(QByteArray("[]")));
        EXPECT_EQ(readAll(path), "[]");
        const QStringList aside = setAside(dir, "state.json");
        ASSERT_EQ(aside.size(), damaged ? 1 : 0);
        if (damaged) {
            const QString kept = dir.filePath(aside[0]);
            if (c.unreadable)
                EXPECT_TRUE(stillHolds(*c.unreadable, kept, c.content));
            else
                EXPECT_EQ(readAll(kept), c.content);
        }

        ASSERT_TRUE(file.replace(QByteArray("[3]")));
        EXPECT_EQ(setAside(dir, "state.json").size(), aside.size()) << "what this file wrote is its own";
    }
}

TEST(StoredFile, WritesNothingWhenTheDamagedFileCannotBeSetAsideOrNothingWasEncoded) {
    QTemporaryDir dir;
    // The date-stamped name of a 240-byte name is longer than a file name can be, so the rename fails.
    const QString name = QString(230, u'd') + ".json.bak";
    const QString path = dir.filePath(name);
    writeAll(path, "{broken");
    StoredFile file(path, kLimit);
    ASSERT_TRUE(file.read().ok());
    file.markUndecodable();

    q27::LogCapture log;
    EXPECT_FALSE(file.replace(QByteArray("[]")));
    EXPECT_EQ(readAll(path), "{broken");
    EXPECT_EQ(errorLines(log), 1);
    EXPECT_FALSE(file.replace(std::nullopt));
    EXPECT_EQ(readAll(path), "{broken");
    EXPECT_EQ(errorLines(log), 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{name}) << "no temporary left behind";
}

TEST(StoredFile, AnUpdateIsGivenWhatAnotherInstanceWroteSinceAndOnlyThen) {
    QTemporaryDir dir;
    const QString path = dir.filePath("patterns.json");
    StoredFile mine(path, kLimit);
    StoredFile theirs(path, kLimit);
    mine.read();
    theirs.read();

    std::vector<std::optional<QByteArray>> given;
    const auto update = [&](StoredFile& file, const QByteArray& content) {
        return file.update([&](const std::optional<q27::OutsideFileRead>& changed) {
            given.push_back(changed ? std::optional(changed->bytes) : std::nullopt);
            return std::optional(content);
        });
    };
    ASSERT_TRUE(update(mine, "[1]"));
    EXPECT_FALSE(mine.changedSinceSeen()) << "its own write is what it has seen";
    EXPECT_TRUE(theirs.changedSinceSeen());
    ASSERT_TRUE(update(theirs, "[1,2]"));
    ASSERT_TRUE(update(theirs, "[1,2,3]"));
    ASSERT_TRUE(update(mine, "[1,2,3,4]"));
    const std::vector<std::optional<QByteArray>> expected{std::nullopt, QByteArray("[1]"), std::nullopt,
                                                          QByteArray("[1,2,3]")};
    EXPECT_EQ(given, expected);

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(mine.changedSinceSeen()) << "a file removed since is a change too";
}

namespace {

struct timespec statusChanged(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_ctim;
}

// Waits until the file system's clock, which moves in ticks of some milliseconds, has moved past the
// file's status change time, so that a change made now is stamped with another time.
void waitForTheFileClockToPass(const QString& path) {
    const struct timespec written = statusChanged(path);
    const QString probe = path + ".clock";
    const auto later = [](const struct timespec& a, const struct timespec& b) {
        return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
    };
    for (int look = 0; look < 10000; ++look) {
        writeAll(probe, "tick");
        if (later(statusChanged(probe), written)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QFile::remove(probe);
}

// Rewrites the file in place, as some sync and backup tools do, and puts its modification time back.
bool rewriteKeepingTheModificationTime(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    if (::stat(name.constData(), &before) != 0) return false;
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::pwrite(fd, bytes.constData(), std::size_t(bytes.size()), 0) == bytes.size();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    const bool putBack = ::futimens(fd, times) == 0;
    ::close(fd);
    return written && putBack;
}

} // namespace

// Whatever another program does to the file, it is seen at the next look and handed to the next update:
// also a rewrite of the same size whose modification time is put back, and a change of permissions.
TEST(StoredFile, EveryOutsideChangeIsSeenEvenWithTheModificationTimePutBack) {
    const struct {
        const char* what;
        std::function<bool(const QString& path)> change;
        QByteArray after;
    } cases[] = {
        {"rewritten in place at the same size, its modification time put back",
         [](const QString& path) { return rewriteKeepingTheModificationTime(path, "[\"bbbb\"]"); },
         "[\"bbbb\"]"},
        {"its permissions changed",
         [](const QString& path) { return ::chmod(QFile::encodeName(path).constData(), 0640) == 0; },
         "[\"aaaa\"]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.json");
        StoredFile file(path, kLimit);
        ASSERT_TRUE(file.update([](const auto&) { return std::optional(QByteArray("[\"aaaa\"]")); }));
        waitForTheFileClockToPass(path);
        ASSERT_TRUE(c.change(path));
        EXPECT_TRUE(file.changedSinceSeen());
        std::optional<QByteArray> given;
        ASSERT_TRUE(file.update([&](const std::optional<q27::OutsideFileRead>& changed) {
            if (changed) given = changed->bytes;
            return std::optional(QByteArray("[\"mine\"]"));
        }));
        EXPECT_EQ(given, c.after) << "merged onto what is there";
    }
}

// Another program took the owner's permission to read or write one of this user's stored files: it is
// given back, said once, and what the file holds is merged, not set aside; the other permission bits
// stay. Another user's file is not this program's to change: it is set aside as unreadable. On a
// thread without the capabilities that let root past file permissions, so that root sees what a user
// sees.
TEST(StoredFile, AFileItsOwnerMayNoLongerReadOrWriteGetsThatBackAndIsMergedNotSetAside) {
    const struct {
        const char* what;
        mode_t mode;
        bool anotherUsers;
        mode_t after; // 0: set aside, and a new file written
    } cases[] = {
        {"mode 000", 0000, false, 0600},
        {"write-only for its owner, readable for the group", 0240, false, 0640},
        {"read-only", 0444, false, 0644},
        {"another user's, mode 000", 0000, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("patterns.json");
        const QByteArray name = QFile::encodeName(path);
        writeAll(path, "[1]");
        StoredFile file(path, kLimit);
        ASSERT_EQ(file.read().bytes, "[1]");
        ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
        if (c.anotherUsers && ::chown(name.constData(), 65534, 65534) != 0) continue; // root alone gives away
        q27::LogCapture log;
        std::optional<QByteArray> given;
        asAUser([&] {
            EXPECT_TRUE(file.update([&](const std::optional<q27::OutsideFileRead>& changed) {
                if (changed && changed->ok()) given = changed->bytes;
                return std::optional(QByteArray("[1,2]"));
            }));
        });
        struct stat info {};
        ASSERT_EQ(::stat(name.constData(), &info), 0);
        EXPECT_EQ(readAll(path), "[1,2]");
        if (c.after != 0) {
            EXPECT_EQ(given, QByteArray("[1]"));
            EXPECT_EQ(info.st_mode & 07777, c.after);
            EXPECT_TRUE(setAside(dir, "patterns.json").isEmpty());
            const std::string modes = QStringLiteral("mode %1, now %2")
                                          .arg(c.mode, 4, 8, QChar('0'))
                                          .arg(c.after, 4, 8, QChar('0'))
                                          .toStdString();
            EXPECT_EQ(log.texts(), std::vector<std::string>{"stored file: " + path.toStdString() +
                                                            " had lost its owner's permission to read or "
                                                            "write it; given back (" +
                                                            modes + ")"});
        } else {
            EXPECT_FALSE(given);
            EXPECT_EQ(setAside(dir, "patterns.json").size(), 1);
        }
    }
}

// A save behind another instance's lock waits for as long as its owner runs, and gives up once the
// owner ends and the ending's moment has passed, quietly; the owner's last save then writes without
// the lock and says so in one line.
TEST(StoredFile, ASaveWaitsForAnotherInstancesLockUntilItsOwnerEndsAndTheLastWritesWithoutIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath("patterns.json");
    const QString lock = dir.filePath(".patterns.json.lock");
    const int held = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    StoredFile file(path, kLimit);
    const auto update = [&](const QByteArray& content, StoredFile::Attempt attempt) {
        return file.update([&](const auto&) { return std::optional(content); }, attempt);
    };

    q27::LogCapture log;
    std::atomic<bool> returned = false;
    bool written = true;
    std::thread saving([&] {
        written = update("[1]", StoredFile::Attempt::notLast);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned) << "no limit while the owner runs";
    file.waitForTheLockUntil(std::chrono::steady_clock::now());
    saving.join();
    EXPECT_FALSE(written);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(log.texts().empty()) << "the last save says what became of the edit";

    EXPECT_TRUE(update("[2]", StoredFile::Attempt::last));
    EXPECT_EQ(readAll(path), "[2]");
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"stored file: could not lock " + path.toStdString() + ": " +
                                       lock.toStdString() +
                                       " stayed locked by another instance for longer than an ending waits; "
                                       "the edit is written unlocked, so a save another instance makes at "
                                       "the same moment may be lost"});

    ::close(held);
    file.waitForTheLockUntil(std::nullopt);
    EXPECT_TRUE(update("[3]", StoredFile::Attempt::notLast));
    EXPECT_EQ(readAll(path), "[3]");
}

// Files whose owners go away one after another, each lock held elsewhere, wait one ending's time
// together, not that time each.
TEST(StoredFile, FilesEndingOneAfterAnotherShareOneWaitForLocksHeldElsewhere) {
    constexpr int kFiles = 16;
    QTemporaryDir dir;
    std::vector<int> held;
    std::vector<std::unique_ptr<StoredFile>> files;
    for (int n = 0; n < kFiles; ++n) {
        const QString name = QStringLiteral("file%1.json").arg(n);
        const int fd = ::open(QFile::encodeName(dir.filePath("." + name + ".lock")).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        held.push_back(fd);
        files.push_back(std::make_unique<StoredFile>(dir.filePath(name), kLimit));
    }
    const q27::LogCapture quiet;
    const auto start = std::chrono::steady_clock::now();
    for (auto& file : files) {
        file->waitForTheLockUntil(q27::endingLockDeadline());
        EXPECT_TRUE(file->update([](const auto&) { return std::optional(QByteArray("[]")); },
                                 StoredFile::Attempt::last));
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, q27::kEndingLockWait) << "the first waits the whole time";
    EXPECT_LT(took, kFiles * q27::kEndingLockWait) << "the others share it";
    for (const int fd : held)
        ::close(fd);
}

// Instances reach one file by its path and through a link to it: every update merges onto the others,
// under the lock beside the file that is written, whichever path an instance was given.
TEST(StoredFile, UpdatesFromSeveralInstancesAtOnceEachMergeOntoTheOthers) {
    constexpr int kInstances = 4;
    constexpr int kUpdatesEach = 50;
    const struct {
        const char* what;
        bool halfThroughALink;
    } cases[] = {{"all by the file's path", false}, {"half of them through a link to it", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("count.json");
        const QString link = dir.filePath("linked.json");
        ASSERT_TRUE(QFile::link(path, link));
        std::atomic<int> unlockedMerges = 0;
        std::vector<std::thread> threads;
        for (int instance = 0; instance < kInstances; ++instance) {
            const QString given = c.halfThroughALink && instance % 2 == 1 ? link : path;
            threads.emplace_back([&, given] {
                // Each instance counts up from what it last saw, and from what is there when it changed.
                StoredFile file(given, kLimit);
                int count = 0;
                for (int i = 0; i < kUpdatesEach; ++i) {
                    EXPECT_TRUE(file.update([&](const std::optional<q27::OutsideFileRead>& changed) {
                        if (!lockHeld(dir.filePath(".count.json.lock"))) ++unlockedMerges;
                        if (changed) count = changed->ok() ? changed->bytes.toInt() : 0;
                        return std::optional(QByteArray::number(++count));
                    }));
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(readAll(path).toInt(), kInstances * kUpdatesEach) << "no update was written over";
        EXPECT_EQ(unlockedMerges, 0);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(".linked.json.lock"))) << "no lock of the link's own";
    }
}

// Something at the lock's name that no instance can lock: the lock is never taken through a link, nor
// on anything but a regular file. Until it can be taken again, a save writes nothing, unless it is the
// owner's last, which writes without it; one line each says so, not one per save.
TEST(StoredFile, ALockThatCannotBeTakenWritesNothingButTheLastSaveAndSaysSoOnce) {
    const struct {
        const char* what;
        std::function<bool(const QString& lock, const QString& elsewhere)> make;
        const char* why;
    } cases[] = {
        {"a link that leads nowhere",
         [](const QString& lock, const QString&) { return QFile::link("nowhere", lock); },
         " is a link, and a lock never follows one"},
        {"a link to a file",
         [](const QString& lock, const QString& elsewhere) { return QFile::link(elsewhere, lock); },
         " is a link, and a lock never follows one"},
        {"a FIFO",
         [](const QString& lock, const QString&) {
             return ::mkfifo(QFile::encodeName(lock).constData(), 0600) == 0;
         },
         " is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("patterns.json");
        const QString lock = dir.filePath(".patterns.json.lock");
        const QString elsewhere = dir.filePath("elsewhere");
        writeAll(elsewhere, "not a lock");
        ASSERT_TRUE(c.make(lock, elsewhere));

        q27::LogCapture log;
        StoredFile file(path, kLimit);
        int merges = 0;
        const auto update = [&](const QByteArray& content, StoredFile::Attempt attempt) {
            return file.update(
                [&](const std::optional<q27::OutsideFileRead>&) {
                    ++merges;
                    return std::optional(content);
                },
                attempt);
        };
        const std::string keptLine = "stored file: could not lock " + path.toStdString() + ": " +
                                     lock.toStdString() + c.why +
                                     "; nothing is written unlocked: the edit stays in memory and is saved "
                                     "again at the next change";
        for (int save = 0; save < 3; ++save)
            EXPECT_FALSE(update("[1]", StoredFile::Attempt::notLast));
        EXPECT_EQ(merges, 0);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(log.texts(), std::vector<std::string>{keptLine});

        for (int save = 0; save < 2; ++save)
            EXPECT_TRUE(update("[2]", StoredFile::Attempt::last));
        EXPECT_EQ(readAll(path), "[2]");
        EXPECT_EQ(errorLines(log), 2) << "the last save says once that it went ahead without the lock";
        EXPECT_TRUE(log.texts().back().ends_with("; the edit is written unlocked, so a save another instance "
                                                 "makes at the same moment may be lost"));
        EXPECT_EQ(readAll(elsewhere), "not a lock");

        // Once it has worked, a new failure is said again.
        ASSERT_TRUE(QFile::remove(lock));
        EXPECT_TRUE(update("[3]", StoredFile::Attempt::notLast));
        ASSERT_TRUE(QFile::remove(lock) && c.make(lock, elsewhere));
        EXPECT_FALSE(update("[4]", StoredFile::Attempt::notLast));
        EXPECT_EQ(readAll(path), "[3]");
        EXPECT_EQ(log.texts().back(), keptLine);
        EXPECT_EQ(errorLines(log), 3);
    }
}

// Another user's lock file, which this user may only read, locks all the same; a folder that takes no
// new file says why the save could not be written, whether or not a lock file is there. On a thread
// without the capabilities that let root past file permissions, so that root sees what a user sees.
TEST(StoredFile, ALockFileThatMayOnlyBeReadStillLocksAndAReadOnlyFolderSaysWhyNothingIsWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("patterns.json");
    const QString lock = dir.filePath(".patterns.json.lock");
    writeAll(lock, "");
    ASSERT_TRUE(QFile::setPermissions(lock, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    q27::LogCapture log;
    bool heldWhileMerging = false;
    asAUser([&] {
        StoredFile file(path, kLimit);
        EXPECT_TRUE(file.update([&](const std::optional<q27::OutsideFileRead>&) {
            heldWhileMerging = lockHeld(lock);
            return std::optional(QByteArray("[1]"));
        }));
    });
    EXPECT_TRUE(heldWhileMerging);
    EXPECT_EQ(readAll(path), "[1]");
    EXPECT_EQ(errorLines(log), 0) << testing::PrintToString(log.texts());

    const std::string line = "stored file: could not write " + path.toStdString() + ": Permission denied; ";
    const std::vector<std::string> lines{line +
                                             "the edit stays in memory and is saved again at the next change",
                                         line + "this was its last save, so the edit is lost"};
    for (const bool lockFileThere : {true, false}) {
        SCOPED_TRACE(lockFileThere ? "a lock file there" : "no lock file there");
        if (!lockFileThere) {
            ASSERT_TRUE(QFile::remove(lock));
        }
        ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        q27::LogCapture failures;
        asAUser([&] {
            StoredFile file(path, kLimit);
            for (const auto attempt : {StoredFile::Attempt::notLast, StoredFile::Attempt::last})
                EXPECT_FALSE(
                    file.update([](const auto&) { return std::optional(QByteArray("[2]")); }, attempt));
        });
        EXPECT_EQ(failures.texts(), lines);
        EXPECT_EQ(readAll(path), "[1]");
        ASSERT_TRUE(
            QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
}

TEST(StoredFile, AFailedWriteSaysWhyAndTheStartRemovesDeadSaveTemporaries) {
    QTemporaryDir dir;
    writeAll(dir.filePath("plain"), "a file where a folder should be");
    const QString path = dir.filePath("plain/state.json");
    StoredFile file(path, kLimit);
    q27::LogCapture log;
    EXPECT_FALSE(file.replace(QByteArray("[]")));
    EXPECT_TRUE(log.contains("stored file: could not write " + path.toStdString() +
                             ": Not a directory; the edit stays in memory and is saved again at the next "
                             "change"))
        << testing::PrintToString(log.texts());

    // What a save killed before its rename left.
    writeAll(dir.filePath(".state.json.q27-save-x1Y2z3"), "[\"the newest edit\"]");
    StoredFile started(dir.filePath("state.json"), kLimit);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"plain"});
}
