#pragma once
#include "Q27AU/device/PressTracker.h"

#include <QAbstractButton>

#include <functional>

namespace q27 {

// A plain button whose face its owner paints, in points, into the button's whole rectangle scaled
// by k; presses are mapped back by 1/k. A release inside taps (clicked()). Given a long-press
// action it also recognises a long press together with the tap: held for its duration without
// moving more than 10 points, and the release still taps. The whole rectangle answers, transparent
// parts included. It keeps no state of what it shows: the face reads it when it paints.
class FaceButton : public QAbstractButton {
    Q_OBJECT

public:
    using Face = std::function<void(QPainter& painter, const QRectF& face)>;

    FaceButton(Face face, double scale, QWidget* parent = nullptr);

    void setLongPress(double seconds, std::function<void()> action);
    void setScale(double scale);
    double scale() const { return scale_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    PressTracker::Callbacks callbacks();

    Face face_;
    double scale_;
    std::function<void()> longPress_;
    PressTracker tracker_;
};

} // namespace q27
