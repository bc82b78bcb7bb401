/*
 * Draws the kit strip and turns clicks on it into calls on the device screen. items() works out
 * every rectangle afresh from the current texts and size, and painting, hit testing and the
 * accessible controls all go through it, so a click lands on what was drawn. Each paint first
 * makes sure the view listens to the pad it is about to show. A press only records the control
 * under the pointer; the action runs on release, if the pointer is then over the same control.
 */
#include "Q27AU/device/KitStripView.h"

#include "Q27AU/device/ControlFaces.h"
#include "Q27AU/device/Q27DeviceScreen.h"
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
constexpr double tagPaddingX = 0.8; // of the tag's type size: 0.12 h at full size
constexpr double tagPaddingY = 0.05;
constexpr double tagRadius = 6;
constexpr double barWidth = 2;
constexpr double barGap = 1.5;

// The type size of each style below is a share of h, so measuring in items() and drawing in the
// paint methods must use the same h, or texts no longer suit their rectangles.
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

// Width, height and drawing of the second line all depend on this one test; they have to agree, as
// the padding is counted in the measuring and used up in the drawing.
bool isTag(const LastPadLines& lines) {
    return lines.style == LastPadLines::Style::loadTag;
}

// The last-pad label's width with its lines in the given styles, the tag's padding included.
double lastPadWidth(const LastPadLines& lines, const LabelStyle& line1, const LabelStyle& line2) {
    const double tag = isTag(lines) ? 2 * tagPaddingX * line2.size : 0;
    return std::max(labelWidth(lines.line1, line1), labelWidth(lines.line2, line2) + tag);
}

// The last-pad label's height at full type, the tag's padding included.
double lastPadHeight(const LastPadLines& lines, double h) {
    // Unlike the side padding, this is a share of h: 0.1 h in all, or 10 points for a strip 100
    // high.
    const double tag = isTag(lines) ? 2 * tagPaddingY * h : 0;
    return labelHeight(line1Style(h)) + columnGap * h + labelHeight(line2Style(h)) + tag;
}

// The kit button's three lines: the bank letter, the kit's name and the output line.
std::array<std::pair<LabelStyle, QString>, 3> kitLines(const Q27Model& model, double h) {
    // The order counts: paintKit() stacks the lines from the top in this order and pairs them with
    // its colours by index.
    return {{
        {letterStyle(h), model.currentBankLetter()},
        {kitNameStyle(h), kitName12(model.currentBankName())},
        {outputStyle(h), outputReadoutText()},
    }};
}

// The bars side by side at their own width and spacing.
double barRowWidth(std::size_t bars) {
    // No bars need their own case, because bars - 1 is unsigned and would wrap round to a huge
    // number. Ten bars give 10 × 2 + 9 × 1.5 = 33.5.
    return bars == 0 ? 0 : double(bars) * barWidth + double(bars - 1) * barGap;
}
} // namespace

KitStripView::KitStripView(Q27DeviceScreen& screen, double scale, QWidget* parent)
    : FaceBlock(screen, scale, parent) {
    // The last pad itself is not followed here, as it can be replaced by another; followLastPad()
    // sees to it at each paint.
    follow(screen.lastPadState());
    follow(screen.settings());
    follow(screen.transportState());
    // The lambda needs this->, because the constructor's parameter hides the screen() method.
    followShown(screen.playback(), [this] { return this->screen().statusText(); });
}

