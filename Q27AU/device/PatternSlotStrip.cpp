/*
 * Lays out, draws and answers clicks on a row of controls for the current bank's pattern. One
 * function computes the rectangles, and painting, hit testing and the accessibility list all use
 * it, so a control answers where it is drawn. The bar count, link and pin are read afresh from the
 * model and the screen at each use; the strip itself keeps only its expansion and the control
 * under a held press. A click needs a press and a release on the same control, and its effect is
 * handed to the screen.
 */
#include "Q27AU/device/PatternSlotStrip.h"

#include "Q27AU/device/LayoutPatternPanel.h"
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/device/StackLayout.h"
#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/face/Symbols.h"
#include "Q27AU/model/Q27Model.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace q27 {

namespace {

constexpr double radius = 5;
constexpr double barWidth = 24;
constexpr double barDot = 3;
constexpr double barDotGap = 1.5;

struct Sizes {
    double spacing, linkIcon, linkWidth, numberSize, textSize, textPadding;
};
// Eases each measure separately from its collapsed to its expanded value. barWidth is not among
// them, so the bar buttons stay 24 wide at any expansion while the gaps and labels around them
// grow.
Sizes sizes(double expansion) {
    const Sizes collapsed{4, 8, 22, 8, 7, 6}, expanded{6, 10, 28, 10, 9, 9};
    const auto at = [expansion](double from, double to) { return layout::between(from, to, expansion); };
    return {at(collapsed.spacing, expanded.spacing),     at(collapsed.linkIcon, expanded.linkIcon),
            at(collapsed.linkWidth, expanded.linkWidth), at(collapsed.numberSize, expanded.numberSize),
            at(collapsed.textSize, expanded.textSize),   at(collapsed.textPadding, expanded.textPadding)};
}

QFont textFont(double expansion) {
    return monoFont(sizes(expansion).textSize, QFont::Medium, 1.5);
}

const QString& clearText() {
    static const QString text = QStringLiteral("CLR");
    return text;
}

// Insets the shape by half the pen's width so that the 1-wide stroke stays within the rectangle:
// for a button from 0 to 24 the path runs from 0.5 to 23.5 and the stroke covers exactly 0 to 24.
void outline(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& stroke) {
    const QPainterPath shape = continuousRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius);
    painter.fillPath(shape, fill);
    painter.strokePath(shape, QPen(stroke, 1));
}

} // namespace

// The children go in from left to right, and the rectangles are read back by position. With 4 bars
// there are 8 children: LINK at 0, the bars at 1 to 4, the space at 5, BAR at 6 and CLR at 7. A
// control added here shifts those positions.
SlotStripItems slotStripItems(double width, std::int64_t bars, double expansion) {
    const Sizes s = sizes(expansion);
    const QFontMetricsF text(textFont(expansion));
    std::vector<layout::StackChild> children{layout::StackChild::fixed(s.linkWidth)};
    for (std::int64_t bar = 0; bar < bars; ++bar)
        children.push_back(layout::StackChild::fixed(barWidth));
    children.push_back(layout::StackChild::flexible());
    // Measured with the font that paint() uses at this expansion, so the label fits; the button's
    // width changes with its text, as between "1 BAR" and "2 BARS".
    children.push_back(
        layout::StackChild::fixed(text.horizontalAdvance(barCountText(bars)) + 2 * s.textPadding));
    children.push_back(layout::StackChild::fixed(text.horizontalAdvance(clearText()) + 2 * s.textPadding));
    const auto rects =
        layout::rowItems(QRectF(0, 0, width, PatternSlotStrip::stripHeight(expansion)), children, s.spacing);
    SlotStripItems items;
    items.link = rects.front();
    // The bars start right after LINK, while BAR and CLR are counted from the end, so the number
    // of bars does not matter to either.
    items.bars.assign(rects.begin() + 1, rects.begin() + 1 + bars);
    items.barCount = rects[rects.size() - 2];
    items.clear = rects.back();
    return items;
}

QString barCountText(std::int64_t bars) {
    return bars == 1 ? QStringLiteral("1 BAR") : QStringLiteral("%1 BARS").arg(bars);
}

QString linkAccessibleName(bool linked) {
    return linked ? QStringLiteral("Link on — filled patterns play in order")
                  : QStringLiteral("Link off — this pattern loops alone");
}

PatternSlotStrip::PatternSlotStrip(Q27DeviceScreen& screen, double expansion, double scale, QWidget* parent)
    : FaceBlock(screen, scale, parent), expansion_(expansion) {
    follow(screen.transportState());
    // The lambda needs this->screen() because the plain name would mean the constructor's
    // parameter, which it does not capture.
    followShown(screen.playback(), [this] { return QString::number(this->screen().playingBar()); });
    follow(screen.panel());
}

// An unchanged value costs no repaint. Nothing else needs refreshing, since the rectangles are
// worked out from expansion_ when asked for.
void PatternSlotStrip::setExpansion(double expansion) {
    if (expansion == expansion_) return;
    expansion_ = expansion;
    update();
}

SlotStripItems PatternSlotStrip::items() const {
    return slotStripItems(pointSize().width(),
                          screen().model().patternStore().bars(screen().model().currentBankIndex()),
                          expansion_);
}

