#pragma once
#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>

namespace q27 {

// The timing curves the face's animations are named by.
namespace easing {
inline QEasingCurve easeIn() {
    return QEasingCurve(QEasingCurve::InQuad);
}
inline QEasingCurve easeOut() {
    return QEasingCurve(QEasingCurve::OutQuad);
}
inline QEasingCurve easeInOut() {
    return QEasingCurve(QEasingCurve::InOutQuad);
}
} // namespace easing

// A number shown on the face that follows a state over a fixed time and curve: animateTo() runs a
// QVariantAnimation from the value shown now, jumpTo() sets it at once. Tests step it through
// animation().setCurrentTime(). Main thread only.
class EasedValue : public QObject {
    Q_OBJECT

public:
    EasedValue(int milliseconds, const QEasingCurve& curve, double initial = 0, QObject* parent = nullptr);

    double value() const { return value_; }
    double target() const { return target_; }
    bool isRunning() const { return animation_.state() == QAbstractAnimation::Running; }

    // Eases from the value shown to `target`; nothing when that is already the target.
    void animateTo(double target);
    void jumpTo(double value);

    QVariantAnimation& animation() { return animation_; }

signals:
    // The shown value moved.
    void changed();

private:
    void show(double value);

    QVariantAnimation animation_;
    double value_;
    double target_;
};

} // namespace q27
