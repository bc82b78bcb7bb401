#pragma once
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace q27 {

class Q27DeviceScreen;
class ScreenPart;

// A block of the device screen drawn in points: it paints after scaling by k and maps input back by
// 1/k. It shows only what the screen core holds and repaints whenever the model or a part of the
// core it follows announces a change. A press whose end never arrives (the window deactivated, focus lost, the
// block hidden, the pointer gone without buttons, a touch cancelled) is ended by cancelPress().
// The controls it paints are offered to assistive technology as buttons of their own.
class FaceBlock : public QWidget {
    Q_OBJECT

public:
    FaceBlock(Q27DeviceScreen& screen, double scale, QWidget* parent);

    Q27DeviceScreen& screen() const { return screen_; }
    double scale() const { return scale_; }
    void setScale(double k);
    // The block's size and a widget position, in points.
    QSizeF pointSize() const;
    QPointF toPoints(QPointF position) const;

    // A control painted by the block: where it is, in points, and its spoken name.
    struct AccessibleControl {
        QRectF rect;
        QString name;
    };
    virtual std::vector<AccessibleControl> accessibleControls() const { return {}; }

protected:
    // Paints the block on a painter that already counts in points.
    virtual void paint(QPainter& painter, QSizeF size) = 0;

    // A timed rule of the press under way (a hold) comes due then; none when nothing is pending.
    virtual std::optional<double> pressDue() const { return std::nullopt; }
    virtual void advancePress(double /*now*/) {}
    virtual void cancelPress(double /*now*/) {}
    // Repaints the whole block after every change of `part`.
    void follow(ScreenPart& part);
    // Repaints the whole block after a change of `part` only when `shown` (what the block draws of
    // it) answers otherwise than at the last paint: a part that moves often costs nothing until then.
    void followShown(ScreenPart& part, std::function<QString()> shown);
    // After feeding a press or a move: advancePress() runs once pressDue() has come.
    void wakeWhenDue();

    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Shown {
        std::function<QString()> now;
        QString painted;
    };

    Q27DeviceScreen& screen_;
    double scale_;
    std::vector<Shown> shown_;
    std::uint64_t wakeGeneration_ = 0;
};

} // namespace q27
