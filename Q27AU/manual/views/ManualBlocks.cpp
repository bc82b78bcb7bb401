/*
 * Builds the list rows that are not entry cards by stacking text views in vertical layouts with
 * fixed margins. Their text is set at construction, except the nothing-found line, which follows
 * the needle through setNeedle. The accent bar and the group rule are not child widgets:
 * paintEvent draws them in space the layout margins keep free, so the numbers in a constructor and
 * its paintEvent have to change together.
 */
#include "Q27AU/manual/views/ManualBlocks.h"

#include "Q27AU/manual/GravelManualMarkup.h"
#include "Q27AU/manual/GravelManualPagePlan.h"
#include "Q27AU/manual/views/ManualFonts.h"
#include "platform/Text.h"

#include <QPainter>
#include <QVBoxLayout>

namespace q27 {

// With no style of its own the text takes its font and colour from the Look of the view that shows
// it.
StyledText plainStyled(const QString& text) {
    StyledText styled;
    styled.append(text, {});
    return styled;
}

ThesisBlock::ThesisBlock(const GravelManualBook::Thesis& thesis, const GravelManualInk& ink, QWidget* parent)
    : QWidget(parent), accent_(toColor(ink.accent)) {
    auto* column = new QVBoxLayout(this);
    // Inset 16 from the bar and 2 above and below, inside 6 above and 8 below the block.
    column->setContentsMargins(16, 6 + 2, 0, 8 + 2);
    column->setSpacing(10);

    auto* heading = new StyledTextView({manualFont(19, QFont::ExtraBold, FontDesign::system, 0.8),
                                        toColor(manualInk), toColor(ink.accentSoft)},
                                       this);
    heading->setStyledText(plainStyled(text::uppercased(thesis.heading)));
    column->addWidget(heading);

    const StyledTextView::Look paragraphLook{manualFont(17, QFont::Normal, FontDesign::serif),
                                             toColor(manualInk), toColor(ink.accentSoft), 5};
    for (const QString& paragraph : thesis.body) {
        auto* view = new StyledTextView(paragraphLook, this);
        view->setStyledText(GravelManualMarkup::attributed(paragraph, {}, ink, true));
        column->addWidget(view);
        // The Qt parent owns the views; the vector only refers to them.
        paragraphs_.push_back(view);
    }
    // Without a tag line no view is added, so no empty row or spare spacing follows the last
    // paragraph.
    if (thesis.line) {
        auto* line = new StyledTextView(
            {manualFont(9, QFont::DemiBold, FontDesign::mono, 3), toColor(ink.accent), toColor(ink.accent)},
            this);
        line->setContentsMargins(0, 2, 0, 0);
        line->setStyledText(plainStyled(text::uppercased(*thesis.line)));
        column->addWidget(line);
    }
}

void ThesisBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The bar covers all but the outer 6 above and 8 below; the extra 2 in the layout's margins
    // set the text inside its ends. At height 100 it runs from y = 6 to 92.
    painter.fillRect(QRectF(0, 6, 2, height() - 6 - 8), accent_);
}

NothingFoundBlock::NothingFoundBlock(const QString& hint, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 20, 0, 20);
    column->setSpacing(8);
    line_ = new StyledTextView(
        {manualFont(12, QFont::DemiBold, FontDesign::mono, 1.5), toColor(manualInk), toColor(manualInk)},
        this);
    hint_ =
        new StyledTextView({manualFont(14.5, QFont::Normal), toColor(manualBody), toColor(manualBody)}, this);
    // The hint does not depend on the query, so it is set once; line_ stays empty until the first
    // setNeedle.
    hint_->setStyledText(plainStyled(GravelManualPagePlan::hintLine(hint)));
    column->addWidget(line_);
    column->addWidget(hint_);
}

void NothingFoundBlock::setNeedle(const QString& needle) {
    line_->setStyledText(plainStyled(GravelManualPagePlan::nothingFoundLine(needle)));
}

GroupHeading::GroupHeading(const GravelManualBook::Group& group, const GravelManualInk& ink, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    // 18 above, 2 below, 9 between the row and its rule.
    column->setContentsMargins(0, 18, 0, 2 + 1 + 9);
    row_ = new BaselineRow(
        {group.numeral, manualFont(22, QFont::Normal, FontDesign::serif, 0, true), toColor(ink.accent), 12},
        {manualFont(15, QFont::ExtraBold, FontDesign::system, 1.2), toColor(manualInk),
         toColor(ink.accentSoft)},
        std::nullopt, this);
    row_->title()->setStyledText(plainStyled(text::uppercased(group.title)));
    column->addWidget(row_);
}

void GroupHeading::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Leaves 2 free below the rule, matching the 2 + 1 + 9 bottom margin. At height 50 the row
    // ends at 38 and the rule fills 47 to 48, which gives the gap of 9.
    painter.fillRect(QRectF(0, height() - 2 - 1, width(), 1), toColor(manualRule));
}

ColophonLine::ColophonLine(const QString& colophon, QWidget* parent)
    : StyledTextView({manualFont(15, QFont::Normal, FontDesign::serif, 0, true), toColor(manualInk),
                      toColor(manualInk), 4, Qt::AlignHCenter},
                     parent) {
    // StyledTextView adds its contents margins to the heights it reports, so this space becomes
    // part of the row itself.
    setContentsMargins(0, 14, 0, 4);
    setStyledText(plainStyled(colophon));
}

} // namespace q27
