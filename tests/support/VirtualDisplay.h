#pragma once
// A virtual X display (Xvfb) of a test's own, and the X tools that drive and photograph what a program
// shows on it: xdotool, xwininfo and ImageMagick's import.
#include "tests/support/JackServer.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace q27::test {

class VirtualDisplay {
public:
    // Starts Xvfb with one screen of that size at a display number no other server holds, and waits
    // until it takes clients. Empty when it did; else why not.
    QString start(QSize screen);
    // ":N"
    const QString& name() const { return name_; }
    int number() const { return number_; }

    // Runs a program on the display, waiting up to `seconds`; its standard output, trimmed (empty when
    // it did not finish).
    QString run(const QString& program, const QStringList& arguments, int seconds = 30) const;
    QString xdotool(const QStringList& arguments, int seconds = 30) const {
        return run("xdotool", arguments, seconds);
    }
    // The first visible window whose name matches, waiting for it; empty when none came.
    QString windowNamed(const QString& pattern, int seconds = 10) const;
    // Where a window is on the screen (its inside, without a frame); an empty rectangle when it cannot
    // be told.
    QRect geometry(const QString& window) const;
    // A click at a point of a window.
    void click(const QString& window, QPoint at) const;
    // The window as the screen shows it; a null image when it cannot be taken.
    QImage shoot(const QString& window) const;

private:
    int number_ = 0;
    QString name_;
    StartedProcess xvfb_;
};

} // namespace q27::test
