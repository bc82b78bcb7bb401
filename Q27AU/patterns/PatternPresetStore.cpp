/*
 * Keeps the user's presets in a stored document and changes them only through edits, functions
 * that alter a list in place and return whether it changed. Saving and removing each build an
 * edit, apply it, start a write and announce the change only if the list differs. In the other
 * direction a timer has the document look at the disk, and whatever it brings back is announced
 * through takeNews().
 */
#include "Q27AU/patterns/PatternPresetStore.h"

#include "Q27AU/patterns/PatternText.h"
#include "platform/Paths.h"
#include "platform/rt/RenderThread.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace q27 {

namespace {

using PresetsDocument = StoredDocument<PatternPresetStore::Presets>;

PresetsDocument::Format presetsFormat() {
    return {[](const QByteArray& bytes) {
                return PatternPreset::decode(std::string_view(bytes.constData(), std::size_t(bytes.size())));
            },
            [](const PatternPresetStore::Presets& presets) -> std::optional<QByteArray> {
                return QByteArray::fromStdString(PatternPreset::encode(presets));
            }};
}

// The presets of the saved one's name, whatever their case, give way to it at the top.
PresetsDocument::Edit putFirst(PatternPreset preset) {
    std::string name = patterntext::uppercased(preset.name);
    // Owns copies of the name and preset because the edit is replayed later onto the list from
    // disk; the preset is copied in, not moved, so it can run more than once.
    return [name = std::move(name), preset = std::move(preset)](PatternPresetStore::Presets& presets) {
        const auto sameName = [&](const PatternPreset& p) { return patterntext::uppercased(p.name) == name; };
        // Already first and the only one of its name: nothing to change, so no signal.
        if (!presets.empty() && presets.front() == preset &&
            std::none_of(presets.begin() + 1, presets.end(), sameName))
            return false;
        std::erase_if(presets, sameName);
        presets.insert(presets.begin(), preset);
        return true;
    };
}

PresetsDocument::Edit removeID(std::string id) {
    return [id = std::move(id)](PatternPresetStore::Presets& presets) {
        return std::erase_if(presets, [&](const PatternPreset& p) { return p.id() == id; }) > 0;
    };
}

} // namespace

QString PatternPresetStore::defaultURL() {
    return paths::documentsDir() + "/pattern-presets.json";
}

PatternPresetStore::PatternPresetStore(QString url, QObject* parent)
    : QObject(parent), file_(std::move(url), outside_file_limit::kPatterns, presetsFormat(),
                             "q27.patternPresets.writer", [this] { takeNews(); }) {
    followTimer_.setInterval(storedDocumentFollowInterval);
    connect(&followTimer_, &QTimer::timeout, this, &PatternPresetStore::followOtherInstances);
    followTimer_.start();
}

PatternPresetStore::~PatternPresetStore() = default;

void PatternPresetStore::save(PatternPreset preset) {
    Q27_ASSERT_MAIN_THREAD();
    const bool changedList = file_.edit(putFirst(std::move(preset)));
    // Called even when the list did not change, so an earlier edit whose write failed gets another
    // try.
    file_.save();
    if (changedList) emit changed();
}

void PatternPresetStore::remove(const PatternPreset& preset) {
    Q27_ASSERT_MAIN_THREAD();
    const bool changedList = file_.edit(removeID(preset.id()));
    file_.save();
    if (changedList) emit changed();
}

void PatternPresetStore::followOtherInstances() {
    file_.follow();
}

void PatternPresetStore::waitForSaves() {
    file_.waitUntilIdle();
    // Only after the wait, so that what the finished looks brought is included.
    takeNews();
}

void PatternPresetStore::takeNews() {
    Q27_ASSERT_MAIN_THREAD();
    if (file_.takeNews()) emit changed();
}

} // namespace q27
