/*
 * Animation ticks and direct jumps both end in show(), which stores the value and signals only a
 * real change.
 */
#include "platform/Animation.h"

namespace q27 {

EasedValue::EasedValue(int milliseconds, const QEasingCurve& curve, double initial, QObject* parent)
    : QObject(parent), value_(initial), target_(initial) {
    animation_.setDuration(milliseconds);
    animation_.setEasingCurve(curve);
    connect(&animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { show(value.toDouble()); });
}

void EasedValue::animateTo(double target) {
    // Repeating the current target mid-run must not restart the clock.
    if (target == target_) return;
    target_ = target;
    animation_.stop();
    animation_.setStartValue(value_);
    animation_.setEndValue(target);
    animation_.start();
}

void EasedValue::jumpTo(double value) {
    // Stopped first, or the next tick would overwrite the jump.
    animation_.stop();
    target_ = value;
    show(value);
}

void EasedValue::show(double value) {
    if (value == value_) return;
    // Stored before the signal, so slots calling value() read the new number.
    value_ = value;
    emit changed();
}

} // namespace q27
