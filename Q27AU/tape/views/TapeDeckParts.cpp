/*
 * Paints the deck's status, waveform well, in/out ruler and shelf-print toggle, and picks the look
 * of its buttons. The widgets hold references to one deck state and one theme, so both must
 * outlive them. Painting reads the state afresh, while input only calls the state: the well and
 * ruler ask for no repaint themselves, so the new picture comes when the deck updates them.
 * DeckStatus keeps a copy of its text, to tell when its width must change.
 */
#include "Q27AU/tape/views/TapeDeckParts.h"

#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/tape/TapeDeckState.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace q27 {

namespace {

constexpr double wellRadius = 6;
constexpr double headLineWidth = 1.5;
constexpr QSizeF noteTick{2, 4};
constexpr double noteTickAboveBottom = 6;

constexpr double dotSize = 7;
constexpr double dotGlow = 3;
constexpr double dotToText = 5;
const LabelStyle behindStyle{11, QFont::DemiBold};
const LabelStyle rollingStyle{10, QFont::DemiBold};

constexpr double trackHeight = 4;
constexpr double minimumSpan = 4;
constexpr double handleSize = 13;
constexpr double handleRing = 2;
constexpr double handleToLabel = 1;
constexpr double labelsApart = 2;
const LabelStyle handleLabelStyle{7, QFont::DemiBold};

// A handle's label with a point of air on each side.
double handleLabelWidth(const QString& label) {
    return labelWidth(label, handleLabelStyle) + 2;
}

constexpr double toggleDot = 7;
constexpr double toggleDotToText = 6;
const LabelStyle toggleStyle{9, QFont::DemiBold, 1.4};

// With a radius of half the height the ends are half circles; the ruler's shortest span, 4 by 4,
// becomes a disc.
QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    return path;
}

std::optional<QColor> tintColor(DeckTint tint, const TapeTheme& theme) {
    switch (tint) {
    case DeckTint::red:
        return theme.red;
    case DeckTint::inkFaint:
        return theme.inkFaint;
    case DeckTint::inkDim:
        return theme.inkDim;
    case DeckTint::none:
        break;
    }
    return std::nullopt;
}

} // namespace

// A tint overrides only the icon colour; fill, border and caption still follow `active`. An active
// button with the red tint gets a red icon on accentSoft, not a chassis-coloured one.
TapeIconLook deckButtonLook(const DeckButton& button, const TapeTheme& theme) {
    TapeIconLook look;
    look.symbol = button.symbol;
    look.icon = tintColor(button.tint, theme).value_or(button.active ? theme.chassis : theme.inkDim);
    look.fill = button.active ? theme.accentSoft : QColor(Qt::transparent);
    look.border = button.active ? theme.accentSoft : theme.hairline;
    look.caption = button.caption;
    look.captionColor = button.active ? theme.accentSoft : theme.inkFaint;
    return look;
}

// shown_ is filled through text(), which reads state_, so state_ must stay declared before shown_
// in the class.
DeckStatus::DeckStatus(const TapeDeckState& state, const TapeTheme& theme, QWidget* parent)
    : QWidget(parent), state_(state), theme_(theme), shown_(text()) {
    setAccessibleName(shown_);
}

QString DeckStatus::text() const {
    return state_.behindLabel().value_or(QStringLiteral("ROLLING"));
}

void DeckStatus::refresh() {
    if (QString now = text(); now != shown_) {
        shown_ = std::move(now);
        setAccessibleName(shown_);
        updateGeometry();
    }
    update();
}

// Live, the width is the text plus 18: 6 for glow, 7 for the dot, 5 for the gap. The height is
// then at least 19, the dot with 6 above and below.
QSize DeckStatus::sizeHint() const {
    const bool live = !state_.behindLabel();
    const double text = labelWidth(shown_, live ? rollingStyle : behindStyle);
    // Room for the dot's glow above, below and before it.
    const double glowRoom = live ? 2 * dotGlow : 0;
    return {int(std::ceil(text + (live ? glowRoom + dotSize + dotToText : 0))),
            int(std::ceil(std::max(labelHeight(live ? rollingStyle : behindStyle), dotSize + 2 * glowRoom)))};
}

