/*
 * Draws the eight pattern slots as a row of cells and turns a press on one into selecting it or
 * copying the lit slot to it. Cell rectangles and styles are worked out again for each use from
 * the width, the expansion and the model, so drawing and hit testing agree even halfway through a
 * resize. The press tracker's callbacks carry no slot and read `pressedSlot_` when they run, so it
 * must be set before the tracker is told of the press.
 */
#include "Q27AU/device/PatternSlotRow.h"

#include "Q27AU/device/LayoutPatternPanel.h"
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/device/StackLayout.h"
#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/model/Q27Model.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace q27 {

namespace {

struct Sizes {
    double spacing, nameSize, tagSize, dot, radius, lineSpacing;
};
// Expansion 0 gives the collapsed sizes and 1 the expanded ones, for example a name size of 10 or
// 14. The values are listed by position, so all three lists must keep the order of the struct's
// fields.
Sizes sizes(double expansion) {
    const Sizes collapsed{5, 10, 6, 3, 5, 2}, expanded{8, 14, 8, 4.5, 8, 4};
    const auto at = [expansion](double from, double to) { return layout::between(from, to, expansion); };
    return {at(collapsed.spacing, expanded.spacing), at(collapsed.nameSize, expanded.nameSize),
            at(collapsed.tagSize, expanded.tagSize), at(collapsed.dot, expanded.dot),
            at(collapsed.radius, expanded.radius),   at(collapsed.lineSpacing, expanded.lineSpacing)};
}

} // namespace

// The seven gaps take 7 × 5 = 35 points when collapsed and 7 × 8 = 56 when expanded; the flexible
// cells share the rest. The copy relies on rowItems returning no more than eight rectangles.
std::array<QRectF, 8> slotCellRects(double width, double expansion) {
    std::array<layout::StackChild, 8> cells;
    cells.fill(layout::StackChild::flexible());
    const auto rects = layout::rowItems(QRectF(0, 0, width, PatternSlotRow::rowHeight(expansion)), cells,
                                        sizes(expansion).spacing);
    std::array<QRectF, 8> out;
    std::copy(rects.begin(), rects.end(), out.begin());
    return out;
}

// Lit and filled are independent, which gives four looks. A lit but empty slot has the accent fill
// with a hairline outline and no visible dot. The name turns to the chassis colour when lit, to
// stand out from the accent. A tag passed for an empty slot is dropped.
SlotCellStyle slotCellStyle(bool lit, bool filled, const std::optional<QString>& tag) {
    SlotCellStyle style;
    style.fill = lit ? Palette::accent() : QColor(Qt::transparent);
    style.outline = filled ? Palette::accent() : Palette::hairline();
    style.name = lit ? Palette::chassis() : filled ? Palette::ink() : Palette::inkDim();
    style.boldName = lit;
    if (filled && tag) style.tag = *tag;
    style.secondary = !filled ? QColor(Qt::transparent) : lit ? Palette::chassis() : Palette::accent();
    return style;
}

PatternSlotRow::PatternSlotRow(Q27DeviceScreen& screen, double expansion, double scale, QWidget* parent)
    : FaceBlock(screen, scale, parent), expansion_(expansion),
      press_(PressTracker::slotHoldSeconds, {[this] { this->screen().selectSlot(pressedSlot_); },
                                             [this] { this->screen().copyLitSlot(pressedSlot_); }}) {}

void PatternSlotRow::setExpansion(double expansion) {
    // The panel passes the expansion again each time it places its blocks, so an unchanged value
    // must not cause a repaint.
    if (expansion == expansion_) return;
    expansion_ = expansion;
    update();
}

SlotCellStyle PatternSlotRow::cellStyle(int slot) const {
    const Q27DeviceScreen& core = screen();
    const std::int64_t bank = core.model().currentBankIndex();
    const PatternStore& store = core.model().patternStore();
    const bool filled = store.hasPattern(bank, slot);
    std::optional<QString> tag;
    // A filled slot without a section keeps an empty tag, and paint then draws the dot instead.
    if (filled)
        if (const auto section = core.slotSection(slot)) tag = QString::fromStdString(*section);
    return slotCellStyle(store.currentSlot(bank) == slot, filled, tag);
}

