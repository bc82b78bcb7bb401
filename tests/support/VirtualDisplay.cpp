#include "tests/support/VirtualDisplay.h"

#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace q27::test {

QString VirtualDisplay::start(QSize screen) {
    for (number_ = 90 + int(QCoreApplication::applicationPid() % 400);; ++number_)
        if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number_))) break;
    name_ = QStringLiteral(":%1").arg(number_);
    const QString size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    xvfb_.process.start("Xvfb", {name_, "-screen", "0", size + "x24", "-nolisten", "tcp"});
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
