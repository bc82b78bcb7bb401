// Sending a take folder to the app's TAKES folder on the family library.
#include "Q27AU/tape/GravelTake.h"
#include "Q27AU/tape/TapeFolders.h"
#include "platform/Dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <mutex>
#include <sys/stat.h>

namespace q27 {

namespace {

// rename() works only within one file system, so publish() keeps its staging and set-aside folders
// next to the destination.
bool moveEntry(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The whole folder with links inside copied as links. A take folder that is itself a link is copied
// from where it leads, so the shelf never gets a link into this computer's folders.
bool copyFolder(const QString& from, const QString& to) {
    std::error_code error;
    // canonical() resolves the links in the path itself and fails when nothing is there. Links
    // further down are left to copy_symlinks.
    const std::filesystem::path source = std::filesystem::canonical(fsPath(from), error);
    if (error) return false;
    std::filesystem::copy(
        source, fsPath(to),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
    return !error;
}

QString sendAnswer(GravelTake::PublishResult result) {
    switch (result) {
    case GravelTake::PublishResult::published:
        return QStringLiteral("ON THE LIBRARY — FIND IT IN U-5");
    case GravelTake::PublishResult::alreadyOnShelf:
        return QStringLiteral("ALREADY ON THE SHELF");
    case GravelTake::PublishResult::failed:
        break;
    }
    return QStringLiteral("COULD NOT SEND THAT TAKE");
}

} // namespace

std::optional<QString> GravelTake::shelfTakesFolder(const QString& appShelfName) {
    if (!isPlainName(appShelfName)) return std::nullopt;
    const std::optional<QString> documents = GravelLibrary::root();
    if (!documents) return std::nullopt;
    const QString app = GravelLibrary::appFolder(appShelfName).value_or(*documents + '/' + appShelfName);
    const QString takes = app + QStringLiteral("/TAKES");
    QDir().mkpath(takes);
    return takes;
}

void GravelTake::sendToShelf(std::function<void(const QString&)> completion, const QString& appShelfName,
                             std::shared_ptr<FileCoordinator> coordinator) const {
    // The task holds its own copy of the take and a share of the coordinator, so the caller may
    // drop both before it runs.
    runInBackground([take = *this, completion = std::move(completion), appShelfName,
                     coordinator = std::move(coordinator)] {
        QString message;
        if (const std::optional<QString> folder = shelfTakesFolder(appShelfName))
            message = sendAnswer(take.publish(*folder, *coordinator));
        else
            message = appShelfName.isEmpty() ? QStringLiteral("THIS APP HAS NO NAME ON THE SHELF")
                                             : QStringLiteral("ICLOUD IS OUT OF REACH");
        postToMain([completion, message] { completion(message); });
    });
}

GravelTake::PublishResult GravelTake::publish(const QString& takesFolder,
                                              FileCoordinator& coordinator) const {
    // Two sends of one take would share the staging folder; one at a time keeps them apart.
    static std::mutex publishing;
    const std::lock_guard lock(publishing);

    const QDir folder(takesFolder);
    const QString destination = folder.filePath(name);
    const std::optional<std::map<QString, std::int64_t>> sizes = fileSizes(url);
    // A take folder with no visible entries fails here, so it can never replace an older copy on
    // the shelf.
    if (!sizes || sizes->empty()) return PublishResult::failed;
    // A missing destination gives no sizes, which never equals the take's, so a first send goes on
    // to the copy.
    if (fileSizes(destination) == sizes) return PublishResult::alreadyOnShelf;

    QDir().mkpath(takesFolder);
    // The leading dot makes all() and fileSizes() skip the folder, so an unfinished copy is not
    // listed as a take. The name is the same on each try, so what an interrupted publish left is
    // found and cleared before copying; otherwise the new copy would run into the old files.
    const QString staging = folder.filePath(QStringLiteral(".publishing ") + name);
    removeTree(staging);
    bool copied = false;
    const std::optional<QString> refused = coordinator.coordinateReading(
        url, [&](const QString& readable) { copied = copyFolder(readable, staging); });
    if (refused || !copied) {
        removeTree(staging);
        return PublishResult::failed;
    }

    // The older copy steps aside and goes only once the new one is in its place.
    const QString aside = folder.filePath(QStringLiteral(".replacing ") + name);
    // rename() cannot put a folder over one that still has entries, so a leftover here would block
    // the move below.
    removeTree(aside);
    const bool hadOlder = isTaken(destination);
    if (hadOlder && !moveEntry(destination, aside)) {
        removeTree(staging);
        return PublishResult::failed;
    }
    if (!moveEntry(staging, destination)) {
        // The older copy goes back under its own name, so a failed publish does not take it off
        // the shelf.
        if (hadOlder) moveEntry(aside, destination);
        removeTree(staging);
        return PublishResult::failed;
    }
    removeTree(aside);
    return PublishResult::published;
}

std::optional<std::map<QString, std::int64_t>> GravelTake::fileSizes(const QString& folder) {
    // No folder gives nothing, while an empty folder gives an empty map; publish() tests for the
    // two separately.
    if (!QFileInfo(folder).isDir()) return std::nullopt;
    const QDir dir(folder);
    std::map<QString, std::int64_t> sizes;
    for (const QString& entry : dir.entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        // copyFolder() copies hidden entries too, but they take no part in the comparison, so a
        // stray dot file on one side does not cause a new copy.
        if (entry.startsWith('.')) continue;
        struct stat st {};
        // lstat() measures a link itself, not its target. As copyFolder() keeps links as links,
        // both sides give the same size for one.
        sizes[entry] =
            ::lstat(QFile::encodeName(dir.filePath(entry)).constData(), &st) == 0 ? st.st_size : -1;
    }
    return sizes;
}

} // namespace q27
