#pragma once
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <array>
#include <vector>

namespace q27 {

class PadView;
class Q27DeviceScreen;

// Where the grid's parts go in an area of W × H points: pads of (W − 0.108 m) / 4 × (H − 0.108 m) / 4
// (m the smaller side; with `square` both the smaller), four rows 0.02 m apart inside a panel inset by
// 0.024 m, framed to the area with the content at the bottom and centred across. Each pad's frame is
// 4 points larger than its face, so the panel can reach a little past the area.
struct PadGridGeometry {
    QSizeF face;                 // one pad face
    std::array<QRectF, 16> pads; // each pad's frame (face plus 2 points around), index = pad
    QRectF panel;
    std::array<QPointF, 4> screws; // centres
};
PadGridGeometry padGridGeometry(double width, double height, bool square);

// The current bank's sixteen pads on their screwed-down panel. Presses, releases and drops go to the
// screen core. The owner gives it an area; the widget covers the panel, which may reach past it.
class PadGridView : public QWidget {
    Q_OBJECT

public:
    PadGridView(Q27DeviceScreen& screen, QWidget* parent = nullptr);

    // Lays the grid out over `area` (in the parent's coordinates).
    void setArea(const QRectF& area, bool square);
    PadView* padView(int index) const { return pads_[std::size_t(index)]; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showCurrentBank();

    Q27DeviceScreen& screen_;
    std::array<PadView*, 16> pads_{};
    PadGridGeometry geometry_;
    QPointF origin_; // the area's top-left in the widget's coordinates
    bool bankCheckPending_ = false;
    std::vector<QMetaObject::Connection> padConnections_;
};

} // namespace q27
