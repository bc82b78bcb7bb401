#pragma once
#include "Q27AU/device/FaceBlock.h"
#include "Q27AU/device/TransportStrip.h"

#include <QRectF>

#include <array>
#include <optional>

namespace q27 {

// The part face's transport strip: PLAY, REC and the FX button (it shows or hides the FX knob row)
// at their measured widths, 92, 92 and 64 at least, then the position readout at the trailing
// edge: "BAR 3/4" or "PATTERN" over "FOLLOWS THE TAPE". Painted in points scaled by k.
class TransportStripView : public FaceBlock {
    Q_OBJECT

public:
    enum Item { play, rec, fx, readout };

    TransportStripView(Q27DeviceScreen& screen, double scale, QWidget* parent = nullptr);

    // The four items across the strip, in points.
    std::array<QRectF, 4> items() const;
    std::array<StripButton, 3> buttons() const;
    std::vector<AccessibleControl> accessibleControls() const override;

    static constexpr double spacing = 8;

protected:
    void paint(QPainter& painter, QSizeF size) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void cancelPress(double now) override;

private:
    std::optional<Item> buttonAt(QPointF points) const;

    std::optional<Item> pressed_;
};

// A strip button's width around its content: padding 10, the symbol, the title and the dot.
double stripButtonContentWidth(const StripButton& button);

} // namespace q27
