/*
 * Builds the sheet's card, text helpers, owner-drawn button and switch. The widgets paint
 * themselves from their current state: the card and the switch draw fixed shapes in palette
 * colours, while PaintedButton hands its painter to the function it was given. Values shown on a
 * button therefore live with its owner and need a repaint to change.
 */
#include "Q27AU/editor/views/EditorParts.h"

#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/face/SheetParts.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace q27 {

namespace {
constexpr double kCardRadius = 14;
constexpr int kCardInset = 16;
constexpr double kPressedOpacity = 0.55;
constexpr QSize kSwitchSize{46, 26};
} // namespace

EditorCard::EditorCard(int spacing, QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    column_->setSpacing(spacing);
}

void EditorCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-point inset centres the 1-point outline inside the widget; on the bare rectangle,
    // half of its width would be cut off at the edges.
    const QPainterPath shape =
        continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius);
    painter.fillPath(shape, Palette::panel());
    painter.strokePath(shape, QPen(Palette::hairline(), 1));
}

QLabel* sectionTitle(const QString& title) {
    QLabel* label = sheetLabel(title, monoFont(10, QFont::DemiBold, 2.5), Palette::inkDim(), nullptr);
    // Expanding lets the title take the spare width of a row, so what follows it is pushed to the
    // right.
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return label;
}

QWidget* caption(const QString& text, double size) {
    return new WrappedText(text, systemFont(size, QFont::Normal), Palette::inkDim(), 0);
}

PaintedButton::PaintedButton(const QString& name, Paint paint, QWidget* parent)
    : QAbstractButton(parent), paint_(std::move(paint)) {
    setAccessibleName(name);
    setFocusPolicy(Qt::TabFocus);
}

void PaintedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Set before the owner's function runs, so all it draws is dimmed, unless it sets an opacity
    // of its own.
    if (isDown()) painter.setOpacity(kPressedOpacity);
    // Called at every paint, so whatever the function captures must live as long as the button.
    paint_(painter, QRectF(rect()), *this);
}

ToggleSwitch::ToggleSwitch(const QString& name, QWidget* parent) : QAbstractButton(parent) {
    setAccessibleName(name);
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(kSwitchSize);
}

QSize ToggleSwitch::sizeHint() const {
    return kSwitchSize;
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) painter.setOpacity(kPressedOpacity);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    // The outline is drawn only while off; when on, the accent fill alone marks the track.
    painter.setPen(isChecked() ? Qt::NoPen : QPen(Palette::hairline(), 1));
    painter.setBrush(isChecked() ? Palette::accent() : Palette::control());
    painter.drawRoundedRect(track, radius, radius);
    // In the fixed 46 × 26 size the track is 45 × 25 from 0.5, so the thumb is 21 across. Its left
    // edge stands at 2.5 when off and at 45.5 − 2 − 21 = 22.5 when on, 2 points from the track's
    // end either way.
    const double thumb = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - thumb : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? Palette::ink() : Palette::inkDim());
    painter.drawEllipse(QRectF(x, track.top() + 2, thumb, thumb));
}

} // namespace q27