void DeckStatus::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF all(rect());
    if (state_.behindLabel()) {
        drawLabel(painter, all, shown_, behindStyle, theme_.accentSoft, Qt::AlignRight | Qt::AlignVCenter);
        return;
    }
    const double textWidth = labelWidth(shown_, rollingStyle);
    // Placed from the right edge backwards, so the text ends at the widget's right side and spare
    // width falls left of the dot.
    const QRectF dot(all.right() - textWidth - dotToText - dotSize, all.center().y() - dotSize / 2, dotSize,
                     dotSize);
    drawBlurredRoundedRect(painter, dot, dotSize / 2, dotGlow, withOpacity(theme_.red, 0.8));
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme_.red);
    painter.drawEllipse(dot);
    drawLabel(painter, QRectF(dot.right() + dotToText, 0, textWidth, all.height()), shown_, rollingStyle,
              theme_.red, Qt::AlignLeft | Qt::AlignVCenter);
}

TapeWell::TapeWell(TapeDeckState& state, const TapeTheme& theme, QWidget* parent)
    : QWidget(parent), state_(state), theme_(theme) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("The tape's waveform"));
}

// The state needs the size because paintEvent() draws the bars, band and ticks at the coordinates
// the state gives, without scaling them.
void TapeWell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    state_.setWellSize(width(), height());
}

void TapeWell::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    state_.setIn(event->position().x(), width());
}

void TapeWell::mouseMoveEvent(QMouseEvent* event) {
    // A move event's button() is always NoButton, so the held buttons are tested instead.
    if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    state_.setIn(event->position().x(), width());
}

void TapeWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF all(rect());
    const QPainterPath shape = continuousRoundedRect(all.adjusted(0.5, 0.5, -0.5, -0.5), wellRadius);
    painter.fillPath(shape, theme_.well);

    const WellPicture& well = state_.well();
    // Band, bars and ticks are clipped to the rounded shape, later ones covering earlier ones. The
    // clip ends before the border is stroked, as it would cut off the outer half of that line.
    painter.save();
    painter.setClipPath(shape);
    if (well.band)
        painter.fillRect(QRectF(well.band->first, 0, well.band->second - well.band->first, all.height()),
                         withOpacity(theme_.accent, 0.13));
    const QColor inside = withOpacity(theme_.accentSoft, 0.85);
    const QColor outside = withOpacity(theme_.accentSoft, 0.35);
    for (const WellPicture::Bar& bar : well.bars)
        painter.fillRect(QRectF(bar.x, bar.top, bar.width, bar.height), bar.selected ? inside : outside);
    const QColor tick = withOpacity(theme_.accentSoft, 0.9);
    for (const double x : well.noteTicks)
        painter.fillRect(QRectF(QPointF(x, all.height() - noteTickAboveBottom), noteTick), tick);
    painter.restore();
    painter.strokePath(shape, QPen(theme_.hairline, 1));

    // Kept inside the border, so the live line at the right edge shows.
    const double inset = 1 + headLineWidth / 2;
    // The inset is 1 + 0.75 = 1.75: in a well 300 wide, headX 300 becomes 298.25 and the line
    // covers 297.5 to 299. The inner max keeps the upper bound from falling below the lower one in
    // a very narrow well, which std::clamp does not allow.
    const double x = std::clamp(well.headX, inset, std::max(inset, all.width() - inset));
    // Set again since restore() dropped it; without it the line would stick out past the rounded
    // corners near either end.
    painter.setClipPath(shape);
    painter.setPen(
        QPen(well.live ? theme_.red : theme_.accentSoft, headLineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(x, 0), QPointF(x, all.height()));
}

TapeRuler::TapeRuler(TapeDeckState& state, const TapeTheme& theme, QWidget* parent)
    : QWidget(parent), state_(state), theme_(theme) {
    setFixedHeight(kHeight);
    setAccessibleName(QStringLiteral("In and out"));
}

double TapeRuler::trackWidth() const {
    return std::max(0, width() - 2 * overhang);
}

double TapeRuler::xOf(double behind) const {
    return overhang + state_.xAt(behind, trackWidth());
}

// IN 10 wide at 100 and OUT 16 wide at 110 would start at 95 and 102; 95 + 10 + 2 passes 102, so
// they are set about 105, at 94 and 106, exactly 2 apart. With both handles at 8 that gives -3 and
// 9, and the shift of 3 makes it 0 and 12.
TapeRuler::LabelLefts TapeRuler::labelLefts(double xIn, double inWidth, double xOut, double outWidth,
                                            double width) {
    LabelLefts lefts{xIn - inWidth / 2, xOut - outWidth / 2};
    if (lefts.in + inWidth + labelsApart > lefts.out) {
        const double between = (xIn + xOut) / 2;
        lefts = {between - labelsApart / 2 - inWidth, between + labelsApart / 2};
    }
    // Near an end the pair moves inwards together.
    const double shift = std::max(0.0, -lefts.in) - std::max(0.0, lefts.out + outWidth - width);
    return {lefts.in + shift, lefts.out + shift};
}

