#include "Q27AU/model/DataDirectory.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace q27 {

QString dataDirectory() {
    QString folder = paths::documentsDir() + "/Q27";
    makeLastingFolder(folder); // the stored files' folder: it must outlast a power cut as they do
    return folder;
}

} // namespace q27