// Nothing is cached, so a changed name, status or size shows in the next call without any
// invalidation. The price is measuring all labels each time.
KitStripItems KitStripView::items() const {
    const double h = pointSize().height(), w = pointSize().width();
    const double kitHeight = labelHeight(letterStyle(h)) + kitLineGap * h + labelHeight(kitNameStyle(h)) +
                             kitLineGap * h + labelHeight(outputStyle(h));
    const LastPadLines lines = lastPadLines(screen().lastPad());
    const QString status = screen().statusText();
    // Both label sizes are measured at full type, before it is known whether the column can be
    // that wide.
    const QSizeF last(lastPadWidth(lines, line1Style(h), line2Style(h)), lastPadHeight(lines, h));
    const QSizeF statusSize(labelWidth(status, statusStyle(h)), labelHeight(statusStyle(h)));
    const double padding = sidePadding * h, spacing = itemSpacing * h;
    // The texts on the right come first: their column is as wide as its widest label wants, for
    // which the kit button gives up what its own lines leave of its width, and the waveform has
    // what is left.
    const double wanted = std::max(last.width(), statusSize.width());
    // The widest of the three lines is the least the kit button shrinks to, unless its normal
    // width is smaller still.
    double kitLinesWidth = 0;
    for (const auto& [style, text] : kitLines(screen().model(), h))
        kitLinesWidth = std::max(kitLinesWidth, labelWidth(text, style));
    const double besideKit = w - 2 * padding - 2 * spacing;
    // The inner min keeps the lower bound from passing the upper one, which std::clamp requires,
    // when a kit line is wider than 0.95 h.
    const double kit = std::clamp(besideKit - wanted, std::min(kitLinesWidth, kitWidth * h), kitWidth * h);
    // In a strip too narrow even for the kit button this is 0 rather than negative, so column and
    // waveform get no width instead of a reversed rectangle.
    const double room = std::max(0.0, besideKit - kit);
    const double column = std::min(wanted, room);

    KitStripItems items;
    items.kit = QRectF(padding, (h - kitHeight) / 2, kit, kitHeight);
    items.waveform =
        QRectF(items.kit.right() + spacing, (1 - waveformHeight) * h / 2, room - column, waveformHeight * h);
    // A column aligned right: each button as wide as its label, the column's width at most.
    const double right = w - padding;
    // The two buttons and the gap between them are centred in the height as one block.
    const double top = (h - last.height() - columnGap * h - statusSize.height()) / 2;
    const double lastWidth = std::min(last.width(), column);
    const double statusWidth = std::min(statusSize.width(), column);
    // Both buttons end at the same right edge and differ at the left, so the empty part of the
    // column beside a shorter label does not react to clicks.
    items.lastPad = QRectF(right - lastWidth, top, lastWidth, last.height());
    items.status =
        QRectF(right - statusWidth, top + last.height() + columnGap * h, statusWidth, statusSize.height());
    return items;
}

// The rectangles are those used for painting and clicks. The kit's name is constant, while the
// other two are built from the screen's state at the time of the call.
std::vector<FaceBlock::AccessibleControl> KitStripView::accessibleControls() const {
    const KitStripItems strip = items();
    return {{strip.kit, QStringLiteral("Name this kit")},
            {strip.lastPad, lastPadLines(screen().lastPad()).accessibleName},
            {strip.status, touchVelocityAccessibleName(screen().velocitySense())}};
}

void KitStripView::paint(QPainter& painter, QSizeF size) {
    // The screen may name another pad since the last paint, so the connection is brought up to
    // date before anything is drawn from that pad.
    followLastPad();
    // The half-point inset keeps the whole of the 1 point outline, which is centred on the path,
    // inside the block.
    const QPainterPath shape =
        continuousRoundedRect(QRectF(QPointF(), size).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius);
    painter.fillPath(shape, QColor(Color(u"121417")));
    painter.strokePath(shape, QPen(Palette::hairline(), 1));
    // Set after the outline is stroked, since the clip would cut off the outer half of it. From
    // here on the contents stay within the rounded corners.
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
    // followedPad_ is a QPointer and turns null when its pad is destroyed, so a new pad at the
    // same address is not taken for the old one.
    if (followedPad_ == pad) return;
    // Without this the former pad would go on repainting the strip, and coming back to it would
    // connect it twice. On the first call the connection is empty and nothing happens.
    disconnect(followedPadChanges_);
    followedPad_ = pad;
    // With no last pad the view stays disconnected. qOverload<>() picks the update() without
    // arguments from QWidget's overloads.
    if (pad) followedPadChanges_ = connect(pad, &PadSlot::changed, this, qOverload<>(&QWidget::update));
}