// Everything is passed in track coordinates: the overhang comes off x, and the points come from
// xAt() directly, not from xOf(), which adds it. A press on an overhang lands outside 0 to w.
void TapeRuler::moveNearerPoint(double x) {
    const double w = trackWidth();
    state_.moveNearerPoint(x - overhang, w, state_.xAt(state_.inBehind(), w),
                           state_.xAt(state_.outBehind(), w));
}

void TapeRuler::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    moveNearerPoint(event->position().x());
}

void TapeRuler::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    moveNearerPoint(event->position().x());
}

void TapeRuler::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double middle = height() / 2.0;
    const double xIn = xOf(state_.inBehind());
    const double xOut = xOf(state_.outBehind());
    const QRectF track(overhang, middle - trackHeight / 2, trackWidth(), trackHeight);
    painter.fillPath(capsule(track), theme_.well);
    // Zoomed in, the span may reach past the window: it ends with the track.
    painter.save();
    painter.setClipRect(track.adjusted(0, -1, 0, 1));
    // With in and out at the same place the span is still made 4 wide, running right from IN.
    painter.fillPath(capsule(QRectF(xIn, track.top(), std::max(xOut - xIn, minimumSpan), trackHeight)),
                     withOpacity(theme_.accent, 0.6));
    painter.restore();
    const QString in = QStringLiteral("IN"), out = QStringLiteral("OUT");
    const LabelLefts lefts = labelLefts(xIn, handleLabelWidth(in), xOut, handleLabelWidth(out), width());
    paintHandle(painter, xIn, in, lefts.in);
    paintHandle(painter, xOut, out, lefts.out);
}

// The circle over its label, the pair centred on (x, the ruler's middle); the label starts at
// `labelLeft`.
void TapeRuler::paintHandle(QPainter& painter, double x, const QString& label, double labelLeft) {
    const double labelHigh = labelHeight(handleLabelStyle);
    const double top = height() / 2.0 - (handleSize + handleToLabel + labelHigh) / 2;
    const QRectF circle(x - handleSize / 2, top, handleSize, handleSize);
    // The ring is centred on the circle's edge, 1 point outside and 1 inside. A handle thus
    // reaches 6.5 + 1 = 7.5 points from x, which the overhang of 8 has room for.
    painter.setPen(QPen(theme_.chassis, handleRing));
    painter.setBrush(theme_.accentSoft);
    painter.drawEllipse(circle);
    drawLabel(painter, QRectF(labelLeft, circle.bottom() + handleToLabel, handleLabelWidth(label), labelHigh),
              label, handleLabelStyle, theme_.inkFaint);
}

ShelfPrintToggle::ShelfPrintToggle(TapeDeckState& state, const TapeTheme& theme, QWidget* parent)
    : QAbstractButton(parent), state_(state), theme_(theme) {
    setText(QString::fromUtf8(title));
    setAccessibleName(text());
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Captures the parameter because the member state_ is const and cannot be toggled through. The
    // button keeps no on or off of its own; paintEvent() asks the state.
    connect(this, &QAbstractButton::clicked, this, [&state] { state.toggleShelfPrint(); });
}

QSize ShelfPrintToggle::sizeHint() const {
    return {int(std::ceil(toggleDot + toggleDotToText + labelWidth(text(), toggleStyle))),
            int(std::ceil(labelHeight(toggleStyle)))};
}

void ShelfPrintToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) painter.setOpacity(0.55);
    const bool on = state_.printsToShelf();
    const double textWidth = labelWidth(text(), toggleStyle);
    // Dot and text are centred as one: with 140 of text in a width of 253, left is (253 - 7 - 6 -
    // 140) / 2 = 50, the dot ends at 57 and the text runs from 63 to 203.
    const double left = (width() - toggleDot - toggleDotToText - textWidth) / 2;
    const QRectF dot(left, (height() - toggleDot) / 2, toggleDot, toggleDot);
    painter.setPen(QPen(theme_.hairline, 1));
    painter.setBrush(on ? theme_.accent : theme_.well);
    painter.drawEllipse(dot);
    drawLabel(painter, QRectF(dot.right() + toggleDotToText, 0, textWidth, height()), text(), toggleStyle,
              on ? theme_.accentSoft : theme_.inkFaint, Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace q27
