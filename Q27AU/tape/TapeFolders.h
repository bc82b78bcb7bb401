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

// Removes a file or a folder with everything in it, ignoring errors. A link is removed, never
// followed, wherever it is.
void removeTree(const QString& path);

// Whether anything is at the path, a broken link too.
bool isTaken(const QString& path);

// A name that cannot lead out of its folder: not empty, no "/", not "." or "..".
bool isPlainName(const QString& name);

} // namespace q27
