#pragma once
// Things that can stand where one of the program's files should be and cannot be read as that file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace q27::test {

// LinkLoop: a symbolic link to itself, which holds nothing but is set aside all the same.
enum class Unreadable { Fifo, Folder, WriteOnlyFile, LinkLoop };

inline std::string describe(Unreadable kind) {
    switch (kind) {
    case Unreadable::Fifo:
        return "a FIFO";
    case Unreadable::Folder:
        return "a folder";
    case Unreadable::WriteOnlyFile:
        return "a write-only file";
    case Unreadable::LinkLoop:
        return "a link to itself";
    }
    return {};
}

// Root reads a write-only file like any other, so that case cannot be made there.
inline bool canMake(Unreadable kind) {
    return kind != Unreadable::WriteOnlyFile || ::geteuid() != 0;
}

// Puts one at `path`, holding `keep`: the content of the file, or of a file named "kept" inside the
// folder (a FIFO holds nothing). False when it could not be made.
inline bool makeUnreadable(Unreadable kind, const QString& path, const QByteArray& keep) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    switch (kind) {
    case Unreadable::Fifo:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Unreadable::Folder: {
        QFile kept(path + "/kept");
        return QDir().mkpath(path) && kept.open(QIODevice::WriteOnly) && kept.write(keep) == keep.size();
    }
    case Unreadable::WriteOnlyFile: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(keep) == keep.size() &&
               file.setPermissions(QFile::WriteOwner);
    }
    case Unreadable::LinkLoop:
        return ::symlink(QFile::encodeName(QFileInfo(path).fileName()).constData(),
                         QFile::encodeName(path).constData()) == 0;
    }
    return false;
}

// Whether `path` is still the thing makeUnreadable() put there, holding what it held.
inline bool stillHolds(Unreadable kind, const QString& path, const QByteArray& keep) {
    const QFileInfo info(path);
    struct stat status {};
    switch (kind) {
    case Unreadable::Fifo:
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
    case Unreadable::Folder: {
        QFile kept(path + "/kept");
        return info.isDir() && kept.open(QIODevice::ReadOnly) && kept.readAll() == keep;
    }
    case Unreadable::WriteOnlyFile: {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QFile file(path);
        return info.isFile() && file.open(QIODevice::ReadOnly) && file.readAll() == keep;
    }
    case Unreadable::LinkLoop: // set aside under another name, it now leads to what replaced it
        return info.isSymLink();
    }
    return false;
}

// A folder that takes no file for a while, as a full disk or a read-only mount would not: block()
// puts a plain file in its place, so every write into it fails; unblock() makes it an empty folder
// again (with `inside`, a folder within it, made too).
class BlockableFolder {
public:
    explicit BlockableFolder(QString path, QString inside = {})
        : path_(std::move(path)), inside_(std::move(inside)) {}

    const QString& path() const { return path_; }
    void block() const {
        QDir(path_).removeRecursively();
        QFile file(path_);
        if (file.open(QIODevice::WriteOnly)) file.write("a file where the folder should be");
    }
    void unblock() const {
        QFile::remove(path_);
        QDir().mkpath(inside_.isEmpty() ? path_ : path_ + "/" + inside_);
    }

private:
    QString path_;
    QString inside_;
};

} // namespace q27::test
