#pragma once
// The pattern presets sheet's controller over a model whose current bank holds named samples, with
// a family library beside it.
#include "Q27AU/patterns/PatternPreset.h"
#include "Q27AU/patterns/PatternPresetsSheetController.h"
#include "platform/Dispatch.h"
#include "tests/patterns/DrumShelfFiles.h"
#include "tests/model/Q27ModelFixture.h"

#include <optional>

namespace q27::test {

class PresetSheetTest : public ModelTest {
protected:
    static constexpr int bank = 1; // B: nothing here may assume bank A

    ManualScheduler mainQueue;
    ScopedMainScheduler installed{mainQueue};
    QString libraryRoot = root.filePath("library");
    QString shelf = libraryRoot + "/" + PatternPreset::shelfFolder;
    std::unique_ptr<Q27Model> model = makeModel();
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

    std::unique_ptr<PatternPresetsSheetController> makeSheet(std::optional<QString> library = std::nullopt) {
        PatternPresetsSheetController::Environment environment;
        environment.libraryRoot = std::move(library);
        environment.restageIfPlaying = [this] { ++restaged; };
        environment.defaults = defaults;
        environment.presetsURL = presetsFile();
        return std::make_unique<PatternPresetsSheetController>(*model, std::move(environment));
    }
    QString presetsFile() const { return documents() + "/pattern-presets.json"; }

    // The shelf load's answer, delivered as the main thread would.
    void finishShelfLoad() {
        waitForBackgroundWork();
        mainQueue.runPending();
    }
};

} // namespace q27::test
