/*
 * Runs the outside-file reader against real entries in temporary folders: plain files, links, a
 * FIFO, a folder, a device and missing paths. The whole-file read is checked for its status, bytes
 * and reason together, while the last test opens a file without reading it and takes over its
 * descriptor.
 */
#include "platform/OutsideFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using q27::OutsideFile;
using q27::OutsideFileStatus;
using q27::readOutsideFile;

namespace {
void writeBytes(const QString& path, const QByteArray& bytes) {
    // A failed assertion returns from this helper only; the calling test is marked failed but
    // carries on.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

TEST(OutsideFile, ReadsRegularFilesWithinTheLimitAndRefusesEverythingElse) {
    QTemporaryDir dir;
    const QString small = dir.filePath("small.json");
    writeBytes(small, "{\"pads\":[]}");
    const QString fifo = dir.filePath("fifo");
    // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would hang
    // the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkToFifo = dir.filePath("link-to-fifo");
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));
    const QString linkToSmall = dir.filePath("link-to-small");
    ASSERT_TRUE(QFile::link(small, linkToSmall));
    QDir(dir.path()).mkdir("folder");

    // The small file holds 11 bytes, so it passes a limit of 1024 and exceeds one of 4. Links are
    // judged by what they lead to.
    struct Case {
        QString path;
        qint64 limit;
        OutsideFileStatus status;
    } const cases[] = {
        {small, 1024, OutsideFileStatus::Opened},
        {linkToSmall, 1024, OutsideFileStatus::Opened},
        {small, 4, OutsideFileStatus::TooLarge},
        {dir.filePath("absent"), 1024, OutsideFileStatus::Missing},
        {"", 1024, OutsideFileStatus::Missing},
        {fifo, 1024, OutsideFileStatus::NotRegular},
        {linkToFifo, 1024, OutsideFileStatus::NotRegular},
        {dir.filePath("folder"), 1024, OutsideFileStatus::NotRegular},
        {"/dev/zero", 1024, OutsideFileStatus::NotRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto read = readOutsideFile(c.path, c.limit);
        EXPECT_EQ(read.status, c.status);
        // A reason is present exactly when the read did not succeed, and a refused read hands back
        // no partial bytes.
        EXPECT_EQ(read.ok(), read.reason.isEmpty());
        if (read.ok())
            EXPECT_EQ(read.bytes, "{\"pads\":[]}");
        else
            EXPECT_TRUE(read.bytes.isEmpty());
    }
}

TEST(OutsideFile, AnUnreadableFileIsToldApartFromAMissingOne) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    QTemporaryDir dir;
    const QString locked = dir.filePath("locked");
    writeBytes(locked, "x");
    // Write permission alone leaves the file present but closed to its owner's reads.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    EXPECT_EQ(readOutsideFile(locked, 16).status, OutsideFileStatus::Unreadable);
}

TEST(OutsideFile, ADescriptorCanBeHandedToALibraryThatClosesIt) {
    QTemporaryDir dir;
    writeBytes(dir.filePath("a"), "abc");
    OutsideFile file = OutsideFile::open(dir.filePath("a"), 16);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.size(), 3);
    // Release passes ownership to the caller: the object then reports -1, and the test has to
    // close the descriptor itself.
    const int fd = file.release();
    EXPECT_GE(fd, 0);
    EXPECT_EQ(file.descriptor(), -1);
    ::close(fd);
}
