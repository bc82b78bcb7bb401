#pragma once
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace q27 {

// The value a knob takes `dy` points below where the drag began (up raises it): 140 points cover the
// whole range, clamped to 0...1.
float knobValueFromDrag(float dragStart, double dy);
// The pointer's angle in degrees, clockwise from straight up: -135 at 0, +135 at 1, not clamped.
double pointerAngle(float value);
// The caption's size in points for a knob of this diameter.
double captionPointSize(double size);

// A round knob drawn in code with a caption below it. It edits one float 0...1 through `value` and
// `setValue`: a vertical drag from the press (the press itself writes the value back clamped), and a
// double click that restores `home` when there is one. Sizes are points, painted scaled by k (1
// unless set); presses are mapped back by 1/k, so the drag's 140 points are the knob's own.
class KnobView : public QWidget {
    Q_OBJECT

public:
    KnobView(QString label, std::function<float()> value, std::function<void(float)> setValue, double size,
             std::optional<float> home = std::nullopt, QWidget* parent = nullptr);

    void setScale(double scale);
    void setSize(double size);
    std::optional<float> dragStart() const { return dragStart_; }
    QSize sizeHint() const override;

    static constexpr double captionGap = 4;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QRectF face() const;
    QPointF toPoints(const QMouseEvent& event) const;
    void dragTo(double y);

    QString label_;
    std::function<float()> value_;
    std::function<void(float)> setValue_;
    double size_;
    double scale_ = 1;
    std::optional<float> home_;
    std::optional<float> dragStart_;
    double pressY_ = 0;
};

} // namespace q27
