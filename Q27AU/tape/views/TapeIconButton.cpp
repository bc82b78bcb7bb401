/*
 * Paints a square cell with its symbol and an optional caption from one stored look. setLook
 * replaces that look and asks for a repaint, plus a new layout when the size may change. sizeHint
 * and paintEvent stack cell, gap and caption from the same constants, so a change to the stacking
 * belongs in both.
 */
#include "Q27AU/tape/views/TapeIconButton.h"

#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/SheetParts.h"
#include "Q27AU/face/Symbols.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace q27 {

namespace {

constexpr double captionGap = 2;
constexpr double pressedOpacity = 0.55;
constexpr double disabledOpacity = 0.35;
const LabelStyle captionStyle{7, QFont::DemiBold, 0.6, 1};

} // namespace

TapeIconButton::TapeIconButton(const TapeIconLook& look, const QString& hint, QWidget* parent)
    : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setLook(look, hint);
}

void TapeIconButton::setLook(const TapeIconLook& look, const QString& hint) {
    if (hint != hint_) {
        hint_ = hint;
        setAccessibleName(hint);
        setToolTip(hint);
    }
    if (look == look_) return;
    // Compared before look_ is overwritten. sizeHint reads only the cell and the caption, so a new
    // colour, symbol or radius repaints without a layout pass.
    const bool resized = look.cell != look_.cell || look.caption != look_.caption;
    look_ = look;
    if (resized) updateGeometry();
    update();
}

QSize TapeIconButton::sizeHint() const {
    // Rounded up so a fractional cell still fits: 34.5 asks for 35.
    if (look_.caption.isEmpty()) return QSize(int(std::ceil(look_.cell)), int(std::ceil(look_.cell)));
    const double width = std::max(look_.cell, labelWidth(look_.caption, captionStyle));
    const double height = look_.cell + captionGap + labelHeight(captionStyle);
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void TapeIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    else if (isDown())
        painter.setOpacity(pressedOpacity);
    // Centred across but held to the top: a cell of 34 in a width of 50 starts at x = 8.
    const QRectF cell((width() - look_.cell) / 2, 0, look_.cell, look_.cell);
    paintCard(painter, cell, look_.radius, look_.fill, look_.border);
    drawSymbol(painter, look_.symbol, symbolSquare(cell, look_.symbolSize), look_.icon, QFont::DemiBold);
    if (look_.caption.isEmpty()) return;
    const QRectF caption(0, cell.bottom() + captionGap, width(), labelHeight(captionStyle));
    drawLabel(painter, caption, look_.caption, captionStyle, look_.captionColor);
}

} // namespace q27
