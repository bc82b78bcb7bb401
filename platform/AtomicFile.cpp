#include "platform/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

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
    // A link is moved as it is, even one that leads nowhere.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return {};
    const QString stamp = QDateTime::currentDateTime().toString("yyMMdd-HHmmss");
    QString aside = path + ".unreadable-" + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + ".unreadable-" + stamp + "-" + QString::number(n);
    // rename(2), not QFile::rename: that one refuses a link that leads nowhere.
    return ::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0
               ? aside
               : QString();
}

} // namespace q27
