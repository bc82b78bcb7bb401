#pragma once
#include "Q27AU/device/FaceBlock.h"

#include <QRectF>

#include <memory>
#include <optional>

namespace q27 {

class GravelManualMark;

// Where the header row's controls go, in points.
struct HeaderItems {
    QRectF wordmark;
    QRectF previousBank;
    QRectF bankChip;
    QRectF nextBank;
    QRectF tape;
};

// The header row: the wordmark (it opens the field manual and carries the manual's mark), the
// previous-bank chevron, the bank chip (it opens the presets sheet), the next-bank chevron, free
// space shared with the chip, and the tape button. Sizes follow the row's height H; the sides are
// padded by 0.01 of the layout's reference width W.
class DeviceHeaderView : public FaceBlock {
    Q_OBJECT

public:
    enum Control { wordmark, previousBank, bankChip, nextBank, tape };

    DeviceHeaderView(Q27DeviceScreen& screen, double scale, QWidget* parent = nullptr);
    ~DeviceHeaderView() override;

    void setReferenceWidth(double points);
    HeaderItems items() const;
    std::vector<AccessibleControl> accessibleControls() const override;

    static constexpr double spacing = 8;
    static constexpr double cornerRadius = 7;

protected:
    void paint(QPainter& painter, QSizeF size) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void cancelPress(double now) override;

private:
    std::optional<Control> controlAt(QPointF points) const;

    double referenceWidth_ = 0;
    std::optional<Control> pressed_;
    std::unique_ptr<GravelManualMark> manualMark_;
};

} // namespace q27
