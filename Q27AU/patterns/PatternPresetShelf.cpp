// Drum patterns on the family library's shelf. The folder belongs to the user and to other apps, so
// nothing in it is trusted: entries are listed by name only, and each file is opened without
// blocking (a FIFO named groove.mid never stalls the reader) and read only when it is a regular
// file under the shelf's size limit (a link to a device or a runaway file is left out).

#include "Q27AU/patterns/PatternPreset.h"

#include "platform/Log.h"
#include "platform/OutsideFile.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

namespace q27 {

namespace {

// "mid" after the last dot, in any case. A name whose only dot starts it (".mid") is a hidden
// name without an extension.
bool hasMidExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot != 4) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(name[dot + 1]) == 'm' && lower(name[dot + 2]) == 'i' && lower(name[dot + 3]) == 'd';
}

// The names of the folder's entries, one level, hidden ones included, in byte order. Nothing is
// looked up per entry, so a link loop or a dead link costs no more than its name.
std::vector<std::string> midNames(const QString& folder) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(QFile::encodeName(folder).toStdString(), error);
    for (const std::filesystem::directory_iterator end; !error && entries != end; entries.increment(error)) {
        std::string name = entries->path().filename().native();
        if (hasMidExtension(name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::vector<PatternPreset> PatternPreset::shelfPresets(const std::optional<QString>& libraryRoot) {
    if (!libraryRoot) return {};
    const QString folder = *libraryRoot + "/" + shelfFolder;
    const std::vector<std::string> names = midNames(folder);

    std::vector<PatternPreset> presets;
    for (const std::string& name : names) {
        const QString path = folder + "/" + QFile::decodeName(QByteArray::fromStdString(name));
        const OutsideFileRead file = readOutsideFile(path, shelfFileLimit);
        if (!file.ok()) continue;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.bytes.constData());
        const std::string label =
            QFile::decodeName(QByteArray::fromStdString(name.substr(0, name.size() - 4)))
                .toStdString(); // valid UTF-8 whatever the file name's bytes
        const auto pattern = GravelPatternFile::read({bytes, static_cast<std::size_t>(file.bytes.size())},
                                                     label, GravelPatternFile::Role::drums);
        if (!pattern || pattern->notes.empty()) continue;
        presets.emplace_back(*pattern, shelfGenre);
    }
    if (presets.size() < names.size())
        kitLog().info("shelf: %zu of %zu .mid files left out (unreadable, no MIDI file or no notes)",
                      names.size() - presets.size(), names.size());

    sortByTempoThenName(presets);
    return presets;
}

} // namespace q27
