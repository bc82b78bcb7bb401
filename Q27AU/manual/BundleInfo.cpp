/*
 * Supplies the version record compiled in from the build's macros and formats such a record as one
 * line.
 */
#include "Q27AU/manual/BundleInfo.h"

namespace q27 {
namespace {

QString textOr(const BundleInfo& info, const char* key) {
    const QVariant value = info.value(QLatin1String(key));
    // The type is tested because toString() would also convert a number: a build stored as the
    // integer 7 reads "?", not "7".
    return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("?");
}

} // namespace

BundleInfo mainBundleInfo() {
    return {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral(Q27_VERSION)},
            {QStringLiteral("CFBundleVersion"), QStringLiteral(Q27_BUILD_NUMBER)}};
}

QString versionText(const BundleInfo& info) {
    return QStringLiteral("VERSION ") + textOr(info, "CFBundleShortVersionString") +
           QStringLiteral(" · BUILD ") + textOr(info, "CFBundleVersion");
}

} // namespace q27
