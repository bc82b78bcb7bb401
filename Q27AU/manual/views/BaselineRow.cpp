/*
 * Lays out and paints a lead, a wrapping title and an optional tag on one shared baseline. A
 * single geometry calculation serves the height query, the placing of the title widget and the
 * painting, so the three agree for the same width. The title paints itself as a child widget; the
 * row paints only the lead and the tag.
 */
#include "Q27AU/manual/views/BaselineRow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace q27 {
namespace {

constexpr double kTagSpacing = 10;
constexpr double kTagPadX = 8, kTagPadY = 3;

} // namespace

BaselineRow::BaselineRow(Lead lead, StyledTextView::Look titleLook, std::optional<Tag> tag, QWidget* parent)
    : QWidget(parent), lead_(std::move(lead)), tag_(std::move(tag)),
      title_(new StyledTextView(std::move(titleLook), this)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSizeF BaselineRow::tagSize() const {
    if (!tag_) return {};
    const QFontMetricsF metrics(tag_->font);
    return {metrics.horizontalAdvance(tag_->text) + 2 * kTagPadX, metrics.height() + 2 * kTagPadY};
}

BaselineRow::Geometry BaselineRow::geometry(int fullWidth) const {
    const QMargins m = contentsMargins();
    const int width = fullWidth - m.left() - m.right();
    const QFontMetricsF leadMetrics(lead_.font);
    const double leadWidth =
        lead_.text.isEmpty() ? 0 : leadMetrics.horizontalAdvance(lead_.text) + lead_.spacing;
    const QSizeF tag = tagSize();
    const double tagRoom = tag_ ? tag.width() + kTagSpacing : 0;
    // Rounded down so the title never reaches into the tag's room: at width 320 with a lead of
    // 30.5 and a tag of 60, 320 - 30.5 - 70 = 219.5 becomes 219. The floor of 1 keeps the width
    // positive in a very narrow row.
    const int titleWidth = std::max(1, int(std::floor(width - leadWidth - tagRoom)));
    const double titleAscent = title_->firstBaseline(titleWidth);
    const double tagAscent = tag_ ? kTagPadY + QFontMetricsF(tag_->font).ascent() : 0;
    // The largest ascent sets the line and the other parts move down to it. With ascents of 10, 16
    // and 12 for lead, title and tag, the baseline is 16, the title starts at 0 and the tag at 4.
    const double baseline = std::max({leadMetrics.ascent(), titleAscent, tagAscent});

    Geometry g;
    g.leadBaseline = {0, baseline};
    g.title = QRectF(leadWidth, baseline - titleAscent, titleWidth, title_->heightForWidth(titleWidth));
    g.height = std::max(baseline + leadMetrics.descent(), g.title.bottom());
    if (tag_) {
        g.tag = QRectF(QPointF(width - tag.width(), baseline - tagAscent), tag);
        g.tagBaseline = {g.tag.left() + kTagPadX, baseline};
        g.height = std::max(g.height, g.tag.bottom());
    }
    // Positions so far are relative to the area inside the margins; the shift turns them into
    // widget coordinates.
    const QPointF shift(m.left(), m.top());
    g.leadBaseline += shift;
    g.title.translate(shift);
    g.tag.translate(shift);
    g.tagBaseline += shift;
    g.height += m.top() + m.bottom();
    return g;
}

int BaselineRow::heightForWidth(int width) const {
    lastWidth_ = width;
    return int(std::ceil(geometry(width).height));
}

QSize BaselineRow::sizeHint() const {
    return {lastWidth_, heightForWidth(lastWidth_)};
}

QSize BaselineRow::minimumSizeHint() const {
    return {0, int(std::ceil(QFontMetricsF(lead_.font).height()))};
}

void BaselineRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rounds outwards to whole pixels, so the title widget is never smaller than its calculated
    // place.
    title_->setGeometry(geometry(width()).title.toAlignedRect());
}

void BaselineRow::paintEvent(QPaintEvent*) {
    const Geometry g = geometry(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(lead_.font);
    painter.setPen(lead_.colour);
    painter.drawText(g.leadBaseline, lead_.text);
    if (!tag_) return;
    // Half a pixel inwards on each side, so the 1-wide outline, centred on its path, stays inside
    // the tag's rectangle.
    const QRectF capsule = g.tag.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(tag_->outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setFont(tag_->font);
    painter.setPen(tag_->colour);
    painter.drawText(g.tagBaseline, tag_->text);
}

} // namespace q27
