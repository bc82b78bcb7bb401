#pragma once
#include "Q27AU/model/PadSlot.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QMimeData;
class QPainter;

namespace q27 {

// Colours and widths of a pad face for its state: lit (flashing or playing), pressed, marked (gate
// or loop) and whether it holds a sample.
struct PadFaceStyle {
    QColor fill;
    QColor outline;
    double outlineWidth = 1;
    QString badge; // "GL", "G", "L" or none
    QColor number;
    QColor name;
    double glowOpacity = 0; // 0: no glow
};
PadFaceStyle padFaceStyle(bool flash, bool playing, bool pressed, bool gate, bool loop, bool hasSample);

// "%02d", nothing for 0 or less.
QString padNumberText(int number);

// What a pad does with a drop: the first item only.
struct PadDrop {
    enum class Kind { refuse, fileURL, audioData };
    Kind kind = Kind::refuse;
    QString file;   // fileURL: the local file
    QString format; // audioData: the audio mime type that carries the data
};
PadDrop classifyDrop(const QMimeData& data);

// One pad face: paints its PadSlot, calls onTap once when a press goes down and onRelease when it
// ends, and hands files dropped on it to onDropSample (on the main thread, after the drop returns).
// Audio that arrives only as data is first written to a folder of its own under the temporary
// folder, with temporaryCopy set. Without onDropSample it refuses drops and never shows the ring.
// The face is the widget less 2 points on each side. Sizes are points, painted scaled by k (1 unless
// set).
class PadView : public QWidget {
    Q_OBJECT

public:
    using Action = std::function<void()>;
    using DropAction = std::function<void(const QString& file, bool temporaryCopy)>;

    PadView(PadSlot* pad, Action onTap, Action onRelease, double size, std::optional<double> height,
            int number, DropAction onDropSample = {}, QWidget* parent = nullptr);

    // Shows another pad (the grid shows the current bank's).
    void setPad(PadSlot* pad);
    PadSlot* pad() const { return pad_; }
    // The face's size in points; absent height means square.
    void setFaceSize(double size, std::optional<double> height);
    void setScale(double scale);

    // The glow of a lit pad spreads past the pad's frame; a grid paints it for its pads, under them,
    // so neighbours never cut it off. A lone pad paints its own, inside its frame.
    void setGlowPaintedByOwner(bool byOwner);
    // Paints the pad's glow (when lit) for a pad whose frame is `frame`.
    static void paintGlow(QPainter& painter, const PadSlot& pad, const QRectF& frame);

    bool isPressed() const { return isPressed_; }
    bool isDropTarget() const { return isDropTarget_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDropTarget(bool on);

    QPointer<PadSlot> pad_;
    QMetaObject::Connection padChanged_;
    Action onTap_;
    Action onRelease_;
    double size_;
    std::optional<double> height_;
    double scale_ = 1;
    int number_;
    DropAction onDropSample_;
    bool isPressed_ = false;
    bool isDropTarget_ = false;
    bool glowPaintedByOwner_ = false;
};

} // namespace q27
