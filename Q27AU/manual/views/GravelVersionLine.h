#pragma once
#include "Q27AU/manual/BundleInfo.h"
#include "Q27AU/manual/views/StyledTextView.h"

namespace q27 {

// The manual's last line: "Q-27 · VERSION 0.1.0 · BUILD 0", small, centred and dim.
class GravelVersionLine : public StyledTextView {
    Q_OBJECT
public:
    explicit GravelVersionLine(const QString& plate, QWidget* parent = nullptr);

    // The program's version text, built once.
    static const QString& versionText();
    static QString text(const QString& plate, const QString& version) {
        return plate + QStringLiteral(" · ") + version;
    }
    static QString accessibleLabel(const QString& plate, const QString& version) {
        return plate + QStringLiteral(", ") + version.toLower();
    }
};

} // namespace q27
