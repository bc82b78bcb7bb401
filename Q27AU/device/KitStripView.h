#pragma once
#include "Q27AU/device/FaceBlock.h"

#include <QPointer>
#include <QRectF>

#include <optional>

namespace q27 {

class PadSlot;

// Where the kit strip's parts go, in points.
struct KitStripItems {
    QRectF kit;
    QRectF waveform; // the frame the bars stand in, centred; what the buttons leave
    QRectF lastPad;
    QRectF status;
};

// The kit strip: the kit button (bank letter, name and output line; it opens the presets sheet
// with the name field focused), the last pad's mini waveform, the last-pad button (it opens the
// sample editor) and the status line (it switches touch velocity). Sizes follow the strip's height
// h; each button is as large as its label. The two buttons on the right take the width their labels
// want before the waveform, whose bars draw thinner in a frame narrower than their row.
class KitStripView : public FaceBlock {
    Q_OBJECT

public:
    enum Control { kit, lastPad, status };

    KitStripView(Q27DeviceScreen& screen, double scale, QWidget* parent = nullptr);

    KitStripItems items() const;
    std::vector<AccessibleControl> accessibleControls() const override;

    static constexpr double cornerRadius = 14;

protected:
    void paint(QPainter& painter, QSizeF size) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void cancelPress(double now) override;

private:
    std::optional<Control> controlAt(QPointF points) const;
    // Repaints when the pad shown changes too: its name, sample and flags.
    void followLastPad();
    void paintKit(QPainter& painter, const QRectF& face, double h) const;
    void paintLastPad(QPainter& painter, const QRectF& face, double h) const;
    void paintWaveform(QPainter& painter, const QRectF& frame, double h) const;

    std::optional<Control> pressed_;
    QPointer<PadSlot> followedPad_;
    QMetaObject::Connection followedPadChanges_;
};

} // namespace q27
