#pragma once
// Mouse input sent straight to a widget: QTest's moves do not carry a held button the same way in
// every Qt 6 release.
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
    void click(QPointF at) {
        press(at);
        release(at);
    }

private:
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, widget_.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&widget_, &event);
    }

    QWidget& widget_;
};

} // namespace q27::test
