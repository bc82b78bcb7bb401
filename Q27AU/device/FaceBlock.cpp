#include "Q27AU/device/FaceBlock.h"

#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/model/Q27Model.h"
#include "platform/Dispatch.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace q27 {

FaceBlock::FaceBlock(Q27DeviceScreen& screen, double scale, QWidget* parent)
    : QWidget(parent), screen_(screen), scale_(scale) {
    // update() only schedules a paint, which comes after the announced change has landed.
    connect(&screen_, &Q27DeviceScreen::willChange, this, qOverload<>(&QWidget::update));
    connect(&screen_.model(), &Q27Model::willChange, this, qOverload<>(&QWidget::update));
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
    const std::uint64_t generation = ++wakeGeneration_;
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
}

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
