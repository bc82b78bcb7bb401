#pragma once
#include "Q27AU/model/PadSlot.h"
#include "platform/Animation.h"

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
    double badgeOpacity = 0; // 1 while the badge shows
    QColor number;
    QColor name;
    double glowOpacity = 0; // 0: no glow
};
PadFaceStyle padFaceStyle(bool flash, bool playing, bool pressed, bool gate, bool loop, bool hasSample);
// The style a share t of the way from a to b: colours, widths and opacities mixed, a badge faded.
PadFaceStyle mixedStyle(const PadFaceStyle& a, const PadFaceStyle& b, double t);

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
// set). A press, the pad's trigger flash and the drop ring ease in and out (each 0 for off to 1 for
// on); a new pad, its playing, loop and gate flags, name and sample show at once.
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
    // Paints the pad's glow, as it shows now, for this face standing in `frame`.
    void paintGlow(QPainter& painter, const QRectF& frame) const;

    bool isPressed() const { return isPressed_; }
    bool isDropTarget() const { return isDropTarget_; }

    static constexpr int pressMilliseconds = 70;     // ease-in-out
    static constexpr int flashMilliseconds = 160;    // ease-out
    static constexpr int dropRingMilliseconds = 120; // ease-out
    static constexpr double pressedScale = 0.95;
    EasedValue& pressAnimation() { return press_; }
    EasedValue& flashAnimation() { return flash_; }
    EasedValue& dropRingAnimation() { return dropRing_; }
    // What the face paints now, its animations where they stand: colours and widths, and its scale
    // about its centre.
    PadFaceStyle shownStyle() const;
    double shownScale() const;

    QSize sizeHint() const override;

signals:
    // Something the face draws from changed (its pad, the pad's state, an animation's step): the
    // grid repaints the glow it draws for it.
    void faceChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDropTarget(bool on);
    // Shows the pad's change: eases the flash toward its flag and repaints.
    void followPad();
    void faceMoved();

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
    EasedValue press_{pressMilliseconds, easing::easeInOut()};
    EasedValue flash_{flashMilliseconds, easing::easeOut()};
    EasedValue dropRing_{dropRingMilliseconds, easing::easeOut()};
};

} // namespace q27
