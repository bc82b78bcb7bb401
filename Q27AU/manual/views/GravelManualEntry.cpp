/*
 * Builds one entry's card as a header row, a text view for each paragraph and a figure if one is
 * given. The constructor creates the text views empty, and setNeedle() fills them, once at the end
 * of construction and again whenever the search changes. Link clicks in the title and the
 * paragraphs all leave through the card's own linkActivated().
 */
#include "Q27AU/manual/views/GravelManualEntry.h"

#include "Q27AU/manual/GravelManualMarkup.h"
#include "Q27AU/manual/views/ManualFonts.h"
#include "platform/Text.h"

#include <QPainter>
#include <QVBoxLayout>

namespace q27 {
namespace {

std::optional<BaselineRow::Tag> whereTag(const GravelManualBook::Entry& entry) {
    if (!entry.where) return std::nullopt;
    return BaselineRow::Tag{text::uppercased(*entry.where),
                            manualFont(8.5, QFont::DemiBold, FontDesign::mono, 1.4), toColor(manualDim),
                            toColor(manualRule)};
}

} // namespace

// The entry and ink are kept as members because setNeedle() makes the texts from them again at
// each new search.
GravelManualEntry::GravelManualEntry(const GravelManualBook::Entry& entry, const GravelManualInk& ink,
                                     QWidget* figure, QWidget* parent)
    : QWidget(parent), entry_(entry), ink_(ink), figure_(figure) {
    setObjectName(entry.id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 15, 16, 17);
    column->setSpacing(11);

    header_ = new BaselineRow(
        {entry.n, manualFont(9.5, QFont::Medium, FontDesign::mono, 1), toColor(manualFaint), 10},
        {manualFont(12, QFont::DemiBold, FontDesign::mono, 2.2), toColor(ink.accent), toColor(ink.accent)},
        whereTag(entry), this);
    header_->setContentsMargins(0, 0, 0, 1);
    column->addWidget(header_);
    connect(header_->title(), &StyledTextView::linkActivated, this, &GravelManualEntry::linkActivated);

    const StyledTextView::Look look{manualFont(14.5, QFont::Normal), toColor(manualBody),
                                    toColor(ink.accentSoft), 5};
    for (qsizetype i = 0; i < entry.body.size(); ++i) {
        auto* view = new StyledTextView(look, this);
        column->addWidget(view);
        paragraphs_.push_back(view);
        connect(view, &StyledTextView::linkActivated, this, &GravelManualEntry::linkActivated);
    }
    if (figure_) {
        auto* holder = new QWidget(this); // 4 above the figure, beside the column's spacing
        auto* frame = new QVBoxLayout(holder);
        frame->setContentsMargins(0, 4, 0, 0);
        // Adding the figure to this layout makes `holder` its parent, so it is deleted along with
        // the card.
        frame->addWidget(figure_);
        column->addWidget(holder);
    }
    // styled_ is still false here, so this first call goes through although the needle equals the
    // empty needle_.
    setNeedle({});
}

void GravelManualEntry::setNeedle(const QString& needle) {
    if (styled_ && needle == needle_) return;
    styled_ = true;
    needle_ = needle;
    header_->title()->setStyledText(
        GravelManualMarkup::attributed(text::uppercased(entry_.title), needle, ink_, false));
    // The constructor made one view per body paragraph in the same order, so one index serves
    // both.
    for (std::size_t i = 0; i < paragraphs_.size(); ++i)
        paragraphs_[i]->setStyledText(
            GravelManualMarkup::attributed(entry_.body[qsizetype(i)], needle, ink_, true));
}

void GravelManualEntry::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a unit so that the 1-wide border lies wholly within the widget instead of
    // losing its outer half.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(toColor(manualRule), 1));
    painter.setBrush(toColor(manualCard));
    painter.drawRoundedRect(card, 12, 12);
}

} // namespace q27
