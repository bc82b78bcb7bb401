#pragma once
#include <QColor>
#include <QRectF>
#include <QStringView>
#include <QWidget>

#include <array>

class QPainter;

namespace q27 {

class FaceButton;
class Q27DeviceScreen;
class TempoReadout;

// The face of a transport button: its symbol at 13 points, in the chassis colour on the tint when
// lit (bold), else dim (semibold) on nothing; a rounded outline in the tint or the hairline.
void paintTransportButtonFace(QPainter& painter, const QRectF& face, QStringView symbol, bool lit,
                              const QColor& tint);

// The transport row: PLAY (a 0.5 s hold clears the lit slot, and the release still plays or stops),
// REC, metronome, the tempo readout and family sync, 40 points wide. The owner gives it its
// rectangle and the row's spacing in points; it paints in points scaled by k.
class TransportRowView : public QWidget {
    Q_OBJECT

public:
    enum Button { play, rec, metronome, familySync };

    TransportRowView(Q27DeviceScreen& screen, double scale, QWidget* parent = nullptr);

    void setScale(double scale);
    void setSpacing(double points);

    FaceButton& button(Button which) const { return *buttons_[which]; }
    TempoReadout& tempoReadout() const { return *tempo_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void relayout();

    Q27DeviceScreen& screen_;
    double scale_;
    double spacing_ = 0;
    std::array<FaceButton*, 4> buttons_{};
    TempoReadout* tempo_ = nullptr;
};

} // namespace q27
