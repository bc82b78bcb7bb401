#pragma once
#include "Q27AU/device/DragTracker.h"

#include <QWidget>

namespace q27 {

class Q27DeviceScreen;

// The transport row's tempo readout, "♩ 120", lit while tempo learn is on. A tap toggles tempo
// learn; a vertical drag, once it has moved 8 points, sets the tempo. Painted in points scaled by k;
// presses are mapped back by 1/k, so the drag is measured in the readout's own points.
class TempoReadout : public QWidget {
    Q_OBJECT

public:
    TempoReadout(Q27DeviceScreen& screen, double scale, QWidget* parent = nullptr);

    void setScale(double scale);

    static constexpr double cornerRadius = 7;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Q27DeviceScreen& screen_;
    double scale_;
    DragTracker drag_;
};

} // namespace q27
