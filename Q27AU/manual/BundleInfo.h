#pragma once
#include <QString>
#include <QVariantMap>

namespace q27 {

// The program's own version record, filled by the build (the project version and a build number),
// under the keys "CFBundleShortVersionString" and "CFBundleVersion". Tests pass records of their own.
using BundleInfo = QVariantMap;

BundleInfo mainBundleInfo();

// "VERSION " + short version + " · BUILD " + build; a value that is missing or not text reads "?".
QString versionText(const BundleInfo& info);

} // namespace q27
