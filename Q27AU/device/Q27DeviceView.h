#pragma once
#include "Q27AU/device/Q27DeviceScreen.h"

#include <QWidget>

#include <array>
#include <memory>

namespace q27 {

class KnobView;
class PadGridView;

// The device screen as a widget: owns the screen core, builds the blocks and lays them out; the
// blocks paint the core's fields and repaint when it or the model announces a change. Until the
// layouts of the full face arrive the blocks stand in one plain column: the FX knobs above the pad
// grid, which takes the rest of the height.
class Q27DeviceView : public QWidget {
    Q_OBJECT

public:
    Q27DeviceView(Q27Model& model, PadBackend& audio, bool isPlugin,
                  std::shared_ptr<UserDefaults> defaults = UserDefaults::standard(),
                  DeviceScreenServices services = {}, QWidget* parent = nullptr);

    Q27DeviceScreen& screen() { return screen_; }
    PadGridView& padGrid() const { return *padGrid_; }
    KnobView& fxKnob(int index) const { return *fxKnobs_[std::size_t(index)]; }

    // The compact part face inside a host; set by the view controller's face switch.
    void setPartFace(bool on);

    QSize sizeHint() const override { return {560, 1018}; }

    static constexpr double horizontalPadding = 14;
    static constexpr double topPadding = 6;
    static constexpr double knobSize = 44;
    static constexpr double blockSpacing = 10;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void relayout();

    Q27DeviceScreen screen_;
    PadGridView* padGrid_ = nullptr;
    std::array<KnobView*, 5> fxKnobs_{};
    bool appeared_ = false;
};

} // namespace q27
