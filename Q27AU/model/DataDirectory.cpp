#include "Q27AU/model/DataDirectory.h"

#include "platform/Paths.h"

#include <QDir>

namespace q27 {

QString dataDirectory() {
    QString folder = paths::documentsDir() + "/Q27";
    QDir().mkpath(folder);
    return folder;
}

} // namespace q27
