#include "Q27AU/device/KitStripView.h"

#include "Q27AU/device/AfterChanges.h"
#include "Q27AU/device/ControlFaces.h"
#include "Q27AU/device/FaceButton.h"
#include "Q27AU/device/FacePainting.h"
#include "Q27AU/device/Palette.h"
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/device/StackLayout.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/Q27Model.h"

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
    : QWidget(parent), screen_(screen), scale_(scale) {
    kit_ = new FaceButton([this](QPainter& p, const QRectF& face) { paintKit(p, face); }, scale, this);
    lastPad_ =
        new FaceButton([this](QPainter& p, const QRectF& face) { paintLastPad(p, face); }, scale, this);
    status_ = new FaceButton([this](QPainter& p, const QRectF& face) { paintStatus(p, face); }, scale, this);
    kit_->setAccessibleName(QStringLiteral("Name this kit"));
    connect(kit_, &FaceButton::clicked, this, [this] { screen_.openPresets(true); });
    connect(lastPad_, &FaceButton::clicked, this, [this] { screen_.editLastPad(); });
    connect(status_, &FaceButton::clicked, this, [this] { screen_.toggleTouchVelocity(); });

    changes_ = new AfterChanges([this] { refresh(); }, this);
    changes_->follow(&screen_);
    changes_->follow(&screen_.model());
    changes_->follow(&screen_.model().patternStore());
    refresh();
}

void KitStripView::setScale(double scale) {
    scale_ = scale;
    for (FaceButton* button : {kit_, lastPad_, status_})
        button->setScale(scale);
    relayout();
}

void KitStripView::followLastPad() {
    // The last pad's name, sample and flags show here: the strip follows whichever pad it is.
    if (followedPad_ == screen_.lastPad()) return;
    disconnect(followedPadChanges_);
    followedPad_ = screen_.lastPad();
    if (followedPad_) followedPadChanges_ = changes_->follow(followedPad_.data());
}

void KitStripView::refresh() {
    followLastPad();
    lastPad_->setAccessibleName(lastPadLines(screen_.lastPad()).accessibleName);
    status_->setAccessibleName(touchVelocityAccessibleName(screen_.velocitySense()));
    relayout();
    for (FaceButton* button : {kit_, lastPad_, status_})
        button->update();
}

void KitStripView::relayout() {
    const double h = this->h(), w = width() / scale_;
    const double kitHeight = labelHeight(letterStyle(h)) + kitLineGap * h + labelHeight(kitNameStyle(h)) +
                             kitLineGap * h + labelHeight(outputStyle(h));
    const QSizeF last = lastPadSize(lastPadLines(screen_.lastPad()), h);
    const QSizeF status(labelWidth(screen_.statusText(), statusStyle(h)), labelHeight(statusStyle(h)));
    const double columnWidth = std::max(last.width(), status.width());

    const std::array<layout::StackChild, 3> items{layout::StackChild::fixed(kitWidth * h),
                                                  layout::StackChild::flexible(),
                                                  layout::StackChild::ideal(columnWidth)};
    const double padding = sidePadding * h;
    const auto spans = layout::stack(w - 2 * padding, items, itemSpacing * h);
    kit_->setGeometry(
        toPixels(QRectF(padding + spans[0].start, (h - kitHeight) / 2, kitWidth * h, kitHeight), scale_));
    waveform_ =
        QRectF(padding + spans[1].start, (1 - waveformHeight) * h / 2, spans[1].length, waveformHeight * h);

    // A column aligned right: each button as wide as its label, the column's width at most.
    const double right = padding + spans[2].end();
    const double top = (h - last.height() - columnGap * h - status.height()) / 2;
    const double lastWidth = std::min(last.width(), spans[2].length);
    const double statusWidth = std::min(status.width(), spans[2].length);
    lastPad_->setGeometry(toPixels(QRectF(right - lastWidth, top, lastWidth, last.height()), scale_));
    status_->setGeometry(toPixels(
        QRectF(right - statusWidth, top + last.height() + columnGap * h, statusWidth, status.height()),
        scale_));
    update();
}

void KitStripView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale_, scale_);
    const QRectF strip(0, 0, width() / scale_, height() / scale_);
    const QPainterPath shape = continuousRoundedRect(strip.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius);
    painter.fillPath(shape, QColor(Color(u"121417")));
    painter.strokePath(shape, QPen(Palette::hairline(), 1));

    painter.setClipPath(shape);
    const std::vector<double> bars = miniWaveformHeights(screen_.lastWaveform(), h());
    const double rowWidth = double(bars.size()) * barWidth + double(bars.size() - 1) * barGap;
    double x = waveform_.center().x() - rowWidth / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Palette::ink(), 0.85));
    for (const double bar : bars) {
        painter.drawRoundedRect(QRectF(x, waveform_.center().y() - bar / 2, barWidth, bar), barWidth / 2,
                                barWidth / 2);
        x += barWidth + barGap;
    }
}

void KitStripView::paintKit(QPainter& painter, const QRectF& face) const {
    const double h = this->h();
    const Q27Model& model = screen_.model();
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

void KitStripView::paintLastPad(QPainter& painter, const QRectF& face) const {
    const double h = this->h();
    const LastPadLines lines = lastPadLines(screen_.lastPad());
    const double line1Height = labelHeight(line1Style(h));
    drawLabel(painter, QRectF(face.left(), face.top(), face.width(), line1Height), lines.line1, line1Style(h),
              Palette::ink(), Qt::AlignRight | Qt::AlignVCenter);
    const QRectF second(face.left(), face.top() + line1Height + columnGap * h, face.width(),
                        face.bottom() - face.top() - line1Height - columnGap * h);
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

void KitStripView::paintStatus(QPainter& painter, const QRectF& face) const {
    drawLabel(painter, face, screen_.statusText(), statusStyle(h()), screen_.statusColor(),
              Qt::AlignRight | Qt::AlignVCenter);
}

void KitStripView::resizeEvent(QResizeEvent*) {
    relayout();
}

} // namespace q27
