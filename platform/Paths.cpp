#include "platform/Paths.h"

#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <cstdio>
#include <mutex>

namespace q27::paths {
namespace {

// An override naming a folder that does not exist is reported once and then ignored.
std::optional<QString> folderOverride(const char* variable) {
    const QByteArray value = qgetenv(variable);
    if (value.isEmpty()) return std::nullopt;
    const QString path = QString::fromLocal8Bit(value);
    if (QFileInfo(path).isDir()) return QDir(path).absolutePath();
    static std::mutex mutex;
    static QSet<QByteArray> reported;
    std::lock_guard lock(mutex);
    if (!reported.contains(variable)) {
        reported.insert(variable);
        std::fprintf(stderr, "q27: %s=%s is not a folder; ignoring it\n", variable, value.constData());
    }
    return std::nullopt;
}

// Qt's XDG base folder, except that a relative XDG_DATA_HOME or XDG_CONFIG_HOME, which the XDG rules
// say to ignore, is ignored (Qt 6.4 takes it as it is).
QString xdgHome(QStandardPaths::StandardLocation location, const char* underHome) {
    const QString dir = QStandardPaths::writableLocation(location);
    return QDir::isAbsolutePath(dir) ? dir : QDir::homePath() + "/" + underHome;
}

QString dataHome() {
    return xdgHome(QStandardPaths::GenericDataLocation, ".local/share");
}

std::optional<QString> existingChild(const std::optional<QString>& root, const QString& fallbackRoot,
                                     const QString& name) {
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..") return std::nullopt;
    const QString path = root.value_or(fallbackRoot) + "/" + name;
    if (QFileInfo(path).isDir()) return path;
    return std::nullopt;
}

} // namespace

QString productId() {
    return QStringLiteral(Q27_PRODUCT_ID);
}
QString appGroupId() {
    return "group." + productId();
}

QString documentsDir() {
    QString dir = folderOverride("Q27_DOCUMENTS_DIR").value_or(dataHome() + "/" + productId() + "/Documents");
    makeLastingFolder(dir); // the stored files' folder: it must outlast a power cut as they do
    return dir;
}

std::optional<QString> appGroupContainer(const QString& groupId) {
    return existingChild(folderOverride("Q27_APP_GROUPS_DIR"), dataHome() + "/app-groups", groupId);
}

std::optional<QString> iCloudContainer(const QString& containerId) {
    return existingChild(folderOverride("Q27_ICLOUD_DIR"), dataHome() + "/icloud", containerId);
}

namespace {
std::mutex bundleResourcesMutex;
QString bundleResources; // guarded by bundleResourcesMutex
} // namespace

void setBundleResourcesDir(const QString& dir) {
    std::lock_guard lock(bundleResourcesMutex);
    bundleResources = QDir(dir).absolutePath();
}

std::optional<QString> resourcesDir() {
    if (auto dir = folderOverride("Q27_RESOURCES_DIR")) return dir;
    {
        std::lock_guard lock(bundleResourcesMutex);
        if (!bundleResources.isEmpty()) return bundleResources;
    }
    if (!QCoreApplication::instance()) return std::nullopt;
    const QString exe = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {exe + "/resources", exe + "/../share/q27"}) {
        if (QFileInfo(candidate).isDir()) return QDir(candidate).absolutePath();
    }
    return std::nullopt;
}

QString temporaryDir() {
    return QDir::tempPath();
}

QString defaultsFile() {
    const QByteArray file = qgetenv("Q27_DEFAULTS_FILE");
    if (!file.isEmpty()) {
        QString path = QString::fromLocal8Bit(file);
        if (QFileInfo(QFileInfo(path).absolutePath()).isDir()) return path;
        static std::once_flag reported;
        std::call_once(reported, [&] {
            std::fprintf(stderr, "q27: Q27_DEFAULTS_FILE=%s is not in a folder that exists; ignoring it\n",
                         file.constData());
        });
    }
    return xdgHome(QStandardPaths::GenericConfigLocation, ".config") + "/" + productId() + "/defaults.json";
}

std::optional<QString> runtimeDir() {
    // Qt takes XDG_RUNTIME_DIR when it is a folder of ours, else <temporary folder>/runtime-<user>; a
    // folder it makes is 0700, one it finds must be a real folder of ours (it sets the mode to 0700).
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) return std::nullopt;
    return dir;
}

} // namespace q27::paths
