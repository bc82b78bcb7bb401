#pragma once
#include "Q27AU/device/DragTracker.h"
#include "Q27AU/device/FaceBlock.h"
#include "Q27AU/device/PressTracker.h"

#include <QColor>
#include <QRectF>
#include <QStringView>

#include <array>
#include <optional>

class QPainter;

namespace q27 {

// The face of a transport button: its symbol at 13 points, in the chassis colour on the tint when
// lit (bold), else dim (semibold) on nothing; a rounded outline in the tint or the hairline.
void paintTransportButtonFace(QPainter& painter, const QRectF& face, QStringView symbol, bool lit,
                              const QColor& tint);

// The transport row: PLAY, REC, metronome, the tempo readout and family sync (40 points wide), side
// by side the layout's spacing apart. Holding PLAY 0.5 s within 10 points clears the lit slot, and
// the release still plays or stops. A tap on the readout toggles tempo learn; a vertical drag, once
// it has moved 8 points, sets the tempo.
class TransportRowView : public FaceBlock {
    Q_OBJECT

public:
    enum Control { play, rec, metronome, tempo, familySync };

    TransportRowView(Q27DeviceScreen& screen, double scale, QWidget* parent = nullptr);

    // The row's spacing in points, as the layout gives it.
    void setSpacing(double points);
    // The five controls, in points.
    std::array<QRectF, 5> items() const;
    std::vector<AccessibleControl> accessibleControls() const override;

    static constexpr double cornerRadius = 7;

protected:
    void paint(QPainter& painter, QSizeF size) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    std::optional<double> pressDue() const override;
    void advancePress(double now) override { press_.advance(now); }
    void cancelPress(double now) override;

private:
    std::optional<Control> controlAt(QPointF points) const;
    void tap(Control control);

    double spacing_ = 0;
    std::optional<Control> pressed_;
    PressTracker press_; // the four buttons
    DragTracker drag_;   // the tempo readout
};

} // namespace q27
