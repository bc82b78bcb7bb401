#pragma once
#include "Q27AU/tape/FileCoordinator.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace q27 {

class SerialQueue;

// The family library: a folder tree in the family's iCloud container that the family's apps share,
// one folder per shelf under <root>/GRAVEL/SOUNDS. On this platform the container is a folder (see
// paths::iCloudContainer); when it is absent the library is out of reach. Filing answers its caller
// with one short line, always later on the main thread.
namespace GravelLibrary {

enum class Shelf { sounds, packs, patches, forms, ideas, patterns, lyrics, chains };

// A shelf's folder name, which is also its label in messages ("SOUNDS").
QString label(Shelf shelf);

// Build settings: this app's folder on the library (empty in this build: the app has none) and the
// identifiers of the family's iCloud container and shared app group.
QString appShelfName();
QString familyICloudContainerID();
QString familyAppGroupID();

// The library's serial queue, "gravel.library", made on first use and kept for the process.
SerialQueue& queue();

// <container>/Documents, created when missing; nothing when the container is out of reach.
std::optional<QString> root();
// <root>/GRAVEL/SOUNDS/<shelf>, not created.
QString shelfFolder(const QString& root, Shelf shelf);
// <root>/GRAVEL/SOUNDS/<app shelf name>, created when missing; nothing without a name or a root.
std::optional<QString> appFolder(const QString& appShelfName = GravelLibrary::appShelfName());

// The first path in `folder` at which nothing exists, for `name`: "x.wav", then "x 2.wav", "x 3.wav" …
QString uniqueURL(const QString& folder, const QString& name);

// Copies the file at `source` onto a shelf as `as` (the source's own name when absent), under a
// name no other file there has, and answers "FILED ON <LABEL>", "COULD NOT FILE IT ON <LABEL>" or
// "ICLOUD IS OUT OF REACH" on the main thread. Blocks its thread for the copy; callers run it on
// queue(). A name that could lead out of the shelf is refused.
void file(const QString& source, Shelf shelf, const std::optional<QString>& as,
          std::function<void(const QString&)> completion,
          const std::shared_ptr<FileCoordinator>& coordinator = FileCoordinator::passThrough());

} // namespace GravelLibrary

} // namespace q27
