#pragma once
#include "Q27AU/device/Q27DeviceScreen.h"

#include <QRectF>
#include <QWidget>

#include <vector>

namespace q27 {

class KnobView;

// The FX knob row: FILTER, CRUSH, DELAY, VERB and COMP, and LEVEL where the layout asks for it,
// each a knob 30 s points wide with its name and readout 7 s beside it, s the row's size factor.
// The cells stand centred in the row, the layout's spacing apart. Every movement of a knob is
// stored at once; nothing of it is heard. Painted in points scaled by k.
class FxKnobRow : public QWidget {
    Q_OBJECT

public:
    FxKnobRow(Q27DeviceScreen& screen, double scale, QWidget* parent = nullptr);

    void setScale(double scale);
    // The layout's choices: spacing between cells in points, the size factor s and LEVEL.
    void setRow(double spacing, double sizeFactor, bool showLevel);

    // The knobs shown, in order.
    int knobCount() const;
    KnobView& knob(int index) const { return *knobs_[std::size_t(index)].view; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Knob {
        QString name;
        bool filter;
        Binding<double> value;
        float home;
        KnobView* view = nullptr;
        QRectF cell; // in points
    };

    void relayout();

    Q27DeviceScreen& screen_;
    double scale_;
    double spacing_ = 0;
    double sizeFactor_ = 1;
    bool showLevel_ = true;
    std::vector<Knob> knobs_;
};

} // namespace q27
