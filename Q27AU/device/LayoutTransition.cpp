/*
 * Slides, resizes and fades child widgets from the places an old layout gave them to those of a
 * new one. The order is capture(), the relayout, then run(): capture() notes the old rects in
 * captured_, run() adds the new ones and puts the blocks that differ in moves_, and step() places
 * them for each value of the animation. finish() empties moves_ and sets the end state, both when
 * the animation ends and when a new capture() cuts it short.
 */
#include "Q27AU/device/LayoutTransition.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <cmath>
#include <utility>

namespace q27 {

namespace {

// Rounds to the nearest pixel instead of cutting off: from 10 to 13 at 0.5 is 11.5, which gives
// 12.
int mix(int from, int to, double progress) {
    return int(std::lround(from + (to - from) * progress));
}

QRect mixRect(const QRect& from, const QRect& to, double progress) {
    return {mix(from.x(), to.x(), progress), mix(from.y(), to.y(), progress),
            mix(from.width(), to.width(), progress), mix(from.height(), to.height(), progress)};
}

} // namespace

LayoutTransition::LayoutTransition(QWidget& view) : QObject(&view), view_(view) {
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    connect(&animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { step(value.toDouble()); });
    connect(&animation_, &QVariantAnimation::finished, this, &LayoutTransition::finish);
}

void LayoutTransition::capture(const std::vector<Block>& blocks) {
    // Without this the rects noted below could be those of a half-done move.
    finish();
    captured_.clear();
    for (const Block& block : blocks)
        captured_.push_back({block.widget, block.kind, block.widget->geometry(), {}, !block.widget->isHidden(),
                             false, block.ease});
}

void LayoutTransition::run(int milliseconds, const QEasingCurve& curve) {
    // Emptying captured_ means a second run() without a new capture() moves nothing.
    std::vector<Move> captured = std::exchange(captured_, {});
    // A view nobody sees yet has nothing to show on the way.
    if (!view_.isVisible()) return;
    for (Move& move : captured) {
        if (!move.widget) continue;
        move.to = move.widget->geometry();
        move.shown = !move.widget->isHidden();
        if (!move.wasShown && !move.shown) continue;
        if (move.wasShown && move.shown && move.from == move.to) continue;
        if (move.wasShown != move.shown) {
            // The widget owns the effect, so the raw pointer in move.fade is good only while the
            // widget lives; step() and finish() test the widget first.
            move.fade = new QGraphicsOpacityEffect(move.widget);
            move.widget->setGraphicsEffect(move.fade);
            // A block on its way out stays where it was until it has faded.
            if (!move.shown) move.widget->setGeometry(move.from);
            move.widget->show();
        }
        moves_.push_back(move);
    }
    if (moves_.empty()) return;
    animation_.stop();
    animation_.setDuration(milliseconds);
    animation_.setEasingCurve(curve);
    // The relayout has already put the widgets at their new rects; this sets them back to the
    // start.
    step(0);
    animation_.start();
}

void LayoutTransition::step(double progress) {
    const int bottom = view_.height();
    for (const Move& move : moves_) {
        QWidget* widget = move.widget;
        if (!widget) continue;
        const bool grid = move.kind == Kind::padGrid;
        if (move.wasShown && move.shown) {
            if (grid)
                widget->setGeometry(QRect(mixRect(move.from, move.to, progress).topLeft(), move.to.size()));
            else
                widget->setGeometry(mixRect(move.from, move.to, progress));
            if (move.ease) move.ease(progress);
            continue;
        }
        // Coming, the share shown grows from 0 to 1; going, it shrinks from 1 to 0.
        const double shown = move.shown ? progress : 1 - progress;
        move.fade->setOpacity(shown);
        if (grid) {
            const QRect& at = move.shown ? move.to : move.from;
            // In a view 800 high with the grid's top at 500, a share of 0.25 puts it at 725.
            widget->move(at.left(), mix(bottom, at.top(), shown));
        }
    }
}

void LayoutTransition::finish() {
    // With moves_ emptied first, a nested call finds nothing left to do.
    std::vector<Move> moves = std::exchange(moves_, {});
    animation_.stop();
    for (const Move& move : moves) {
        QWidget* widget = move.widget;
        if (!widget) continue;
        if (move.fade) widget->setGraphicsEffect(nullptr);
        if (move.shown) widget->setGeometry(move.to);
        // run() showed the blocks on their way out too, so they are hidden here.
        widget->setVisible(move.shown);
        if (move.ease) move.ease(1);
    }
}

} // namespace q27
