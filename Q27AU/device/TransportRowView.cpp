/*
 * Draws the transport row on one surface and turns its mouse input into calls on the screen, which
 * is asked for the state at each paint. items gives the rectangles that painting, hit testing and
 * accessibility share, indexed by Control. A left press stores the control under it in pressed_,
 * and moves and the release follow that stored control wherever the pointer goes: the readout
 * through drag_, the buttons through press_. pressed_ is cleared once the press is released or
 * cancelled.
 */
#include "Q27AU/device/TransportRowView.h"

#include "Q27AU/device/ControlFaces.h"
#include "Q27AU/device/LayoutScreenPlans.h"
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/face/Symbols.h"
#include "Q27AU/model/Q27Model.h"

#include <QMouseEvent>
#include <QPainter>

namespace q27 {

namespace {
constexpr double symbolSize = 13;

std::array<ButtonFace, 4> faces(const Q27DeviceScreen& screen) {
    return transportButtonFaces(screen.transport(), screen.metroOn(), screen.familySync());
}

// The button faces in the order of the row, the readout left out.
constexpr std::array<TransportRowView::Control, 4> buttons{
    TransportRowView::play, TransportRowView::rec, TransportRowView::metronome, TransportRowView::familySync};
} // namespace

void paintTransportButtonFace(QPainter& painter, const QRectF& face, QStringView symbol, bool lit,
                              const QColor& tint) {
    // The half-point inset keeps the 1-point outline, which is drawn centred on the path, inside
    // the face.
    const QPainterPath shape =
        continuousRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), TransportRowView::cornerRadius);
    if (lit) painter.fillPath(shape, tint);
    painter.strokePath(shape, QPen(lit ? tint : Palette::hairline(), 1));
    // A box one symbol high, centred in the face: a face 40 high from y = 0 gives 13.5 to 26.5.
    const QRectF box(face.left(), face.center().y() - symbolSize / 2, face.width(), symbolSize);
    drawSymbol(painter, symbol, box, lit ? Palette::chassis() : Palette::inkDim(),
               lit ? QFont::Bold : QFont::DemiBold);
}

// The callbacks read pressed_ when they run, not now, so it must still be set when press_ reports
// a tap. They use this->screen() because the bare name means the constructor's parameter here.
TransportRowView::TransportRowView(Q27DeviceScreen& screen, double scale, QWidget* parent)
    : FaceBlock(screen, scale, parent),
      press_(PressTracker::transportLongPressSeconds, {[this] { tap(*pressed_); },
                                                       [this] {
                                                           // Destructive and without undo, as designed:
                                                           // holding PLAY empties the lit slot.
                                                           if (pressed_ == play)
                                                               this->screen().clearSlotAction();
                                                       }}),
      drag_(DragTracker::tempoStartDistance, {[this](QPointF t) { this->screen().tempoDragChanged(t); },
                                              [this](QPointF t) { this->screen().tempoDragEnded(t); },
                                              [this] { this->screen().toggleTempoLearn(); }}) {
    follow(screen.transportState());
}

void TransportRowView::setSpacing(double points) {
    spacing_ = points;
    update();
}

std::array<QRectF, 5> TransportRowView::items() const {
    return layout::transportRowItems({QRectF(QPointF(), pointSize()), spacing_});
}

std::vector<FaceBlock::AccessibleControl> TransportRowView::accessibleControls() const {
    const auto rects = items();
    const auto shown = faces(screen());
    std::vector<AccessibleControl> controls;
    // Two index spaces meet here: i counts the buttons and their faces, while buttons[i] picks
    // among the five rectangles. For family sync that is shown[3] with rects[4], as the readout
    // takes rects[3].
    for (std::size_t i = 0; i < buttons.size(); ++i)
        controls.push_back({rects[buttons[i]], shown[i].accessibleName});
    return controls;
}

void TransportRowView::paint(QPainter& painter, QSizeF) {
    const auto rects = items();
    const auto shown = faces(screen());
    const std::array<QColor, 4> tints{Palette::accent(), Palette::red(), Palette::accent(),
                                      Palette::accent()};
    for (std::size_t i = 0; i < buttons.size(); ++i)
        paintTransportButtonFace(painter, rects[buttons[i]], shown[i].symbol, shown[i].lit, tints[i]);

    const QRectF readout = rects[tempo];
    const bool lit = screen().tempoLearn();
    const QPainterPath shape = continuousRoundedRect(readout.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius);
    if (lit) painter.fillPath(shape, Palette::accent());
    painter.strokePath(shape, QPen(lit ? Palette::accent() : Palette::hairline(), 1));
    drawLabel(painter, readout, tempoReadoutText(screen().model().bpm()),
              {11, lit ? QFont::DemiBold : QFont::Medium, 2, 0.5},
              lit ? Palette::chassis() : Palette::inkDim());
}

std::optional<TransportRowView::Control> TransportRowView::controlAt(QPointF points) const {
    const auto rects = items();
    // The index becomes the Control, so the layout's items must keep the enum's order. A point in
    // the gap between two controls finds none.
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(points)) return Control(i);
    return std::nullopt;
}

void TransportRowView::tap(Control control) {
    Q27DeviceScreen& core = screen();
    switch (control) {
    case play:
        return core.playButtonTapped();
    case rec:
        return core.recButtonTapped();
    case metronome:
        return core.toggleMetronome();
    case familySync:
        return core.toggleFamilySync();
    case tempo:
        return; // the readout taps through its drag
    }
}

// Only PLAY has a hold action, so the other buttons report no due time. An empty pressed_ compares
// unequal to play and reports none either.
std::optional<double> TransportRowView::pressDue() const {
    return pressed_ == play ? press_.longPressDue() : std::nullopt;
}

void TransportRowView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    const QPointF at = toPoints(event->position());
    pressed_ = controlAt(at);
    if (pressed_ == tempo)
        drag_.press(at);
    else if (pressed_)
        press_.press(at, screen().now());
    // Comes last because pressDue depends on both pressed_ and the state of press_.
    wakeWhenDue();
}

void TransportRowView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = toPoints(event->position());
    if (pressed_ == tempo)
        drag_.move(at);
    else if (pressed_)
        press_.move(at, screen().now());
}

void TransportRowView::mouseReleaseEvent(QMouseEvent* event) {
    // Another button's release leaves a running press alone, and a press that began in a gap has
    // nothing to finish.
    if (event->button() != Qt::LeftButton || !pressed_) return event->ignore();
    const QPointF at = toPoints(event->position());
    if (pressed_ == tempo)
        drag_.release(at);
    else
        press_.release(screen().now(), controlAt(at) == pressed_);
    // Must follow the release, since the tap callback dereferences pressed_.
    pressed_.reset();
}

// Both trackers are cancelled without asking which one was in use. pressed_ is cleared last, so a
// callback run by either cancel would still find it.
void TransportRowView::cancelPress(double now) {
    // A drag in progress keeps the tempo it reached and stores it.
    drag_.cancel();
    press_.cancel(now);
    pressed_.reset();
}

} // namespace q27
