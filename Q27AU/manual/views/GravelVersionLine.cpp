/*
 * Composes the manual's closing line once, in the constructor: plate and version for the eye, and
 * a comma-joined form with a lower-case version for screen readers.
 */
#include "Q27AU/manual/views/GravelVersionLine.h"

#include "Q27AU/manual/views/ManualBlocks.h"
#include "Q27AU/manual/views/ManualFonts.h"

namespace q27 {

GravelVersionLine::GravelVersionLine(const QString& plate, QWidget* parent)
    : StyledTextView({manualFont(9, QFont::Medium, FontDesign::mono, 1.5), toColor(manualDim, 0.75),
                      toColor(manualDim, 0.75), 0, Qt::AlignHCenter},
                     parent) {
    setContentsMargins(0, 6, 0, 0);
    setStyledText(plainStyled(text(plate, versionText())));
    // Must follow setStyledText, which sets the accessible name to the visible text.
    setAccessibleName(accessibleLabel(plate, versionText()));
}

const QString& GravelVersionLine::versionText() {
    // The q27:: prefix is needed because the member hides the free function of the same name.
    static const QString text = q27::versionText(mainBundleInfo());
    return text;
}

} // namespace q27
