#include "tests/support/VirtualDisplay.h"

#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace q27::test {

namespace {

// The process that holds display N, as its lock file names it; 0 when none does.
qint64 displayHolder(int number) {
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(number));
    if (!lock.open(QIODevice::ReadOnly)) return 0;
    return lock.readAll().trimmed().toLongLong();
}

} // namespace

QString VirtualDisplay::start(QSize screen) {
    const QString size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    // Tests that start at once may pick one free number: the display is ours only once its lock names
    // our server; the other server exits, and its test tries the next number.
    number_ = 90 + int(QCoreApplication::applicationPid() % 400);
    for (int tries = 0;; ++tries, ++number_) {
        if (tries == 50) return "no free display number from :" + QString::number(number_ - tries);
        if (displayHolder(number_) != 0) continue;
        name_ = QStringLiteral(":%1").arg(number_);
        xvfb_.process.start("Xvfb", {name_, "-screen", "0", size + "x24", "-nolisten", "tcp"});
        const bool ours = waitUntil(
            [&] {
                return xvfb_.process.state() == QProcess::NotRunning ||
                       displayHolder(number_) == xvfb_.process.processId();
            },
            std::chrono::seconds(20));
        if (ours && xvfb_.process.state() != QProcess::NotRunning) break;
        xvfb_.stop();
    }
    // Ready once a client gets an answer (a socket left by an earlier server proves nothing).
    const QString answer = QStringLiteral("%1 %2").arg(screen.width()).arg(screen.height());
    if (!waitUntil([&] { return xdotool({"getdisplaygeometry"}, 5) == answer; }, std::chrono::seconds(20)))
        return "Xvfb did not come up: " + QString::fromLocal8Bit(xvfb_.process.readAllStandardError());
    return {};
}

QString VirtualDisplay::run(const QString& program, const QStringList& arguments, int seconds) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", name_);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QString VirtualDisplay::windowNamed(const QString& pattern, int seconds) const {
    return xdotool({"search", "--sync", "--onlyvisible", "--name", pattern}, seconds).section('\n', 0, 0);
}

QRect VirtualDisplay::geometry(const QString& window) const {
    const QStringList lines = xdotool({"getwindowgeometry", "--shell", window})
                                  .split('\n')
                                  .filter(QRegularExpression("^(X|Y|WIDTH|HEIGHT)="));
    if (lines.size() != 4) return {};
    const auto value = [&](int line) { return lines[line].section('=', 1).toInt(); };
    return {value(0), value(1), value(2), value(3)};
}

void VirtualDisplay::click(const QString& window, QPoint at) const {
    xdotool(
        {"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

QImage VirtualDisplay::shoot(const QString& window) const {
    const QString shot = QDir::temp().filePath(QStringLiteral("q27-display-%1.png").arg(number_));
    run("import", {"-window", window, shot});
    const QImage image(shot);
    QFile::remove(shot);
    return image;
}

} // namespace q27::test
