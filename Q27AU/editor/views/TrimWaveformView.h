#pragma once
#include <QWidget>

class QGestureEvent;
class QNativeGestureEvent;

namespace q27 {

class SampleEditController;

// The zoomed waveform with the two trim flags. A press and drag moves the flag nearer to the press;
// a touch pinch, a touchpad pinch (its steps gathered into one scale from its start) and Ctrl + wheel
// zoom. Everything is the controller's: this view paints what it says and hands it the input.
class TrimWaveformView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 84;
    static constexpr double kHandleWidth = 12;
    static constexpr double kTabHeight = 16;
    // Wheel travel (in eighths of a degree) that doubles the zoom: two notches of a mouse wheel.
    static constexpr double kWheelPerDoubling = 240;

    explicit TrimWaveformView(SampleEditController& controller, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void paintFlags(QPainter& painter);
    bool gesture(QGestureEvent* event);
    bool nativeGesture(QNativeGestureEvent* event);
    void pinchTo(double scale);
    void endPinch();

    SampleEditController& controller_;
    bool dragging_ = false;
    bool pinching_ = false;
    double touchpadScale_ = 1;
};

} // namespace q27
