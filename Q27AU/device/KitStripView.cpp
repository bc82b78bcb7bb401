#include "Q27AU/device/KitStripView.h"

#include "Q27AU/device/ControlFaces.h"
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/device/StackLayout.h"
#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/Q27Model.h"

#include <QMouseEvent>
#include <QPainter>

#include <array>

namespace q27 {

namespace {
// Fractions of the strip's height.
constexpr double sidePadding = 0.22;
constexpr double itemSpacing = 0.18;
constexpr double kitWidth = 0.95;
constexpr double kitLineGap = 0.05;
constexpr double columnGap = 0.08; // between the two buttons, and between the last pad's lines
constexpr double waveformHeight = 0.64;
constexpr double tagPaddingX = 0.12;
constexpr double tagPaddingY = 0.05;
constexpr double tagRadius = 6;
constexpr double barWidth = 2;
constexpr double barGap = 1.5;

LabelStyle letterStyle(double h) {
    return {0.42 * h, QFont::Bold, 0, 1};
}
LabelStyle kitNameStyle(double h) {
    return {0.105 * h, QFont::Medium, 1, 0.6};
}
LabelStyle outputStyle(double h) {
    return {0.085 * h, QFont::Medium, 0.5, 0.6};
}
LabelStyle line1Style(double h) {
    return {0.13 * h, QFont::Medium, 0.5, 0.5};
}
LabelStyle line2Style(double h) {
    return {0.15 * h, QFont::DemiBold, 1, 0.5};
}
LabelStyle statusStyle(double h) {
    return {0.12 * h, QFont::Medium, 1.5, 0.6};
}

bool isTag(const LastPadLines& lines) {
    return lines.style == LastPadLines::Style::loadTag;
}

// The last-pad label's size at full type, its tag padding included.
QSizeF lastPadSize(const LastPadLines& lines, double h) {
    const double tag = isTag(lines) ? 1 : 0;
    return {std::max(labelWidth(lines.line1, line1Style(h)),
                     labelWidth(lines.line2, line2Style(h)) + tag * 2 * tagPaddingX * h),
            labelHeight(line1Style(h)) + columnGap * h + labelHeight(line2Style(h)) +
                tag * 2 * tagPaddingY * h};
}
} // namespace

KitStripView::KitStripView(Q27DeviceScreen& screen, double scale, QWidget* parent)
    : FaceBlock(screen, scale, parent) {
    follow(screen.lastPadState());
    follow(screen.settings());
    follow(screen.transportState());
    followShown(screen.playback(), [this] { return this->screen().statusText(); });
}

KitStripItems KitStripView::items() const {
    const double h = pointSize().height(), w = pointSize().width();
    const double kitHeight = labelHeight(letterStyle(h)) + kitLineGap * h + labelHeight(kitNameStyle(h)) +
                             kitLineGap * h + labelHeight(outputStyle(h));
    const QSizeF last = lastPadSize(lastPadLines(screen().lastPad()), h);
    const QSizeF status(labelWidth(screen().statusText(), statusStyle(h)), labelHeight(statusStyle(h)));
    const std::array<layout::StackChild, 3> row{
        layout::StackChild::fixed(kitWidth * h), layout::StackChild::flexible(),
        layout::StackChild::ideal(std::max(last.width(), status.width()))};
    const double padding = sidePadding * h;
    const auto spans = layout::stack(w - 2 * padding, row, itemSpacing * h);

    KitStripItems items;
    items.kit = QRectF(padding + spans[0].start, (h - kitHeight) / 2, kitWidth * h, kitHeight);
    items.waveform =
        QRectF(padding + spans[1].start, (1 - waveformHeight) * h / 2, spans[1].length, waveformHeight * h);
    // A column aligned right: each button as wide as its label, the column's width at most.
    const double right = padding + spans[2].end();
    const double top = (h - last.height() - columnGap * h - status.height()) / 2;
    const double lastWidth = std::min(last.width(), spans[2].length);
    const double statusWidth = std::min(status.width(), spans[2].length);
    items.lastPad = QRectF(right - lastWidth, top, lastWidth, last.height());
    items.status =
        QRectF(right - statusWidth, top + last.height() + columnGap * h, statusWidth, status.height());
    return items;
}

std::vector<FaceBlock::AccessibleControl> KitStripView::accessibleControls() const {
    const KitStripItems strip = items();
    return {{strip.kit, QStringLiteral("Name this kit")},
            {strip.lastPad, lastPadLines(screen().lastPad()).accessibleName},
            {strip.status, touchVelocityAccessibleName(screen().velocitySense())}};
}

void KitStripView::paint(QPainter& painter, QSizeF size) {
    followLastPad();
    const QPainterPath shape =
        continuousRoundedRect(QRectF(QPointF(), size).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius);
    painter.fillPath(shape, QColor(Color(u"121417")));
    painter.strokePath(shape, QPen(Palette::hairline(), 1));
    painter.setClipPath(shape);

    const double h = size.height();
    const KitStripItems strip = items();
    paintKit(painter, strip.kit, h);
    paintWaveform(painter, strip.waveform, h);
    paintLastPad(painter, strip.lastPad, h);
    drawLabel(painter, strip.status, screen().statusText(), statusStyle(h), screen().statusColor(),
              Qt::AlignRight | Qt::AlignVCenter);
}

void KitStripView::followLastPad() {
    PadSlot* pad = screen().lastPad();
    if (followedPad_ == pad) return;
    disconnect(followedPadChanges_);
    followedPad_ = pad;
    if (pad) followedPadChanges_ = connect(pad, &PadSlot::changed, this, qOverload<>(&QWidget::update));
}

void KitStripView::paintKit(QPainter& painter, const QRectF& face, double h) const {
    const Q27Model& model = screen().model();
    const std::array<std::pair<LabelStyle, QString>, 3> lines{{
        {letterStyle(h), model.currentBankLetter()},
        {kitNameStyle(h), kitName12(model.currentBankName())},
        {outputStyle(h), outputReadoutText()},
    }};
    const std::array<QColor, 3> colours{Palette::ink(), Palette::inkDim(),
                                        withOpacity(Palette::inkDim(), 0.65)};
    double y = face.top();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double lineHeight = labelHeight(lines[i].first);
        drawLabel(painter, QRectF(face.left(), y, face.width(), lineHeight), lines[i].second, lines[i].first,
                  colours[i]);
        y += lineHeight + kitLineGap * h;
    }
}

