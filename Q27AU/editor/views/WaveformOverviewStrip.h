#pragma once
#include <QWidget>

namespace q27 {

class SampleEditController;

// The whole file under the trim view: its peaks, bright inside the trim and faint outside it, and a
// frame around the stretch the trim view shows. A press or drag centres that stretch on the pointer.
class WaveformOverviewStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 22;

    explicit WaveformOverviewStrip(SampleEditController& controller, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void scrub(double x);

    SampleEditController& controller_;
};

} // namespace q27
