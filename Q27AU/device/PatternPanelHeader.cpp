/*
 * Draws the panel's top row as one widget with two click areas and turns clicks on them into calls
 * on the device screen. Painting, hit testing and the accessible controls each take their
 * rectangles from patternHeaderItems for the current width, so what is drawn and what reacts
 * agree. The texts are built from the screen and its model whenever they are needed, and no copy
 * is kept. A press records the area it began in, and the release acts only when it ends in that
 * same area.
 */
#include "Q27AU/device/PatternPanelHeader.h"

#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/device/StackLayout.h"
#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/face/Symbols.h"
#include "Q27AU/model/Q27Model.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <array>

namespace q27 {

namespace {

constexpr double spacing = 8;
constexpr double patternsPadding = 7;
constexpr double iconSize = 8;
constexpr double iconAspect = 1.22; // "list.bullet"
constexpr double iconGap = 4;
constexpr double headerSpacing = 6;
constexpr double expandSize = 9;

const QString& patternsText() {
    static const QString text = QStringLiteral("PATTERNS");
    return text;
}

QFont patternsFont() {
    return monoFont(8, QFont::DemiBold, 1.5);
}

} // namespace

// The button's ideal width is two paddings, the icon, the gap and the measured word: 14 + 9.76 + 4
// = 27.76 points plus the text. The word is measured in the font that paint uses, so changing that
// font or a padding also moves the header button's left edge.
PatternHeaderItems patternHeaderItems(double width) {
    const double patterns = 2 * patternsPadding + iconSize * iconAspect + iconGap +
                            QFontMetricsF(patternsFont()).horizontalAdvance(patternsText());
    const std::array children{layout::StackChild::fixed(patterns), layout::StackChild::flexible()};
    const auto rects = layout::rowItems(QRectF(0, 0, width, PatternPanelHeader::height), children, spacing);
    return {rects[0], rects[1]};
}

// `playingBar` counts from 0 while `bars` is a count, so bar 1 of 4 reads 2/4. Playing takes
// precedence: `litSlotEmpty` matters only when stopped.
QString patternHeaderReadout(bool playing, std::int64_t playingBar, std::int64_t bars, bool litSlotEmpty) {
    if (playing) return QStringLiteral("▶ BAR %1/%2").arg(playingBar + 1).arg(bars);
    return litSlotEmpty ? QStringLiteral("TAP STEPS · OR ● REC AND PLAY")
                        : QStringLiteral("TAP TO EDIT · HOLD A SLOT TO COPY");
}

PatternPanelHeader::PatternPanelHeader(Q27DeviceScreen& screen, bool lockExpansion, bool expanded,
                                       double scale, QWidget* parent)
    : FaceBlock(screen, scale, parent), lockExpansion_(lockExpansion), expanded_(expanded) {
    follow(screen.transportState());
    // The string holds the playing bar alone, since a step within the bar changes nothing that the
    // readout prints.
    followShown(screen.playback(), [this] { return QString::number(this->screen().playingBar()); });
}

// The flags change what is drawn and what a click does but not the two rectangles, so a repaint is
// enough.
void PatternPanelHeader::setFlags(bool lockExpansion, bool expanded) {
    lockExpansion_ = lockExpansion;
    expanded_ = expanded;
    update();
}

// Slots count from 0 in the store and from 1 on the face, so slot 0 reads P1. The lit slot is
// looked up for the current bank.
QString PatternPanelHeader::litSlotText() const {
    Q27Model& model = screen().model();
    return QStringLiteral("P%1").arg(model.patternStore().currentSlot(model.currentBankIndex()) + 1);
}

QString PatternPanelHeader::readoutText() const {
    const Q27DeviceScreen& core = screen();
    const std::int64_t bank = core.model().currentBankIndex();
    return patternHeaderReadout(core.isPatternPlaying(), core.playingBar(),
                                core.model().patternStore().bars(bank), core.litSlotEmpty());
}

std::vector<FaceBlock::AccessibleControl> PatternPanelHeader::accessibleControls() const {
    const PatternHeaderItems items = patternHeaderItems(pointSize().width());
    return {{items.patterns, patternsText()}, {items.header, litSlotText() + ", " + readoutText()}};
}

void PatternPanelHeader::paint(QPainter& painter, QSizeF size) {
    const PatternHeaderItems items = patternHeaderItems(size.width());

    // PATTERNS: the symbol and the word in accent inside an accent outline.
    const QRectF patterns = items.patterns;
    painter.setPen(QPen(withOpacity(Palette::accent(), 0.55), 1));
    painter.setBrush(Qt::NoBrush);
    // The outline is inset by half its 1 point pen, so the stroke lies wholly inside the button
    // and is not cut at the widget's edge.
    painter.drawPath(continuousRoundedRect(patterns.adjusted(0.5, 0.5, -0.5, -0.5), 4));
    const QRectF icon(patterns.left() + patternsPadding, patterns.center().y() - iconSize / 2,
                      iconSize * iconAspect, iconSize);
    drawSymbol(painter, u"list.bullet", icon, Palette::accent(), QFont::Bold);
    painter.setFont(patternsFont());
    painter.setPen(Palette::accent());
    // This rectangle keeps the button's full width although it starts after the icon, so it
    // reaches past the button's right edge. Left alignment still ends the word one padding, 7
    // points, before that edge.
    painter.drawText(QRectF(icon.right() + iconGap, patterns.top(), patterns.width(), patterns.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, patternsText());

    // The header button: lit slot, flexible space, readout or hint, expand symbol.
    QRectF row = items.header;
    // The symbol takes 9 + 6 = 15 points off the right: in a row ending at 300 it starts at 291
    // and the text ends at 285. When locked, the readout gets the full width.
    if (!lockExpansion_) {
        const QRectF symbol(row.right() - expandSize, row.center().y() - expandSize / 2, expandSize,
                            expandSize);
        drawSymbol(painter,
                   expanded_ ? u"arrow.down.right.and.arrow.up.left" : u"arrow.up.left.and.arrow.down.right",
                   symbol, expanded_ ? Palette::accent() : Palette::inkDim(), QFont::DemiBold);
        row.setRight(symbol.left() - headerSpacing);
    }
    const QFont slotFont = monoFont(8, QFont::DemiBold, 2.5);
    const QString slot = litSlotText();
    painter.setFont(slotFont);
    painter.setPen(Palette::inkDim());
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, slot);

    // The slot name is measured in the font it was drawn with, so the readout's space begins 6
    // points after it.
    const QRectF readoutRow =
        row.adjusted(QFontMetricsF(slotFont).horizontalAdvance(slot) + headerSpacing, 0, 0, 0);
    drawLabel(painter, readoutRow, readoutText(), {8, QFont::Medium, 1.5, 0.5},
              screen().isPatternPlaying() ? Palette::accent() : withOpacity(Palette::inkDim(), 0.7),
              Qt::AlignRight | Qt::AlignVCenter);
}

// The gap between the two buttons belongs to neither and gives Item::none.
PatternPanelHeader::Item PatternPanelHeader::itemAt(QPointF points) const {
    const PatternHeaderItems items = patternHeaderItems(pointSize().width());
    if (items.patterns.contains(points)) return Item::patterns;
    if (items.header.contains(points)) return Item::header;
    return Item::none;
}

// A press in the gap is accepted but stores Item::none, so its release does nothing.
void PatternPanelHeader::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    pressed_ = itemAt(toPoints(event->position()));
}

void PatternPanelHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    // The press is cleared before anything else happens, so it can act only once. Just its two
    // ends are compared: dragging out of a button and back still counts as a click.
    const Item pressed = std::exchange(pressed_, Item::none);
    if (pressed == Item::none || itemAt(toPoints(event->position())) != pressed) return;
    if (pressed == Item::patterns)
        screen().openPatterns();
    else if (!lockExpansion_)
        screen().togglePatternExpanded();
}

// The release that may still follow then finds Item::none and does nothing.
void PatternPanelHeader::cancelPress(double) {
    pressed_ = Item::none;
}

} // namespace q27