void KitStripView::paintWaveform(QPainter& painter, const QRectF& frame, double h) const {
    const std::vector<double> bars = miniWaveformHeights(screen().lastWaveform(), h);
    const double rowWidth = double(bars.size()) * barWidth + double(bars.size() - 1) * barGap;
    double x = frame.center().x() - rowWidth / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Palette::ink(), 0.85));
    for (const double bar : bars) {
        painter.drawRoundedRect(QRectF(x, frame.center().y() - bar / 2, barWidth, bar), barWidth / 2,
                                barWidth / 2);
        x += barWidth + barGap;
    }
}

void KitStripView::paintLastPad(QPainter& painter, const QRectF& face, double h) const {
    const LastPadLines lines = lastPadLines(screen().lastPad());
    const double line1Height = labelHeight(line1Style(h));
    drawLabel(painter, QRectF(face.left(), face.top(), face.width(), line1Height), lines.line1, line1Style(h),
              Palette::ink(), Qt::AlignRight | Qt::AlignVCenter);
    const QRectF second(face.left(), face.top() + line1Height + columnGap * h, face.width(),
                        face.height() - line1Height - columnGap * h);
    if (!isTag(lines)) {
        drawLabel(painter, second, lines.line2, line2Style(h),
                  lines.style == LastPadLines::Style::edit ? Palette::accent() : Palette::inkDim(),
                  Qt::AlignRight | Qt::AlignVCenter);
        return;
    }
    const double padX = tagPaddingX * h;
    const double tagWidth = std::min(second.width(), labelWidth(lines.line2, line2Style(h)) + 2 * padX);
    const QRectF tag(second.right() - tagWidth, second.top(), tagWidth, second.height());
    painter.fillPath(continuousRoundedRect(tag, tagRadius), Palette::accent());
    drawLabel(painter, tag.adjusted(padX, 0, -padX, 0), lines.line2, line2Style(h), Palette::chassis());
}

std::optional<KitStripView::Control> KitStripView::controlAt(QPointF points) const {
    const KitStripItems strip = items();
    if (strip.kit.contains(points)) return kit;
    if (strip.lastPad.contains(points)) return lastPad;
    if (strip.status.contains(points)) return status;
    return std::nullopt;
}

void KitStripView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    pressed_ = controlAt(toPoints(event->position()));
}

void KitStripView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    const std::optional<Control> pressed = std::exchange(pressed_, std::nullopt);
    if (!pressed || controlAt(toPoints(event->position())) != pressed) return;
    Q27DeviceScreen& core = screen();
    switch (*pressed) {
    case kit:
        return core.openPresets(true);
    case lastPad:
        return core.editLastPad();
    case status:
        return core.toggleTouchVelocity();
    }
}

void KitStripView::cancelPress(double) {
    pressed_.reset();
}

} // namespace q27
