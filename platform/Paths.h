#pragma once
#include <QString>

#include <optional>

namespace q27::paths {

// The product identifier, a build setting; the app group, notification and log names derive from it.
QString productId();
QString appGroupId(); // "group." + productId()

// Each place has an environment override (see README). An override that names a folder that does
// not exist is reported once on stderr and ignored.
QString documentsDir();                                             // created on access
std::optional<QString> appGroupContainer(const QString& groupId);   // absent when its folder is missing
std::optional<QString> iCloudContainer(const QString& containerId); // absent when out of reach
std::optional<QString> resourcesDir();
// A plug-in runs inside another program, so its resources lie in its bundle, not beside the program:
// once set, resourcesDir() answers this folder (the environment override still comes first). Any thread.
void setBundleResourcesDir(const QString& dir);
QString temporaryDir();
QString defaultsFile();
// Where cross-process notifications are posted: XDG_RUNTIME_DIR, or a private fallback in the
// temporary folder; absent when no folder that only we can enter is to be had.
std::optional<QString> runtimeDir();

} // namespace q27::paths
