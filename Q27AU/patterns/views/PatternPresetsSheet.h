#pragma once
#include "Q27AU/patterns/PatternPresetsSheetController.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace q27 {

class ChipButton;
class NameField;
class PresetChip;
class PresetItem;
class PresetRow;
class SidewaysScroller;

// The pattern presets sheet: the header with the target slot, REVERT and CLOSE; the name field
// and SAVE; the genre chips; and the preset list, whose open row shows its chooser of LOOP, the
// six sections and LAY THE SONG. It paints its controller's state and forwards every tap and key
// to it, and looks again once a change has landed. Each time it is shown, the controller appears.
class PatternPresetsSheet : public QWidget {
    Q_OBJECT

public:
    using Environment = PatternPresetsSheetController::Environment;

    // `dismiss` closes the sheet; CLOSE asks for it.
    PatternPresetsSheet(Q27Model& model, Environment environment, std::function<void()> dismiss,
                        QWidget* parent = nullptr);
    ~PatternPresetsSheet() override;

    PatternPresetsSheetController& controller() { return controller_; }

    // The controls as they stand: chips and rows in their order, the open chooser's chips with
    // LOOP first and LAY THE SONG last (none while no chooser is open).
    ChipButton* revertButton() const { return revert_; }
    ChipButton* closeButton() const { return close_; }
    ChipButton* saveButton() const { return save_; }
    NameField* nameField() const { return name_; }
    QLabel* targetLabel() const { return target_; }
    QLabel* emptyText() const { return emptyText_; }
    const std::vector<PresetChip*>& genreChips() const { return chips_; }
    std::vector<PresetRow*> rows() const;
    std::vector<PresetChip*> chooserChips() const;

    QSize sizeHint() const override { return {540, 720}; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void buildNameRow(QVBoxLayout* column);
    void buildChipRow(QVBoxLayout* column);
    void buildList(QVBoxLayout* column);
    // Shows the controller as it is now: after every change it announces.
    void refresh();
    void rebuildChips(std::vector<std::string> genres);
    void rebuildList(std::vector<PatternPreset> presets);

    PatternPresetsSheetController controller_;
    std::function<void()> dismiss_;

    QLabel* target_ = nullptr;
    ChipButton* revert_ = nullptr;
    ChipButton* close_ = nullptr;
    NameField* name_ = nullptr;
    ChipButton* save_ = nullptr;
    QHBoxLayout* chipLayout_ = nullptr;
    SidewaysScroller* chipRow_ = nullptr;
    std::vector<std::string> chipGenres_;
    std::string litGenre_; // the genre whose chip the row last brought into view
    std::vector<PresetChip*> chips_;
    QScrollArea* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QLabel* emptyText_ = nullptr;
    std::vector<PatternPreset> shown_;
    std::vector<PresetItem*> items_;
};

// The sheet as the presenter shows it.
QWidget* makePatternPresetsSheet(Q27Model& model, PatternPresetsSheetController::Environment environment,
                                 std::function<void()> dismiss, QWidget* parent = nullptr);

} // namespace q27
