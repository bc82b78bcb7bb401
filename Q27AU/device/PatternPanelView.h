#pragma once
#include "Q27AU/device/LayoutPatternPanel.h"

#include <QWidget>

#include <optional>

namespace q27 {

class PatternGridView;
class PatternPanelHeader;
class PatternSlotRow;
class PatternSlotStrip;
class Q27DeviceScreen;

// The pattern panel in its frame, as a layout plans it: the header, the slot row and, when the
// plan has rows, the strip and the grid, stacked 5 apart inside a padding of 10. It paints in
// points scaled by k; its owner gives it the frame's place (the plan's frame × k). The blocks
// can also be placed on their own.
class PatternPanelView : public QWidget {
    Q_OBJECT

public:
    PatternPanelView(Q27DeviceScreen& screen, const layout::PatternPanelPlan& plan, double scale,
                     QWidget* parent = nullptr);

    // A new plan (the panel expanded or collapsed, another layout) or scale.
    void setPlan(const layout::PatternPanelPlan& plan, double scale);
    const layout::PatternPanelPlan& plan() const { return plan_; }
    // While the panel eases from `from` to its plan: its blocks, their contents and the grid's rows
    // stand `progress` of the way (0 to 1) between the two, so the move starts from the panel as it
    // was. At 1 the panel shows its plan.
    void showBetween(const layout::PatternPanelPlan& from, double progress);

    PatternPanelHeader& header() const { return *header_; }
    PatternSlotRow& slotRow() const { return *slotRow_; }
    PatternSlotStrip& strip() const { return *strip_; }
    PatternGridView& grid() const { return *grid_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBlocks();

    struct Easing {
        layout::PatternPanelPlan from;
        double progress;
    };
    layout::PatternPanelPlan plan_;
    std::optional<Easing> easing_;
    double scale_;
    PatternPanelHeader* header_;
    PatternSlotRow* slotRow_;
    PatternSlotStrip* strip_;
    PatternGridView* grid_;
};

} // namespace q27
