/*
 * Draws the header row and turns clicks on it into calls on the screen. One function, items(),
 * works out every rectangle from the current size, and painting, hit testing and the spoken
 * controls all use it, so what is seen and what can be hit stay together. A click needs a press
 * and a release on the same control; the pressed control is the only state kept between the two
 * events. The manual's mark is a separate object that follows the screen's sheet flags.
 */
#include "Q27AU/device/DeviceHeaderView.h"

#include "Q27AU/device/ControlFaces.h"
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/device/StackLayout.h"
#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/face/Symbols.h"
#include "Q27AU/manual/GravelManualMark.h"
#include "Q27AU/manual/views/Wordmark.h"
#include "Q27AU/model/Q27Model.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <array>

namespace q27 {

namespace {
// Fractions of the row's height.
constexpr double buttonSide = 0.95;
constexpr double chevronSymbol = 0.32;
constexpr double chipTextSize = 0.3;
constexpr double tapeSymbol = 0.42;
// In points like the gap below, not a fraction of the height as the values above are.
constexpr double chipPadding = 10;
constexpr double wordmarkToSampler = 1;

QFont wordmarkFont() {
    return systemFont(22, QFont::Bold);
}
const LabelStyle samplerStyle{7, QFont::Medium, 1.6, 1};

// Takes the wider of the two lines and stacks their heights with the gap between.
// paintWordmarkLabel places the lines by the same sums, so a change to one has to be made in the
// other.
QSizeF wordmarkLabelSize() {
    const QSizeF mark = wordmarkSize(wordmarkFont());
    return {std::max(mark.width(), labelWidth(QStringLiteral("SAMPLER"), samplerStyle)),
            mark.height() + wordmarkToSampler + labelHeight(samplerStyle)};
}

QString chipText(const Q27Model& model) {
    return bankChipText(model.currentBankLetter(), model.currentBankName());
}

void paintWordmarkLabel(QPainter& painter, const QRectF& face) {
    const QFont font = wordmarkFont();
    // The text is placed by its baseline, hence the step down from the face's top by the font's
    // ascent.
    paintWordmark(painter, font, face.topLeft() + QPointF(0, QFontMetricsF(font).ascent()));
    const double top = face.top() + wordmarkSize(font).height() + wordmarkToSampler;
    drawLabel(painter, QRectF(face.left(), top, face.width(), labelHeight(samplerStyle)),
              QStringLiteral("SAMPLER"), samplerStyle, Palette::inkDim(), Qt::AlignLeft | Qt::AlignVCenter);
}

void paintChevron(QPainter& painter, const QRectF& face, QStringView symbol, double h) {
    // A pen 1 wide reaches 0.5 to either side of its path, so the inset of 0.5 keeps the whole
    // outline inside the face.
    painter.strokePath(
        continuousRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), DeviceHeaderView::cornerRadius),
        QPen(Palette::hairline(), 1));
    const double size = chevronSymbol * h;
    drawSymbol(painter, symbol, QRectF(face.center() - QPointF(size, size) / 2, QSizeF(size, size)),
               Palette::inkDim(), QFont::DemiBold);
}

void paintChip(QPainter& painter, const QRectF& face, const QString& text, double h) {
    const QPainterPath shape =
        continuousRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), DeviceHeaderView::cornerRadius);
    painter.fillPath(shape, QColor(Color(u"0A0B0D")));
    painter.strokePath(shape, QPen(Palette::hairline(), 1));
    drawLabel(painter, face.adjusted(chipPadding, 0, -chipPadding, 0), text,
              {chipTextSize * h, QFont::DemiBold, 1, 0.6}, Palette::accent());
}

void paintTape(QPainter& painter, const QRectF& face, double h) {
    painter.fillPath(continuousRoundedRect(face, DeviceHeaderView::cornerRadius), Palette::accent());
    const double size = tapeSymbol * h;
    drawSymbol(painter, u"recordingtape",
               QRectF(face.left(), face.center().y() - size / 2, face.width(), size), Palette::chassis(),
               QFont::DemiBold);
}
} // namespace

