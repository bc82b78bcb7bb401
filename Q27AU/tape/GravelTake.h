#pragma once
#include "Q27AU/tape/FileCoordinator.h"
#include "Q27AU/tape/GravelLibrary.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace q27 {

// A take folder: one captured moment as "audio.wav", optionally "notes.mid" and a patch file, shared
// by the family's apps. Its name starts with the tag of the app that made it ("Q-27 GROOVE 92BPM
// 250102-030405"). Reading only; any thread.
struct GravelTake {
    // One entry of a take folder as listed, with its modification time when that could be read.
    struct Entry {
        QString name;
        std::optional<QDateTime> modified;
        bool regular = true; // a regular file, or a link to one: only such a file is audio, notes or patch
    };

    QString url;  // the folder
    QString name; // its last path component
    // The newest modification among the counted entries; none (the distant past) when none could be read.
    std::optional<QDateTime> date;
    std::optional<QString> audio;
    std::optional<QString> notes;
    std::optional<QString> patch;

    // Patch file suffixes by rank, best first.
    static constexpr std::array<const char*, 4> patchExtensions{"k21patch", "rig.json", "q27kit", "json"};

    // The take in a folder, or nothing when it is no folder or holds no audio, notes or patch.
    static std::optional<GravelTake> fromFolder(const QString& folder);
    // The same from a given listing, in its order: hidden names are skipped, a later audio or notes
    // entry replaces an earlier one, the first patch of the best rank wins, and every other entry
    // counts only for the date.
    static std::optional<GravelTake> fromListing(const QString& folder, const std::vector<Entry>& entries);
    // The takes in the subfolders of a folder, newest first; only those tagged `app` when one is
    // given. A folder that cannot be listed gives none.
    static std::vector<GravelTake> all(const QString& folder, const std::optional<QString>& app);
    // Stable: takes of the same date keep their order; undated takes go last.
    static void sortNewestFirst(std::vector<GravelTake>& takes);

    // The rank of a lower-cased file name among the patch extensions, or nothing.
    static std::optional<int> patchRank(const QString& lowerName);
    // The text before the first space when it is at least three characters long, starts with a
    // letter, ends with a number and holds "-" ("Q-27"); nothing otherwise.
    static std::optional<QString> appTag(const QString& name);
    // The name without its app tag and the space after it; the whole name when it has none.
    static QString displayName(const QString& name);

    enum class PublishResult { published, alreadyOnShelf, failed };

    // The app's TAKES folder on the library, created when missing: <app folder>/TAKES, or
    // <root>/<app shelf name>/TAKES when the app folder cannot be had. Nothing without a name or a root.
    static std::optional<QString>
    shelfTakesFolder(const QString& appShelfName = GravelLibrary::appShelfName());
    // Sends the take to the app's TAKES folder off the main thread and answers on the main thread:
    // "ON THE LIBRARY — FIND IT IN U-5", "ALREADY ON THE SHELF", "COULD NOT SEND THAT TAKE",
    // "ICLOUD IS OUT OF REACH" or "THIS APP HAS NO NAME ON THE SHELF".
    void sendToShelf(std::function<void(const QString&)> completion,
                     const QString& appShelfName = GravelLibrary::appShelfName(),
                     std::shared_ptr<FileCoordinator> coordinator = FileCoordinator::passThrough()) const;
    // Copies the take's folder into `takesFolder` under its name: whole into a hidden staging folder
    // first, then in place of an older copy, which goes only once the new one stands. A copy whose
    // names and sizes match the take's is left as it is. One publish at a time in the process.
    PublishResult publish(const QString& takesFolder, FileCoordinator& coordinator) const;
    // Each entry of a folder (hidden ones left out) with its size in bytes, links not followed,
    // -1 when unreadable; nothing when the folder cannot be listed.
    static std::optional<std::map<QString, std::int64_t>> fileSizes(const QString& folder);

    const QString& id() const { return url; }
    // The present files among audio, notes and patch, in that order, and their badges
    // ("WAV", "MID", "PATCH").
    QStringList files() const;
    QStringList kinds() const;

    bool operator==(const GravelTake&) const = default;
};

} // namespace q27
