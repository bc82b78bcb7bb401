/*
 * Repaints a block on announced changes, times its press and answers accessibility queries for
 * controls that have no widget of their own. paintEvent() scales the painter, calls the subclass's
 * paint() and then records each followShown() text, so that later changes are compared with what
 * was painted. wakeWhenDue() loops through pressDue() and advancePress() until nothing is due,
 * while the window, focus, touch, hide and leave handlers end a press through cancelPress(). The
 * accessibility objects ask accessibleControls() afresh each time and know a control by its index
 * alone.
 */
#include "Q27AU/device/FaceBlock.h"

#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/model/Q27Model.h"
#include "platform/Dispatch.h"

#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace q27 {

namespace {

// One control of a block, as a button.
class ControlAccessible : public QAccessibleInterface {
public:
    ControlAccessible(FaceBlock* block, int index) : block_(block), index_(index) {}

    // The block may be gone, or may list fewer controls than when this object was made: index 3
    // turns invalid once only three are left. text() and rect() check this before they read
    // control().
    bool isValid() const override { return block_ && index_ < int(block_->accessibleControls().size()); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return block_ ? block_->window()->windowHandle() : nullptr; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(block_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? control().name : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRectF points = control().rect;
        // Scaled to widget pixels first, then moved to the screen: at scale 2 a control at (10,
        // 5), 20 by 8 points, becomes (20, 10), 40 by 16 pixels.
        const QRect local =
            QRectF(points.topLeft() * block_->scale(), points.size() * block_->scale()).toRect();
        return local.translated(block_->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override { return {}; }

private:
    // The index is not checked here, so callers must have seen isValid() first.
    FaceBlock::AccessibleControl control() const { return block_->accessibleControls()[std::size_t(index_)]; }

    QPointer<FaceBlock> block_;
    int index_;
};

// A block whose children are the controls it paints.
class BlockAccessible : public QAccessibleWidget {
public:
    explicit BlockAccessible(FaceBlock* block) : QAccessibleWidget(block) {}
    // The children are registered with Qt's accessibility cache, which keeps them until they are
    // deleted by id.
    ~BlockAccessible() override {
        for (QAccessible::Id id : children_)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(block()->accessibleControls().size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // Children are made on demand and in order, so a position in children_ is also the
        // control's index: asking for child 2 first registers 0, 1 and 2. Entries stay when the
        // block lists fewer controls and serve again when it lists more.
        while (int(children_.size()) <= index)
            children_.push_back(QAccessible::registerAccessibleInterface(
                new ControlAccessible(block(), int(children_.size()))));
        return QAccessible::accessibleInterface(children_[std::size_t(index)]);
    }
    // Finds only children that child() has already made.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < children_.size(); ++i)
            if (QAccessible::accessibleInterface(children_[i]) == child) return int(i);
        return -1;
    }
    // The point and rect() are both in screen coordinates; where controls overlap, the first in
    // the list wins.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (child(i)->rect().contains(x, y)) return child(i);
        return nullptr;
    }

private:
    FaceBlock* block() const { return static_cast<FaceBlock*>(widget()); }
    mutable std::vector<QAccessible::Id> children_;
};

// Null for an object that is not a FaceBlock leaves it to Qt's other factories.
QAccessibleInterface* blockAccessible(const QString&, QObject* object) {
    auto* block = qobject_cast<FaceBlock*>(object);
    return block ? new BlockAccessible(block) : nullptr;
}

} // namespace

FaceBlock::FaceBlock(Q27DeviceScreen& screen, double scale, QWidget* parent)
    : QWidget(parent), screen_(screen), scale_(scale) {
    // A function-local static, so the factory is installed once however many blocks are made.
    static const bool factoryInstalled = (QAccessible::installFactory(blockAccessible), true);
    Q_UNUSED(factoryInstalled);
    // update() only schedules a paint, which comes after the announced change has landed.
    connect(&screen_.model(), &Q27Model::changed, this, qOverload<>(&QWidget::update));
}

void FaceBlock::follow(ScreenPart& part) {
    connect(&part, &ScreenPart::changed, this, qOverload<>(&QWidget::update));
}

void FaceBlock::followShown(ScreenPart& part, std::function<QString()> shown) {
    // The connection keeps an index because a later push_back may move the entries and would leave
    // a reference dangling.
    const std::size_t index = shown_.size();
    shown_.push_back({std::move(shown), {}});
    connect(&part, &ScreenPart::changed, this, [this, index] {
        const Shown& entry = shown_[index];
        if (entry.now() != entry.painted) update();
    });
}

void FaceBlock::setScale(double k) {
    if (k == scale_) return;
    scale_ = k;
    update();
}

QSizeF FaceBlock::pointSize() const {
    return QSizeF(width() / scale_, height() / scale_);
}

QPointF FaceBlock::toPoints(QPointF position) const {
    return position / scale_;
}

void FaceBlock::wakeWhenDue() {
    const std::optional<double> due = pressDue();
    if (!due) return;
    // A new number makes earlier timers stale, so only the latest one acts. When nothing is due
    // the number stays, so an earlier timer may still call advancePress(), which must accept
    // having nothing to do.
    const std::uint64_t generation = ++wakeGeneration_;
    // A due time already past waits zero seconds.
    afterOnMain(std::max(0.0, *due - screen_.now()), [block = QPointer<FaceBlock>(this), generation] {
        if (!block || block->wakeGeneration_ != generation) return;
        block->advancePress(block->screen_.now());
        block->wakeWhenDue(); // a timer that fired early waits again
    });
}

void FaceBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale_, scale_);
    paint(painter, pointSize());
    for (Shown& entry : shown_)
        entry.painted = entry.now();
}

// Only watches: the event still goes on to QWidget. cancelPress() may come when no press is under
// way.
bool FaceBlock::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowDeactivate:
    case QEvent::FocusOut:
    case QEvent::TouchCancel:
        cancelPress(screen_.now());
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void FaceBlock::hideEvent(QHideEvent* event) {
    cancelPress(screen_.now());
    QWidget::hideEvent(event);
}

void FaceBlock::leaveEvent(QEvent* event) {
    // While a button is down the pointer is grabbed and its release still comes here.
    if (QGuiApplication::mouseButtons() == Qt::NoButton) cancelPress(screen_.now());
    QWidget::leaveEvent(event);
}

} // namespace q27
