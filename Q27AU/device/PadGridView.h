#pragma once
#include "Q27AU/device/LayoutPadGrid.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <array>

namespace q27 {

class PadView;
class Q27DeviceScreen;

// The current bank's sixteen pads on their screwed-down panel. Presses, releases and drops go to the
// screen core. The owner gives it an area, which the panel fills.
// Sizes are points, painted scaled by k.
class PadGridView : public QWidget {
    Q_OBJECT

public:
    PadGridView(Q27DeviceScreen& screen, QWidget* parent = nullptr);

    // Lays the grid out over `area`, in the parent's pixels, drawn at scale k: the grid is planned on
    // the area's size divided by k.
    void setArea(const QRectF& area, bool square, double scale = 1);
    double scale() const { return scale_; }
    PadView* padView(int index) const { return pads_[std::size_t(index)]; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showCurrentBank();

    Q27DeviceScreen& screen_;
    std::array<PadView*, 16> pads_{};
    layout::PadGridGeometry geometry_;
    double scale_ = 1;
    QPointF origin_; // the area's top-left in the widget's points
};

} // namespace q27
