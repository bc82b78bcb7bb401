#pragma once
#include "Q27AU/device/FaceBlock.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <vector>

namespace q27 {

// Where the strip's controls go across a strip `width` wide: LINK, one button per bar of the lit
// slot, flexible space, then BAR and CLR at their own widths.
struct SlotStripItems {
    QRectF link;
    std::vector<QRectF> bars;
    QRectF barCount;
    QRectF clear;
};
// The panel's expansion runs from 0, collapsed, to 1, expanded; between the two while it eases.
SlotStripItems slotStripItems(double width, std::int64_t bars, double expansion);

// "1 BAR", "4 BARS".
QString barCountText(std::int64_t bars);
// LINK's spoken name.
QString linkAccessibleName(bool linked);

// The strip of the pattern panel: LINK toggles the bank's link, a bar button pins or unpins its bar,
// BAR cycles the lit slot's bar count and CLR empties the lit slot.
class PatternSlotStrip : public FaceBlock {
    Q_OBJECT

public:
    PatternSlotStrip(Q27DeviceScreen& screen, double expansion, double scale, QWidget* parent = nullptr);

    void setExpansion(double expansion);
    static double stripHeight(double expansion) { return 18 + 8 * expansion; }
    std::vector<AccessibleControl> accessibleControls() const override;

protected:
    void paint(QPainter& painter, QSizeF size) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void cancelPress(double now) override;

private:
    // The control under a point: -1 LINK, 0… the bar buttons, then BAR and CLR; none elsewhere.
    static constexpr int link = -1;
    std::optional<int> itemAt(QPointF points) const;
    SlotStripItems items() const;

    double expansion_;
    std::optional<int> pressed_;
};

} // namespace q27