void KitStripView::paintKit(QPainter& painter, const QRectF& face, double h) const {
    const auto lines = kitLines(screen().model(), h);
    const std::array<QColor, 3> colours{Palette::ink(), Palette::inkDim(),
                                        withOpacity(Palette::inkDim(), 0.65)};
    // The steps down repeat the sum behind the kit's height in items(), so the third line ends at
    // the bottom of the face; a change to the line gap has to reach both.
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
    // A frame narrower than the bars' row draws them thinner and closer, never over its neighbours.
    const double rowWidth = barRowWidth(bars.size());
    // Only the horizontal measures shrink; the bars keep their heights. Twenty bars need 68.5
    // points, so a frame of 34.25 gives 0.5: bars 1 wide, 1.75 from one start to the next. A wider
    // frame leaves them at 1, they are never stretched.
    const double squeeze = rowWidth > frame.width() ? std::max(0.0, frame.width()) / rowWidth : 1;
    if (squeeze <= 0) return;
    const double bar = barWidth * squeeze, step = (barWidth + barGap) * squeeze;
    // The row is centred in the frame, starting half its squeezed width left of the middle.
    double x = frame.center().x() - rowWidth * squeeze / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Palette::ink(), 0.85));
    for (const double height : bars) {
        painter.drawRoundedRect(QRectF(x, frame.center().y() - height / 2, bar, height), bar / 2, bar / 2);
        x += step;
    }
}

void KitStripView::paintLastPad(QPainter& painter, const QRectF& face, double h) const {
    const LastPadLines lines = lastPadLines(screen().lastPad());
    const double line1Height = labelHeight(line1Style(h));
    drawLabel(painter, QRectF(face.left(), face.top(), face.width(), line1Height), lines.line1, line1Style(h),
              Palette::ink(), Qt::AlignRight | Qt::AlignVCenter);
    // The second line gets all the height below the first line and the gap. That includes the
    // tag's vertical padding, which lastPadHeight() added for this.
    const QRectF second(face.left(), face.top() + line1Height + columnGap * h, face.width(),
                        face.height() - line1Height - columnGap * h);
    const LabelStyle style = line2Style(h);
    if (!isTag(lines)) {
        drawLabel(painter, second, lines.line2, style,
                  lines.style == LastPadLines::Style::edit ? Palette::accent() : Palette::inkDim(),
                  Qt::AlignRight | Qt::AlignVCenter);
        return;
    }
    // The tag's padding shrinks with its text: the text gets the share of the room it has at full size.
    const double text = labelWidth(lines.line2, style);
    // With type of 15 points and a text 48 wide, the text has 48 of 72, or two thirds. In a space
    // of 54 it may then take 36; at a size of 11.25 the padding is 9 on each side and the tag
    // fills the 54.
    const double textShare = text / (text + 2 * tagPaddingX * style.size);
    const LabelStyle fitted =
        atSize(style, labelFittingSize(lines.line2, style, second.width() * textShare, scale()));
    const double padX = tagPaddingX * fitted.size;
    // The tag is only as wide as its fitted text and padding, and the cap keeps it from passing
    // the face's left edge.
    const double tagWidth = std::min(second.width(), labelWidth(lines.line2, fitted) + 2 * padX);
    const QRectF tag(second.right() - tagWidth, second.top(), tagWidth, second.height());
    painter.fillPath(continuousRoundedRect(tag, tagRadius), Palette::accent());
    drawLabel(painter, tag.adjusted(padX, 0, -padX, 0), lines.line2, style, Palette::chassis());
}

// The waveform and the gaps are no controls and give nullopt. The point must be in the same points
// as items(), hence toPoints() in the callers.
std::optional<KitStripView::Control> KitStripView::controlAt(QPointF points) const {
    const KitStripItems strip = items();
    if (strip.kit.contains(points)) return kit;
    if (strip.lastPad.contains(points)) return lastPad;
    if (strip.status.contains(points)) return status;
    return std::nullopt;
}

void KitStripView::mousePressEvent(QMouseEvent* event) {
    // An ignored mouse event goes on to the parent widget; other buttons leave a press in progress
    // as it is.
    if (event->button() != Qt::LeftButton) return event->ignore();
    pressed_ = controlAt(toPoints(event->position()));
}

void KitStripView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    // The press is taken out before any action runs, so it is gone whichever way this method
    // returns and cannot fire a second time.
    const std::optional<Control> pressed = std::exchange(pressed_, std::nullopt);
    // Releasing over another control, or over none, does nothing: that is how the user backs out
    // of a press.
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
    // The release that may still follow finds no press and triggers nothing.
    pressed_.reset();
}

} // namespace q27
