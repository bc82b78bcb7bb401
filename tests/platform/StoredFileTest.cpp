#include "platform/StoredFile.h"

#include "platform/Log.h"
#include "tests/support/UnreadableFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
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
        {"write-only", "KEEP ME", Unreadable::WriteOnlyFile, OutsideFileStatus::Unreadable, false},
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

TEST(StoredFile, UpdatesFromSeveralInstancesAtOnceEachMergeOntoTheOthers) {
    QTemporaryDir dir;
    const QString path = dir.filePath("count.json");
    constexpr int kInstances = 4;
    constexpr int kUpdatesEach = 50;
    std::vector<std::thread> threads;
    for (int instance = 0; instance < kInstances; ++instance) {
        threads.emplace_back([&path] {
            // Each instance counts up from what it last saw, and from what is there when it changed.
            StoredFile file(path, kLimit);
            int count = 0;
            for (int i = 0; i < kUpdatesEach; ++i) {
                ASSERT_TRUE(file.update([&](const std::optional<q27::OutsideFileRead>& changed) {
                    if (changed) count = changed->ok() ? changed->bytes.toInt() : 0;
                    return std::optional(QByteArray::number(++count));
                }));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(readAll(path).toInt(), kInstances * kUpdatesEach) << "no update was written over";
}
