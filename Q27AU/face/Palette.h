#pragma once
#include <QColor>
#include <QPalette>
#include <QStringView>

namespace q27 {

// A colour read from a hex string. Characters that are neither letters nor digits are trimmed from
// both ends; the rest is scanned as one hex number (an optional 0x, stopping at the first non-hex
// character, 0 when nothing scans); the trimmed length picks the layout: 8 is AARRGGBB (opacity
// first), 6 RRGGBB, 3 one nibble per component times 17, anything else opaque grey 200. Never fails.
class Color {
public:
    explicit Color(QStringView hex);
    operator QColor() const { return rgba_; }
    const QColor& rgba() const { return rgba_; }

private:
    QColor rgba_;
};

// The colours every view paints with, built once on first use.
struct Palette {
    static const QColor& chassis();
    static const QColor& surface();
    static const QColor& panel();
    static const QColor& control();
    static const QColor& controlDim();
    static const QColor& hairline();
    static const QColor& ink();
    static const QColor& inkDim();
    static const QColor& accent();
    static const QColor& red();

    // The knob names its own colours.
    static const QColor& knobRing() { return hairline(); }
    static const QColor& knobPointer() { return ink(); }
    static const QColor& knobLabel() { return inkDim(); }
};

// `color` at a fraction of its own opacity.
QColor withOpacity(QColor color, double opacity);

// The dark colour scheme for Qt's own widgets (dialogs, text fields, scroll bars), in palette colours.
QPalette darkWidgetPalette();

} // namespace q27
