/*
 * Draws three buttons and a two-line position readout, and turns left clicks on the buttons into
 * calls on the device screen. The buttons are not stored: buttons() reads the screen's present
 * state and items() lays out rectangles from the resulting widths, so painting, hit tests and the
 * accessible controls share one geometry. The only state kept here is pressed_, which a press
 * sets, a release uses up and cancelPress() drops.
 */
#include "Q27AU/device/TransportStripView.h"

#include "Q27AU/device/LayoutPartFacePlans.h"
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/face/Symbols.h"
#include "Q27AU/model/Q27Model.h"

#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace q27 {

namespace {

constexpr double padding = 10;
constexpr double contentSpacing = 7;
constexpr double symbolSize = 13;
constexpr double symbolBoxWidth = 17; // the widest symbol here (the sliders) at 13 high
constexpr double dotSize = 5;
constexpr double cornerRadius = 7;
constexpr LabelStyle titleStyle{11, QFont::DemiBold, 1.5, 0.7};
constexpr LabelStyle positionStyle{10, QFont::DemiBold, 1.5, 0.7};
constexpr LabelStyle tapeStyle{7, QFont::Medium, 1.2, 0.7};

// Paints one button into the rectangle it is given. Take a title 40 wide without a dot:
// stripButtonContentWidth() gives 84, so in a face 92 wide the content is 84 - 20 = 64, starts 32
// left of the centre and leaves 64 - 17 - 7 = 40 for the title.
void paintButton(QPainter& painter, const QRectF& face, const StripButton& button) {
    // The half-point inset keeps the outline, 1 wide and centred on its path, inside the face.
    const QPainterPath shape = continuousRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius);
    if (button.lit) painter.fillPath(shape, button.tint);
    painter.strokePath(shape, QPen(button.lit ? button.tint : Palette::hairline(), 1));

    // The content row stands centred; the title shrinks (down to 0.7) when the face is narrower.
    const QColor ink = button.lit ? Palette::chassis() : Palette::ink();
    const double room = face.width() - 2 * padding;
    const double content = std::min(stripButtonContentWidth(button) - 2 * padding, room);
    double x = face.center().x() - content / 2;
    drawSymbol(painter, button.symbol,
               QRectF(x, face.center().y() - symbolSize / 2, symbolBoxWidth, symbolSize), ink, QFont::Bold);
    x += symbolBoxWidth + contentSpacing;
    const double dotRoom = button.dot ? contentSpacing + dotSize : 0;
    // In a face too narrow for the content the title bears the whole shortage, since the symbol,
    // the gaps and the dot keep their sizes.
    const double titleWidth = content - symbolBoxWidth - contentSpacing - dotRoom;
    drawLabel(painter, QRectF(x, face.top(), titleWidth, face.height()), button.title, titleStyle, ink);
    if (button.dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(button.tint);
        painter.drawEllipse(
            QRectF(x + titleWidth + contentSpacing, face.center().y() - dotSize / 2, dotSize, dotSize));
    }
}

} // namespace

// Has to add up the same parts that paintButton() takes apart again; a part changed in one and not
// the other would shift or squeeze the title.
double stripButtonContentWidth(const StripButton& button) {
    return 2 * padding + symbolBoxWidth + contentSpacing + labelWidth(button.title, titleStyle) +
           (button.dot ? contentSpacing + dotSize : 0);
}

TransportStripView::TransportStripView(Q27DeviceScreen& screen, double scale, QWidget* parent)
    : FaceBlock(screen, scale, parent) {
    follow(screen.transportState());
    // The text is the bar alone, so the steps within one bar give the same string. The call needs
    // this-> because the constructor's parameter hides screen().
    followShown(screen.playback(), [this] { return QString::number(this->screen().playingBar()); });
    follow(screen.settings());
}

// Callers index the result with Item, so its order has to stay play, rec, fx.
std::array<StripButton, 3> TransportStripView::buttons() const {
    const Q27DeviceScreen& core = screen();
    return transportStripButtons(core.isPatternPlaying(), core.isPatternRecording(), core.recArmed(),
                                 core.partFX(), core.fxActive());
}

// The widths come from the present titles and dots, so the rectangles can move when the screen's
// state changes.
std::array<QRectF, 4> TransportStripView::items() const {
    const auto shown = buttons();
    return layout::transportStripItems({QRectF(QPointF(), pointSize()), spacing},
                                       {stripButtonContentWidth(shown[0]), stripButtonContentWidth(shown[1]),
                                        stripButtonContentWidth(shown[2])});
}

std::vector<FaceBlock::AccessibleControl> TransportStripView::accessibleControls() const {
    const auto rects = items();
    const auto shown = buttons();
    return {{rects[play], shown[play].title}, {rects[rec], shown[rec].title}, {rects[fx], shown[fx].title}};
}

void TransportStripView::paint(QPainter& painter, QSizeF) {
    const auto rects = items();
    const auto shown = buttons();
    for (int item : {play, rec, fx})
        paintButton(painter, rects[std::size_t(item)], shown[std::size_t(item)]);

    const Q27DeviceScreen& core = screen();
    Q27Model& model = core.model();
    const bool playing = core.isPatternPlaying();
    const QString position =
        positionReadout(playing, core.currentStep(), model.patternStore().bars(model.currentBankIndex()));
    const QRectF area = rects[readout];
    const double first = labelHeight(positionStyle), second = labelHeight(tapeStyle);
    // Centres both lines and the gap of 2 as one block: heights of 12 and 8 make 22, so the block
    // starts 11 above the centre. The second line below repeats the same gap.
    const double top = area.center().y() - (first + 2 + second) / 2;
    drawLabel(painter, QRectF(area.left(), top, area.width(), first), position, positionStyle,
              playing ? Palette::accent() : Palette::inkDim(), Qt::AlignRight | Qt::AlignVCenter);
    drawLabel(painter, QRectF(area.left(), top + first + 2, area.width(), second),
              QStringLiteral("FOLLOWS THE TAPE"), tapeStyle, withOpacity(Palette::inkDim(), 0.7),
              Qt::AlignRight | Qt::AlignVCenter);
}

// The readout is not tested, so a point on it gives no item, just like a point between the
// buttons.
std::optional<TransportStripView::Item> TransportStripView::buttonAt(QPointF points) const {
    const auto rects = items();
    for (Item item : {play, rec, fx})
        if (rects[item].contains(points)) return item;
    return std::nullopt;
}

void TransportStripView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = buttonAt(toPoints(event->position()));
}

void TransportStripView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The press is cleared before anything else happens, so it can act once at most, wherever the
    // release lands.
    const std::optional<Item> pressed = std::exchange(pressed_, std::nullopt);
    // A release off the buttons gives an empty optional, which differs from the pressed item and
    // so does nothing.
    if (!pressed || buttonAt(toPoints(event->position())) != pressed) return;
    Q27DeviceScreen& core = screen();
    switch (*pressed) {
    case play:
        return core.playButtonTapped();
    case rec:
        return core.recButtonTapped();
    case fx:
        return core.toggleFXPanel();
    // Never reached, as buttonAt() does not return the readout; it completes the switch over Item.
    case readout:
        return;
    }
}

void TransportStripView::cancelPress(double) {
    pressed_.reset();
}

} // namespace q27
