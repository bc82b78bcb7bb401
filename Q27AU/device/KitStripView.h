#pragma once
#include <QPointer>
#include <QRectF>
#include <QWidget>

namespace q27 {

class AfterChanges;
class FaceButton;
class PadSlot;
class Q27DeviceScreen;

// The kit strip: the kit button (bank letter, name and output line; it opens the presets sheet
// with the name field focused), the last pad's mini waveform, the last-pad button (it opens the
// sample editor) and the status line (it switches touch velocity). Sizes follow the strip's height
// h in points; painted in points scaled by k.
class KitStripView : public QWidget {
    Q_OBJECT

public:
    KitStripView(Q27DeviceScreen& screen, double scale, QWidget* parent = nullptr);

    void setScale(double scale);

    FaceButton& kitButton() const { return *kit_; }
    FaceButton& lastPadButton() const { return *lastPad_; }
    FaceButton& statusButton() const { return *status_; }
    // Where the mini waveform's bars stand, in points.
    QRectF waveformFrame() const { return waveform_; }

    static constexpr double cornerRadius = 14;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followLastPad();
    void refresh();
    void relayout();
    double h() const { return height() / scale_; }
    void paintKit(QPainter& painter, const QRectF& face) const;
    void paintLastPad(QPainter& painter, const QRectF& face) const;
    void paintStatus(QPainter& painter, const QRectF& face) const;

    Q27DeviceScreen& screen_;
    double scale_;
    FaceButton* kit_ = nullptr;
    FaceButton* lastPad_ = nullptr;
    FaceButton* status_ = nullptr;
    AfterChanges* changes_ = nullptr;
    QRectF waveform_;
    QPointer<PadSlot> followedPad_;
    QMetaObject::Connection followedPadChanges_;
};

} // namespace q27
