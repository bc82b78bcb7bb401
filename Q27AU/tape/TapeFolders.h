#pragma once
#include "Q27AU/tape/WriteError.h"

#include <QString>

#include <filesystem>
#include <functional>

namespace q27 {

// A path as the file system spells it.
std::filesystem::path fsPath(const QString& path);

// The n-th name of a sequence that keeps names apart: the name itself for 1, then "x 2.wav",
// "x 3.wav" for "x.wav" and "beat 2" for "beat".
QString numberedName(const QString& name, int n);
// The first name of that sequence that `taken` does not hold.
QString firstFreeName(const QString& name, const std::function<bool(const QString&)>& taken);

// Where a move ended: the path it landed at, or why it could not be made.
struct Placement {
    QString path;
    WriteError error;
};

// Moves `from` (a file or a folder) into `folder` under the first free name of `name`'s sequence.
// Never replaces anything, also when another program takes the same name meanwhile.
Placement moveToFreeName(const QString& from, const QString& folder, const QString& name);

// A hidden folder, made with the usual permissions, where a take or a copy is built before it moves
// into place; removed with everything in it unless kept.
class StagingFolder {
public:
    // In `parent`, named `prefix` and a random suffix (".exporting-3fa9c2").
    StagingFolder(const QString& parent, const QString& prefix);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // Why it could not be made; empty when it was.
    const WriteError& error() const { return error_; }
    const QString& path() const { return path_; }
    QString filePath(const QString& name) const { return path_ + '/' + name; }
    // It has moved into place: leave it be.
    void keep() { kept_ = true; }

private:
    QString path_;
    WriteError error_;
    bool kept_ = false;
};

// Removes a file or a folder with everything in it, ignoring errors. A link is removed, never
// followed, wherever it is.
void removeTree(const QString& path);

// Whether anything is at the path, a broken link too.
bool isTaken(const QString& path);

// A name that cannot lead out of its folder: not empty, no "/", not "." or "..".
bool isPlainName(const QString& name);

} // namespace q27
