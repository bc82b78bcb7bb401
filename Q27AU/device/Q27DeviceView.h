#pragma once
#include "Q27AU/device/LayoutChooser.h"
#include "Q27AU/device/LayoutPartFacePlans.h"
#include "Q27AU/device/LayoutScreenPlans.h"
#include "Q27AU/device/Q27DeviceScreen.h"

#include <QWidget>

#include <memory>

namespace q27 {

class DeviceHeaderView;
class FxKnobRow;
class KitStripView;
class LayoutTransition;
class PadGridView;
class PatternPanelView;
class SheetPresenter;
class TransportRowView;
class TransportStripView;

// Where a plan's points land in the view: its origin plus the points times k.
struct PlanPlacement {
    QPointF origin;
    double scale = 1;
    QRectF pixels(const QRectF& points) const {
        return {origin + points.topLeft() * scale, points.size() * scale};
    }
};

// The device screen as a widget: owns the screen core, builds the blocks and lays them out; the
// blocks paint the core's fields and repaint when it or the model announces a change. Behind them
// the backdrop: the chassis colour under a radial gradient from the surface colour, centred a tenth
// of the height above the top. The layout is chosen afresh from the size whenever the size, the part
// face, its FX row or the panel's expansion changes; every block takes its rect from that layout's
// plan, scaled by its one factor k (the desk's, or a small landscape's). A resize lays out at once; the panel's expansion eases
// the blocks to their new places (the pad grid sliding and fading to or from the bottom edge), and
// so does the part face's FX row coming or going.
class Q27DeviceView : public QWidget {
    Q_OBJECT

public:
    Q27DeviceView(Q27Model& model, PadBackend& audio, bool isPlugin,
                  std::shared_ptr<UserDefaults> defaults = UserDefaults::standard(),
                  DeviceScreenServices services = {}, QWidget* parent = nullptr);
    // The sheets and the blocks go first: they may still ask the screen core while they are taken down.
    ~Q27DeviceView() override;

    Q27DeviceScreen& screen() { return screen_; }
    // The blocks; each is hidden while the layout leaves it out.
    DeviceHeaderView& header() const { return *header_; }
    KitStripView& kitStrip() const { return *kitStrip_; }
    FxKnobRow& fxRow() const { return *fxRow_; }
    TransportRowView& transportRow() const { return *transportRow_; }
    TransportStripView& transportStrip() const { return *transportStrip_; }
    PatternPanelView& patternPanel() const { return *patternPanel_; }
    PadGridView& padGrid() const { return *padGrid_; }

    // The compact part face inside a host; set by the view controller's face switch.
    void setPartFace(bool on);

    // The layout shown now and where its plan's points land in the view.
    const layout::LayoutChoice& layoutChoice() const { return choice_; }
    const PlanPlacement& placement() const { return placement_; }
    static constexpr int patternExpansionMilliseconds = 260; // ease-in-out
    static constexpr int fxRowMilliseconds = 160;            // ease-out
    // The move between layouts running now, if any.
    LayoutTransition& layoutTransition() const { return *transition_; }

    QSize sizeHint() const override { return {560, 1018}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // What besides the size decides the layout.
    struct LayoutFlags {
        bool partFace = false;
        bool partFX = false;
        bool patternExpanded = false;
        bool operator==(const LayoutFlags&) const = default;
    };
    LayoutFlags layoutFlags() const;
    void relayoutIfFlagsChanged();
    void relayout();
    void placeScreen(const layout::ScreenPlan& plan);
    void placePartFace(const layout::PartFacePlan& plan);
    // Shows the block at the plan's rect (times k), or hides it without one.
    void place(QWidget& block, const std::optional<QRectF>& rect);
    void placeFxRow(const std::optional<layout::FxRowPlan>& row);
    void placePatternPanel(const layout::PatternPanelPlan& plan);
    void placePadGrid(const std::optional<QRectF>& area, bool squarePads);

    Q27DeviceScreen screen_;
    SheetPresenter* sheets_ = nullptr;
    DeviceHeaderView* header_ = nullptr;
    KitStripView* kitStrip_ = nullptr;
    FxKnobRow* fxRow_ = nullptr;
    TransportRowView* transportRow_ = nullptr;
    TransportStripView* transportStrip_ = nullptr;
    PatternPanelView* patternPanel_ = nullptr;
    PadGridView* padGrid_ = nullptr;
    LayoutTransition* transition_ = nullptr;
    layout::LayoutChoice choice_;
    PlanPlacement placement_;
    LayoutFlags laidOutFor_;
    bool appeared_ = false;
};

} // namespace q27
