#pragma once
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/device/StackLayout.h"

#include <QRectF>
#include <QWidget>

#include <vector>

namespace q27 {

class KnobView;

// The FX knob row: FILTER, CRUSH, DELAY, VERB and COMP, and LEVEL where the layout asks for it,
// each a knob 30 s points wide with its name and readout 7 s beside it, s the row's size factor.
// The cells stand centred in the row, the layout's spacing apart. A row too narrow to hold the texts
// beside the knobs even at the readable size puts them 7 s under the knobs, centred in equal cells,
// where it is high enough; a lower one closes its cells up to as little as 7 s apart before it cuts
// the texts short. Every movement of a knob is stored at once; nothing of it is heard.
// Painted in points scaled by k.
class FxKnobRow : public QWidget {
    Q_OBJECT

public:
    FxKnobRow(Q27DeviceScreen& screen, double scale, QWidget* parent = nullptr);

    void setScale(double scale);
    // The layout's choices: spacing between cells in points, the size factor s and LEVEL.
    void setRow(double spacing, double sizeFactor, bool showLevel);

    // The knobs shown, in order.
    int knobCount() const;
    // Whether the names and readouts stand under the knobs rather than beside them.
    bool captionsUnder() const { return captionsUnder_; }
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
    // The cells with their texts beside the knobs: each wants its texts at full size and needs them
    // at the readable size.
    std::vector<layout::StackChild> besideCells() const;
    // The name over the readout.
    double captionHeight() const;
    // Where a knob's two texts stand, in points.
    QRectF captionRect(const Knob& knob) const;

    Q27DeviceScreen& screen_;
    double scale_;
    double spacing_ = 0;
    double sizeFactor_ = 1;
    bool showLevel_ = true;
    bool captionsUnder_ = false;
    std::vector<Knob> knobs_;
};

} // namespace q27