DeviceHeaderView::DeviceHeaderView(Q27DeviceScreen& screen, double scale, QWidget* parent)
    : FaceBlock(screen, scale, parent),
      // The mark's delayed open acts on the screen, so it never reaches a screen that is gone.
      manualMark_(std::make_unique<GravelManualMark>(
          screen.showManual(), [core = &screen] { core->openManual(); }, &screen, screen.defaults())) {
    // The member is called through this-> because the constructor's parameter has the same name
    // and would hide it.
    connect(&screen.sheets(), &ScreenPart::changed, this,
            [this] { manualMark_->setOpened(this->screen().showManual()); });
}

// Defaulted here and not in the header, where GravelManualMark is only declared: destroying the
// unique_ptr needs the complete type.
DeviceHeaderView::~DeviceHeaderView() = default;

// A repaint is enough, since items() computes the padding afresh at each call. Until this has been
// called the width is 0 and the row has no side padding.
void DeviceHeaderView::setReferenceWidth(double points) {
    referenceWidth_ = points;
    update();
}

HeaderItems DeviceHeaderView::items() const {
    // With a row 40 high and a reference width of 400, the padding is 4 and a button's side is 38.
    const double h = pointSize().height();
    const double padding = 0.01 * referenceWidth_;
    const double side = buttonSide * h;
    const QSizeF mark = wordmarkLabelSize();
    // The chip and the free space after the chevrons share what the fixed items leave.
    const std::array<layout::StackChild, 6> row{
        layout::StackChild::fixed(mark.width()), layout::StackChild::fixed(side),
        layout::StackChild::flexible(),          layout::StackChild::fixed(side),
        layout::StackChild::flexible(),          layout::StackChild::fixed(side)};
    const auto spans = layout::stack(pointSize().width() - 2 * padding, row, spacing);
    // Spans are measured inside the padded row, so the padding is added back to each start. Each
    // item is centred vertically: a side of 38 in a height of 40 starts at 1.
    const auto item = [&](std::size_t index, double height) {
        return QRectF(padding + spans[index].start, (h - height) / 2, spans[index].length, height);
    };
    // Index 4 is left out because it is the free space between the next-bank chevron and the tape.
    return {item(0, mark.height()), item(1, side), item(2, side), item(3, side), item(5, side)};
}

std::vector<FaceBlock::AccessibleControl> DeviceHeaderView::accessibleControls() const {
    const HeaderItems header = items();
    // A button labelled by its text speaks that text.
    return {{header.bankChip, chipText(screen().model())}, {header.tape, QStringLiteral("The tape")}};
}

void DeviceHeaderView::paint(QPainter& painter, QSizeF size) {
    const double h = size.height();
    const HeaderItems header = items();
    paintWordmarkLabel(painter, header.wordmark);
    paintChevron(painter, header.previousBank, u"chevron.left", h);
    paintChip(painter, header.bankChip, chipText(screen().model()), h);
    paintChevron(painter, header.nextBank, u"chevron.right", h);
    paintTape(painter, header.tape, h);
}

std::optional<DeviceHeaderView::Control> DeviceHeaderView::controlAt(QPointF points) const {
    const HeaderItems header = items();
    // The order has to match the Control enum, because the index found below is cast straight to
    // it.
    const std::array<QRectF, 5> rects{header.wordmark, header.previousBank, header.bankChip, header.nextBank,
                                      header.tape};
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(points)) return Control(i);
    return std::nullopt;
}

// Other buttons are ignored so that the event can go on to the parent. A press in a gap stores no
// control, and its release then does nothing.
void DeviceHeaderView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    pressed_ = controlAt(toPoints(event->position()));
}

void DeviceHeaderView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    // The press is taken and cleared before anything else, so no early return or action below
    // leaves it behind for a later release.
    const std::optional<Control> pressed = std::exchange(pressed_, std::nullopt);
    // Sliding off cancels the click: a press on a chevron released over the chip does nothing,
    // while sliding away and back still counts.
    if (!pressed || controlAt(toPoints(event->position())) != pressed) return;
    Q27DeviceScreen& core = screen();
    switch (*pressed) {
    case wordmark:
        return core.openManual();
    case previousBank:
        return core.previousBank();
    case bankChip:
        return core.openPresets(false);
    case nextBank:
        return core.nextBank();
    case tape:
        return core.openTape();
    }
}

// Without a stored press the release that may still follow finds nothing to act on.
void DeviceHeaderView::cancelPress(double) {
    pressed_.reset();
}

} // namespace q27
