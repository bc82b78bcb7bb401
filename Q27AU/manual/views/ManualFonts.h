#pragma once
#include "Q27AU/manual/ManualColors.h"

#include <QColor>
#include <QFont>

namespace q27 {

enum class FontDesign { system, mono, serif };

// A font of `size` points, where a point is one device-independent pixel as the layouts count them,
// with `tracking` points added between letters.
QFont manualFont(double size, QFont::Weight weight, FontDesign design = FontDesign::system,
                 double tracking = 0, bool italic = false);

inline QColor toColor(Argb colour, double opacity = 1) {
    QColor c = QColor::fromRgba(colour.value);
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

} // namespace q27
