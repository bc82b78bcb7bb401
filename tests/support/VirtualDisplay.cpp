#include "tests/support/VirtualDisplay.h"

#include "tests/support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace q27::test {

QString VirtualDisplay::start(QSize screen) {
    const QString size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    // Xvfb takes the first display number whose socket it can bind, which no other server then can, and
    // writes the number to its standard output once it takes clients: the display is ours and answers.
    // -noreset: a server resets when its last client leaves and drops each client still connecting,
    // which a program that asks whether the display answers before it opens it (the face does) meets.
    xvfb_.process.start("Xvfb",
                        {"-displayfd", "1", "-noreset", "-screen", "0", size + "x24", "-nolisten", "tcp"});
    const bool told = waitUntil(
        [&] {
            xvfb_.process.waitForReadyRead(100);
            return xvfb_.process.canReadLine() || xvfb_.process.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(60));
    bool isNumber = false;
    number_ = xvfb_.process.readLine().trimmed().toInt(&isNumber);
    if (!told || !isNumber)
        return "Xvfb did not come up: " + QString::fromLocal8Bit(xvfb_.process.readAllStandardError());
    name_ = QStringLiteral(":%1").arg(number_);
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
    QImage image(shot);
    QFile::remove(shot);
    return image;
}

} // namespace q27::test
