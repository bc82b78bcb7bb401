#pragma once
#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QVariantAnimation>

#include <functional>
#include <vector>

class QGraphicsOpacityEffect;
class QWidget;

namespace q27 {

// Eases the device screen's blocks from one layout to the next: a block that stays moves and
// resizes from its old rect to its new one; a block that comes or goes fades in or out. The pad
// grid keeps its new size while it moves (its pads are laid out for it) and comes from, or goes to,
// the view's bottom edge as it fades. A block that lays out its inside on the way is told how far
// the move is at every step. Once the animation ends, or finish() cuts it short, every block stands
// where the new layout put it. Tests step it through animation().setCurrentTime().
class LayoutTransition : public QObject {
    Q_OBJECT

public:
    enum class Kind { block, padGrid };
    struct Block {
        QWidget* widget;
        Kind kind = Kind::block;
        // Called after each step with how far the move is (0 to 1), and with 1 at its end.
        std::function<void(double progress)> ease = {};
    };

    // Blocks are children of `view`.
    explicit LayoutTransition(QWidget& view);

    // Notes where the blocks stand before a relayout; a transition still running ends first.
    void capture(const std::vector<Block>& blocks);
    // After the relayout: eases the captured blocks to where they stand now, over `milliseconds`.
    void run(int milliseconds, const QEasingCurve& curve);
    // Puts every block of a running transition where the new layout put it, at once.
    void finish();

    bool isRunning() const { return !moves_.empty(); }
    QVariantAnimation& animation() { return animation_; }

private:
    struct Move {
        QPointer<QWidget> widget;
        Kind kind;
        QRect from, to;
        bool wasShown, shown;
        std::function<void(double)> ease;
        QGraphicsOpacityEffect* fade = nullptr;
    };
    void step(double progress);

    QWidget& view_;
    std::vector<Move> captured_;
    std::vector<Move> moves_;
    QVariantAnimation animation_;
};

} // namespace q27
