#pragma once
// Mouse input sent straight to a widget at the times the test chooses: QTest's moves do not carry
// a held button the same way in every Qt 6 release, and its clicks choose their own times.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace q27::test {

class Mouse {
public:
    explicit Mouse(QWidget& widget) : widget_(widget) {}

    void press(QPointF at) { send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void move(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
    // Moves the event clock on (milliseconds).
    void wait(quint64 ms) { time_ += ms; }

private:
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, widget_.mapToGlobal(at), button, buttons, Qt::NoModifier);
        event.setTimestamp(++time_);
        QCoreApplication::sendEvent(&widget_, &event);
    }

    QWidget& widget_;
    quint64 time_ = 1000;
};

} // namespace q27::test
