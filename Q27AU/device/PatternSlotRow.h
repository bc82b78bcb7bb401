#pragma once
#include "Q27AU/device/FaceBlock.h"
#include "Q27AU/device/PressTracker.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>

namespace q27 {

// The eight slot cells P1–P8 side by side across a row `width` wide, 5 apart (8 expanded). The
// panel's expansion runs from 0, collapsed, to 1, expanded; between the two while it eases.
std::array<QRectF, 8> slotCellRects(double width, double expansion);

// How a slot cell looks: the lit slot is filled with the accent; a filled slot has an accent outline
// and, below its name, its section tag or a dot; an empty one keeps an invisible dot there.
struct SlotCellStyle {
    QColor fill; // transparent unless lit
    QColor outline;
    QColor name;
    bool boldName = false;
    QString tag;      // shown instead of the dot
    QColor secondary; // the tag's or the dot's colour; transparent for an empty slot
};
SlotCellStyle slotCellStyle(bool lit, bool filled, const std::optional<QString>& tag);

// The slot row of the pattern panel: a tap lights the slot; holding it 0.45 s without moving
// more than 10 points copies the lit slot onto it (the tap still follows at the release).
class PatternSlotRow : public FaceBlock {
    Q_OBJECT

public:
    PatternSlotRow(Q27DeviceScreen& screen, double expansion, double scale, QWidget* parent = nullptr);

    void setExpansion(double expansion);
    static double rowHeight(double expansion) { return 28 + 6 * expansion; }
    std::vector<AccessibleControl> accessibleControls() const override;

protected:
    void paint(QPainter& painter, QSizeF size) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    std::optional<double> pressDue() const override { return press_.longPressDue(); }
    void advancePress(double now) override { press_.advance(now); }
    void cancelPress(double now) override { press_.cancel(now); }

private:
    std::optional<int> slotAt(QPointF points) const;
    SlotCellStyle cellStyle(int slot) const;

    double expansion_;
    int pressedSlot_ = 0;
    PressTracker press_;
};

} // namespace q27
