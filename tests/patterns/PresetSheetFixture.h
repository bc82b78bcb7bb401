#pragma once
// The pattern presets sheet's controller over a model whose current bank holds named samples, with
// a family library beside it and the user's presets in a store that outlives each sheet.
#include "Q27AU/patterns/PatternPreset.h"
#include "Q27AU/patterns/PatternPresetStore.h"
#include "Q27AU/patterns/PatternPresetsSheetController.h"
#include "platform/Dispatch.h"
#include "tests/model/Q27ModelFixture.h"
#include "tests/patterns/DrumShelfFiles.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace q27::test {

inline std::vector<std::string> namesOf(const std::vector<PatternPreset>& presets) {
    std::vector<std::string> names;
    for (const auto& preset : presets)
        names.push_back(preset.name);
    return names;
}

class PresetSheetTest : public ModelTest {
protected:
    static constexpr int bank = 1; // B: nothing here may assume bank A

    ManualScheduler mainQueue;
    ScopedMainScheduler installed{mainQueue};
    QString libraryRoot = root.filePath("library");
    QString shelf = libraryRoot + "/" + PatternPreset::shelfFolder;
    std::unique_ptr<Q27Model> model = makeModel();
    // The user's presets as the screen keeps them, beyond any one sheet.
    std::shared_ptr<PatternPresetStore> presets = std::make_shared<PatternPresetStore>(presetsFile());
    int restaged = 0;

    PresetSheetTest() {
        model->setCurrentBankIndex(bank);
        const std::pair<int, const char*> named[] = {
            {12, "BD_Tight"}, {13, "snare 2"}, {14, "HHC 03"}, {15, "Open Hat"},
            {9, "Clap"},      {11, "Crash"},   {0, "Vox"},
        };
        for (const auto& [pad, name] : named) {
            PadSlot& slot = *model->banks()[bank][pad];
            slot.setSampleURL(root.filePath(QString("samples/%1.wav").arg(name)));
            slot.setSampleName(name);
        }
    }
    ~PresetSheetTest() override {
        waitForBackgroundWork();
        mainQueue.runPending();
    }

    PatternStore& store() { return model->patternStore(); }
    std::string key(int slot) const { return PatternStore::slotKey(bank, slot); }

    PatternPresetsSheetController::Environment environment(std::optional<QString> library = std::nullopt) {
        PatternPresetsSheetController::Environment environment;
        environment.libraryRoot = std::move(library);
        environment.restageIfPlaying = [this] { ++restaged; };
        environment.defaults = defaults;
        environment.presets = presets;
        return environment;
    }
    std::unique_ptr<PatternPresetsSheetController> makeSheet(std::optional<QString> library = std::nullopt) {
        return std::make_unique<PatternPresetsSheetController>(*model, environment(std::move(library)));
    }
    QString presetsFile() const { return documents() + "/pattern-presets.json"; }

    // The shelf load's answer, delivered as the main thread would.
    void finishShelfLoad() {
        waitForBackgroundWork();
        mainQueue.runPending();
    }
};

} // namespace q27::test
