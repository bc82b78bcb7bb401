#include "platform/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace q27 {

bool writeFileAtomically(const QString& path, const QByteArray& data) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) return false;
    QSaveFile file(path);
    // QSaveFile would otherwise write in place when it cannot create a temporary file beside the target.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString setUnreadableFileAside(const QString& path) {
    if (!QFileInfo::exists(path)) return {};
    const QString stamp = QDateTime::currentDateTime().toString("yyMMdd-HHmmss");
    QString aside = path + ".unreadable-" + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + ".unreadable-" + stamp + "-" + QString::number(n);
    return QFile::rename(path, aside) ? aside : QString();
}

} // namespace q27