std::vector<FaceBlock::AccessibleControl> PatternSlotRow::accessibleControls() const {
    const auto cells = slotCellRects(pointSize().width(), expansion_);
    std::vector<AccessibleControl> controls;
    for (int slot = 0; slot < 8; ++slot) {
        const QString tag = cellStyle(slot).tag;
        // Without a tag the label is the name alone, with no trailing space.
        controls.push_back({cells[std::size_t(slot)],
                            QStringLiteral("P%1").arg(slot + 1) + (tag.isEmpty() ? QString() : " " + tag)});
    }
    return controls;
}

void PatternSlotRow::paint(QPainter& painter, QSizeF size) {
    const Sizes s = sizes(expansion_);
    const auto cells = slotCellRects(size.width(), expansion_);
    for (int slot = 0; slot < 8; ++slot) {
        const QRectF cell = cells[std::size_t(slot)];
        const SlotCellStyle style = cellStyle(slot);

        const QPainterPath shape = continuousRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), s.radius);
        painter.fillPath(shape, style.fill);
        painter.strokePath(shape, QPen(style.outline, 1));

        // Two lines centred in the cell: the name, then the tag or a dot.
        const QFont nameFont = monoFont(s.nameSize, style.boldName ? QFont::DemiBold : QFont::Medium);
        const QFont tagFont = monoFont(s.tagSize, QFont::DemiBold, 0.6);
        const double nameHeight = QFontMetricsF(nameFont).height();
        // The second line is as high as the tag's font or the dot. With a name 12 high, a gap of 2
        // and a dot of 3, the pair is 17 high and starts 8.5 above the cell's centre.
        const double secondHeight = style.tag.isEmpty() ? s.dot : QFontMetricsF(tagFont).height();
        const double top = cell.center().y() - (nameHeight + s.lineSpacing + secondHeight) / 2;
        painter.setFont(nameFont);
        painter.setPen(style.name);
        painter.drawText(QRectF(cell.left(), top, cell.width(), nameHeight), Qt::AlignCenter,
                         QStringLiteral("P%1").arg(slot + 1));
        const QRectF second(cell.left(), top + nameHeight + s.lineSpacing, cell.width(), secondHeight);
        if (!style.tag.isEmpty()) {
            painter.setFont(tagFont);
            painter.setPen(style.secondary);
            painter.drawText(second, Qt::AlignCenter, style.tag);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(style.secondary);
            // An empty slot draws its dot too, in a transparent colour. The dot's height is
            // counted either way, so names sit level in filled and empty cells that have no tag.
            painter.drawEllipse(QRectF(second.center().x() - s.dot / 2, second.top(), s.dot, s.dot));
        }
    }
}

// Uses the expansion in force, so the hit areas match the cells as drawn during a move. A point in
// a gap between cells gives no slot.
std::optional<int> PatternSlotRow::slotAt(QPointF points) const {
    const auto cells = slotCellRects(pointSize().width(), expansion_);
    for (int slot = 0; slot < 8; ++slot)
        if (cells[std::size_t(slot)].contains(points)) return slot;
    return std::nullopt;
}

void PatternSlotRow::mousePressEvent(QMouseEvent* event) {
    const auto slot = slotAt(toPoints(event->position()));
    // A press in a gap or with another button is left to the parent and starts nothing here.
    if (event->button() != Qt::LeftButton || !slot) return event->ignore();
    pressedSlot_ = *slot;
    press_.press(toPoints(event->position()), screen().now());
    // A mouse held still sends no events, so the hold needs a wake-up of its own. It is requested
    // after the press is recorded, because the hold is timed from there.
    wakeWhenDue();
}

void PatternSlotRow::mouseMoveEvent(QMouseEvent* event) {
    if (press_.isDown()) press_.move(toPoints(event->position()), screen().now());
}

void PatternSlotRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    // The second argument is false when the release lies over another slot or over none, since an
    // empty optional never equals a slot number.
    press_.release(screen().now(), slotAt(toPoints(event->position())) == pressedSlot_);
}

} // namespace q27
