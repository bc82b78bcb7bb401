/*
 * Puts finished files and folders in place without replacing what is there, and provides the
 * temporary folder they are built in. A caller fills a StagingFolder and moves the result with
 * moveToFreeName(), which tries numbered names until a rename succeeds. The rename itself decides
 * whether a name is free, so there is no gap between checking and taking it where the file system
 * supports that.
 */
#include "Q27AU/tape/TapeFolders.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace q27 {

namespace {

// A rename that fails with EEXIST instead of replacing. File systems without the flag get a check
// first, which leaves only a brief race.
int renameWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two errors mean that the flag is unsupported; any other is the real answer. errno
    // is read before another call can change it.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (isTaken(to)) return EEXIST;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

} // namespace

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString numberedName(const QString& name, int n) {
    if (n <= 1) return name;
    const qsizetype dot = name.lastIndexOf('.');
    // A dot at the start or the end does not begin an extension: ".take" becomes ".take 2", while
    // "a.b.wav" becomes "a.b 2.wav".
    if (dot <= 0 || dot == name.size() - 1) return name + ' ' + QString::number(n);
    return name.left(dot) + ' ' + QString::number(n) + name.mid(dot);
}

QString firstFreeName(const QString& name, const std::function<bool(const QString&)>& taken) {
    for (int n = 1;; ++n) {
        QString candidate = numberedName(name, n);
        if (!taken(candidate)) return candidate;
    }
}

Placement moveToFreeName(const QString& from, const QString& folder, const QString& name) {
    const QDir dir(folder);
    for (int n = 1;; ++n) {
        const QString target = dir.filePath(numberedName(name, n));
        // A taken name only moves the count on: if "x.wav" exists, the next try is "x 2.wav".
        // Other errors would repeat for each name, so they end the loop.
        const int error = renameWithoutReplacing(from, target);
        if (error == 0) return {target, std::nullopt};
        // Another entry holds the name (a rename onto a folder that is not empty says ENOTEMPTY).
        if (error != EEXIST && error != ENOTEMPTY) return {QString(), systemErrorText(error)};
    }
}

StagingFolder::StagingFolder(const QString& parent, const QString& prefix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate =
            parent + '/' + prefix + QString::number(QRandomGenerator::global()->generate(), 16);
        // mkdir fails on an existing entry, so a folder that was already there is never adopted
        // and later removed.
        if (::mkdir(QFile::encodeName(candidate).constData(), 0777) == 0) {
            path_ = candidate;
            return;
        }
        if (errno != EEXIST) {
            error_ = systemErrorText(errno);
            return;
        }
    }
    error_ = systemErrorText(EEXIST);
}

StagingFolder::~StagingFolder() {
    // The path is empty when creation failed, and then there is nothing to remove.
    if (!path_.isEmpty() && !kept_) removeTree(path_);
}

void removeTree(const QString& path) {
    std::error_code ignored;
    // The overload with an error code reports failures there instead of throwing, which matters
    // because the destructor calls this.
    std::filesystem::remove_all(fsPath(path), ignored);
}

bool isTaken(const QString& path) {
    struct stat st {};
    // lstat looks at a link itself and not at its target. Any failure reads as not taken,
    // including a folder that may not be searched.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isPlainName(const QString& name) {
    return !name.isEmpty() && !name.contains('/') && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

} // namespace q27
