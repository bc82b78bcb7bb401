#include "Q27AU/patterns/PatternPresetStore.h"

#include "Q27AU/patterns/PatternText.h"
#include "platform/Paths.h"

namespace q27 {

QString PatternPresetStore::defaultURL() {
    return paths::documentsDir() + "/pattern-presets.json";
}

PatternPresetStore::PatternPresetStore(QString url, QObject* parent)
    : QObject(parent), file_(std::move(url), outside_file_limit::kPatterns) {
    const OutsideFileRead contents = file_.read();
    if (!contents.ok()) return;
    if (auto decoded = PatternPreset::decode(contents.bytes.toStdString()))
        mine_ = std::move(*decoded);
    else
        file_.markUndecodable();
}

void PatternPresetStore::save(PatternPreset preset) {
    const std::string name = patterntext::uppercased(preset.name);
    std::erase_if(mine_, [&](const PatternPreset& p) { return patterntext::uppercased(p.name) == name; });
    mine_.insert(mine_.begin(), std::move(preset));
    persist();
    emit changed();
}

void PatternPresetStore::remove(const PatternPreset& preset) {
    const bool removed = std::erase_if(mine_, [&](const PatternPreset& p) { return sameID(p, preset); }) > 0;
    persist();
    if (removed) emit changed();
}

bool PatternPresetStore::persist() {
    return file_.replace(QByteArray::fromStdString(PatternPreset::encode(mine_)));
}

} // namespace q27
