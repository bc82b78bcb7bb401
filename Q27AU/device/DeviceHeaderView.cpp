#include "Q27AU/device/DeviceHeaderView.h"

#include "Q27AU/device/AfterChanges.h"
#include "Q27AU/device/ControlFaces.h"
#include "Q27AU/device/FaceButton.h"
#include "Q27AU/device/FacePainting.h"
#include "Q27AU/device/Palette.h"
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/device/StackLayout.h"
#include "Q27AU/device/Symbols.h"
#include "Q27AU/manual/GravelManualMark.h"
#include "Q27AU/manual/views/ManualFonts.h"
#include "Q27AU/manual/views/Wordmark.h"
#include "Q27AU/model/Q27Model.h"

#include <QFontMetricsF>
#include <QPainter>

namespace q27 {

namespace {
// Fractions of the row's height.
constexpr double buttonSide = 0.95;
constexpr double chevronSymbol = 0.32;
constexpr double chipText = 0.3;
constexpr double tapeSymbol = 0.42;
constexpr double chipPadding = 10;
constexpr double wordmarkToSampler = 1;

QFont wordmarkFont() {
    return manualFont(22, QFont::Bold);
}
const LabelStyle samplerStyle{7, QFont::Medium, 1.6, 1};

QSizeF wordmarkLabelSize() {
    const QSizeF mark = wordmarkSize(wordmarkFont());
    return {std::max(mark.width(), labelWidth(QStringLiteral("SAMPLER"), samplerStyle)),
            mark.height() + wordmarkToSampler + labelHeight(samplerStyle)};
}

void paintWordmarkLabel(QPainter& painter, const QRectF& face) {
    const QFont font = wordmarkFont();
    paintWordmark(painter, font, face.topLeft() + QPointF(0, QFontMetricsF(font).ascent()));
    const double top = face.top() + wordmarkSize(font).height() + wordmarkToSampler;
    drawLabel(painter, QRectF(face.left(), top, face.width(), labelHeight(samplerStyle)),
              QStringLiteral("SAMPLER"), samplerStyle, Palette::inkDim(), Qt::AlignLeft | Qt::AlignVCenter);
}

void paintChevron(QPainter& painter, const QRectF& face, QStringView symbol) {
    const double h = face.height() / buttonSide;
    painter.strokePath(
        continuousRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), DeviceHeaderView::cornerRadius),
        QPen(Palette::hairline(), 1));
    const double size = chevronSymbol * h;
    drawSymbol(painter, symbol, QRectF(face.center() - QPointF(size, size) / 2, QSizeF(size, size)),
               Palette::inkDim(), QFont::DemiBold);
}

void paintTape(QPainter& painter, const QRectF& face) {
    const double h = face.height() / buttonSide;
    painter.fillPath(continuousRoundedRect(face, DeviceHeaderView::cornerRadius), Palette::accent());
    const double size = tapeSymbol * h;
    drawSymbol(painter, u"recordingtape",
               QRectF(face.left(), face.center().y() - size / 2, face.width(), size), Palette::chassis(),
               QFont::DemiBold);
}
} // namespace

DeviceHeaderView::DeviceHeaderView(Q27DeviceScreen& screen, double scale, QWidget* parent)
    : QWidget(parent), screen_(screen), scale_(scale) {
    buttons_[wordmark] = new FaceButton(paintWordmarkLabel, scale, this);
    buttons_[previousBank] = new FaceButton(
        [](QPainter& p, const QRectF& face) { paintChevron(p, face, u"chevron.left"); }, scale, this);
    buttons_[bankChip] = new FaceButton(
        [this](QPainter& p, const QRectF& face) {
            const QPainterPath shape =
                continuousRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius);
            p.fillPath(shape, QColor(Color(u"0A0B0D")));
            p.strokePath(shape, QPen(Palette::hairline(), 1));
            const Q27Model& model = screen_.model();
            drawLabel(p, face.adjusted(chipPadding, 0, -chipPadding, 0),
                      bankChipText(model.currentBankLetter(), model.currentBankName()),
                      {chipText * h(), QFont::DemiBold, 1, 0.6}, Palette::accent());
        },
        scale, this);
    buttons_[nextBank] = new FaceButton(
        [](QPainter& p, const QRectF& face) { paintChevron(p, face, u"chevron.right"); }, scale, this);
    buttons_[tape] = new FaceButton(paintTape, scale, this);
    buttons_[tape]->setAccessibleName(QStringLiteral("The tape"));

    connect(buttons_[wordmark], &FaceButton::clicked, this, [this] { screen_.openManual(); });
    connect(buttons_[previousBank], &FaceButton::clicked, this, [this] { screen_.previousBank(); });
    connect(buttons_[bankChip], &FaceButton::clicked, this, [this] { screen_.openPresets(false); });
    connect(buttons_[nextBank], &FaceButton::clicked, this, [this] { screen_.nextBank(); });
    connect(buttons_[tape], &FaceButton::clicked, this, [this] { screen_.openTape(); });

    // The mark's delayed open acts on the screen, so it never reaches a screen that is gone.
    manualMark_ = std::make_unique<GravelManualMark>(
        screen_.showManual(), [screen = &screen_] { screen->openManual(); }, &screen_, screen_.defaults());

    auto* changes = new AfterChanges([this] { refresh(); }, this);
    changes->follow(&screen_);
    changes->follow(&screen_.model());
    refresh();
}

DeviceHeaderView::~DeviceHeaderView() = default;

void DeviceHeaderView::setScale(double scale) {
    scale_ = scale;
    for (FaceButton* button : buttons_)
        button->setScale(scale);
    relayout();
}

void DeviceHeaderView::setReferenceWidth(double points) {
    referenceWidth_ = points;
    relayout();
}

void DeviceHeaderView::refresh() {
    manualMark_->setOpened(screen_.showManual());
    const Q27Model& model = screen_.model();
    // A button labelled by its text speaks that text.
    buttons_[bankChip]->setAccessibleName(bankChipText(model.currentBankLetter(), model.currentBankName()));
    for (FaceButton* button : buttons_)
        button->update();
}

void DeviceHeaderView::relayout() {
    const double h = this->h();
    const double padding = 0.01 * referenceWidth_;
    const double side = buttonSide * h;
    const QSizeF mark = wordmarkLabelSize();
    const std::array<layout::StackChild, 6> items{
        layout::StackChild::fixed(mark.width()), layout::StackChild::fixed(side),
        layout::StackChild::flexible(),          layout::StackChild::fixed(side),
        layout::StackChild::flexible(),          layout::StackChild::fixed(side)};
    const auto spans = layout::stack(width() / scale_ - 2 * padding, items, spacing);
    const auto place = [&](Button which, std::size_t item, double height) {
        buttons_[which]->setGeometry(toPixels(
            QRectF(padding + spans[item].start, (h - height) / 2, spans[item].length, height), scale_));
    };
    place(wordmark, 0, mark.height());
    place(previousBank, 1, side);
    place(bankChip, 2, side);
    place(nextBank, 3, side);
    place(tape, 5, side);
}

void DeviceHeaderView::resizeEvent(QResizeEvent*) {
    relayout();
}

} // namespace q27