std::vector<FaceBlock::AccessibleControl> PatternSlotStrip::accessibleControls() const {
    const SlotStripItems strip = items();
    const PatternStore& store = screen().model().patternStore();
    const std::int64_t bank = screen().model().currentBankIndex();
    // The controls are listed from left to right. Bars are counted from 0 in the code but named
    // from 1, as their buttons show.
    std::vector<AccessibleControl> controls{{strip.link, linkAccessibleName(store.isLinked(bank))}};
    for (std::size_t bar = 0; bar < strip.bars.size(); ++bar)
        controls.push_back({strip.bars[bar], QString::number(bar + 1)});
    controls.push_back({strip.barCount, barCountText(store.bars(bank))});
    controls.push_back({strip.clear, clearText()});
    return controls;
}

void PatternSlotStrip::paint(QPainter& painter, QSizeF size) {
    const Sizes s = sizes(expansion_);
    const Q27DeviceScreen& core = screen();
    const std::int64_t bank = core.model().currentBankIndex();
    const PatternStore& store = core.model().patternStore();
    const SlotStripItems strip = slotStripItems(size.width(), store.bars(bank), expansion_);

    const bool linked = store.isLinked(bank);
    outline(painter, strip.link, linked ? Palette::accent() : QColor(Qt::transparent),
            linked ? Palette::accent() : Palette::hairline());
    // The icon's square is centred by stepping back half its side from LINK's centre. Its colour
    // switches with the fill, because a linked button is already painted in the accent.
    drawSymbol(
        painter, u"link",
        QRectF(strip.link.center() - QPointF(s.linkIcon / 2, s.linkIcon / 2), QSizeF(s.linkIcon, s.linkIcon)),
        linked ? Palette::chassis() : Palette::inkDim(), QFont::DemiBold);

    const std::int64_t playingBar = core.playingBar();
    // A pinned bar takes over the highlight from the playing one. With bar 2 pinned while bar 0
    // plays, button 3 is filled and bold, and button 1 has a dim number over an accent dot. With
    // no pin, the playing bar's number is highlighted even when playback is stopped; only the dot
    // needs playback.
    const std::int64_t shownBar = core.pinnedBar().value_or(playingBar);
    for (std::size_t bar = 0; bar < strip.bars.size(); ++bar) {
        const QRectF button = strip.bars[bar];
        // An empty optional equals no number, so this is false for each bar when none is pinned.
        const bool pinned = core.pinnedBar() == std::int64_t(bar);
        const bool shown = shownBar == std::int64_t(bar);
        outline(painter, button, pinned ? Palette::accent() : QColor(Qt::transparent),
                pinned ? Palette::accent() : Palette::hairline());
        // The number over a dot that marks the playing bar; the dot's room is kept when it is hidden.
        const QFont font = monoFont(s.numberSize, shown ? QFont::DemiBold : QFont::Medium);
        const double numberHeight = QFontMetricsF(font).height();
        // Centres number, gap and dot as one stack: a number 11 high makes a stack of 15.5, which
        // starts 7.75 above the button's centre.
        const double top = button.center().y() - (numberHeight + barDotGap + barDot) / 2;
        painter.setFont(font);
        painter.setPen(pinned ? Palette::chassis() : shown ? Palette::accent() : Palette::inkDim());
        painter.drawText(QRectF(button.left(), top, button.width(), numberHeight), Qt::AlignCenter,
                         QString::number(bar + 1));
        if (core.isPatternPlaying() && playingBar == std::int64_t(bar)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(pinned ? Palette::chassis() : Palette::accent());
            painter.drawEllipse(
                QRectF(button.center().x() - barDot / 2, top + numberHeight + barDotGap, barDot, barDot));
        }
    }

    painter.setFont(textFont(expansion_));
    for (const auto& [rect, text] :
         {std::pair{strip.barCount, barCountText(store.bars(bank))}, std::pair{strip.clear, clearText()}}) {
        outline(painter, rect, Qt::transparent, Palette::hairline());
        painter.setPen(Palette::inkDim());
        painter.drawText(rect, Qt::AlignCenter, text);
    }
}

// The codes of BAR and CLR follow the bar count: with 4 bars the buttons are 0 to 3, BAR is 4 and
// CLR is 5. mouseReleaseEvent decodes them the same way, so the two must change together.
std::optional<int> PatternSlotStrip::itemAt(QPointF points) const {
    const SlotStripItems strip = items();
    if (strip.link.contains(points)) return link;
    for (std::size_t bar = 0; bar < strip.bars.size(); ++bar)
        if (strip.bars[bar].contains(points)) return int(bar);
    if (strip.barCount.contains(points)) return int(strip.bars.size());
    if (strip.clear.contains(points)) return int(strip.bars.size()) + 1;
    return std::nullopt;
}

void PatternSlotStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    // A press in a gap stores nothing, and the release then does nothing.
    pressed_ = itemAt(toPoints(event->position()));
}

void PatternSlotStrip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    // The press is forgotten before anything else happens, so it can act at most once, even when
    // the release lands elsewhere.
    const std::optional<int> pressed = std::exchange(pressed_, std::nullopt);
    // Sliding off a control before letting go abandons the click; sliding back onto it first still
    // counts.
    if (!pressed || itemAt(toPoints(event->position())) != pressed) return;
    const int bars = int(items().bars.size());
    Q27DeviceScreen& core = screen();
    if (*pressed == link)
        core.toggleLinkAction();
    else if (*pressed < bars)
        core.toggleBarPin(*pressed);
    else if (*pressed == bars)
        core.cycleBars();
    else
        core.clearSlotAction();
}

// After this a release finds no press and runs no action. The time does not matter here, as the
// strip has no long press.
void PatternSlotStrip::cancelPress(double) {
    pressed_.reset();
}

} // namespace q27
