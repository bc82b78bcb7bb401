/*
 * Builds a QFont from a size in device-independent pixels, a weight, a design and tracking, using
 * a generic family name with a matching style hint.
 */
#include "Q27AU/manual/views/ManualFonts.h"

#include <QGuiApplication>
#include <QScreen>

namespace q27 {

QFont manualFont(double size, QFont::Weight weight, FontDesign design, double tracking, bool italic) {
    QFont font;
    switch (design) {
    case FontDesign::system:
        font.setFamilies({QStringLiteral("sans-serif")});
        font.setStyleHint(QFont::SansSerif);
        break;
    case FontDesign::mono:
        font.setFamilies({QStringLiteral("monospace")});
        font.setStyleHint(QFont::Monospace);
        break;
    case FontDesign::serif:
        font.setFamilies({QStringLiteral("serif")});
        font.setStyleHint(QFont::Serif);
        break;
    }
    // Point sizes go through the screen's logical resolution, so a size of 14.5 stays 14.5 pixels.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen 96 is assumed. At 96 a size of 14.5 becomes 14.5 * 72 / 96 = 10.875 points,
    // which come out as 14.5 pixels again.
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(size * 72.0 / dpi);
    font.setWeight(weight);
    font.setItalic(italic);
    if (tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    font.setKerning(true);
    return font;
}

} // namespace q27
