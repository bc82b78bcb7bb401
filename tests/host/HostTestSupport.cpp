#include "tests/host/HostTestSupport.h"

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <thread>

namespace q27::test {

ProgramRun runQ27(const QStringList& arguments, const QProcessEnvironment& extra, int seconds) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(Q27_BINARY), arguments);
    ProgramRun run;
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished();
        run.crashed = true;
    }
    run.crashed = run.crashed || process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace q27::test
