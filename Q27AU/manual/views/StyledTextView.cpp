#include "Q27AU/manual/views/StyledTextView.h"

#include "Q27AU/manual/views/ManualFonts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <cmath>

namespace q27 {
namespace {

QTextCharFormat formatOf(const TextStyle& style, const QColor& linkColour) {
    QTextCharFormat format;
    if (style.labelFont) {
        const QFont label = manualFont(12, QFont::DemiBold, FontDesign::mono);
        format.setFontFamilies(label.families());
        format.setFontPointSize(label.pointSizeF());
        format.setFontWeight(QFont::DemiBold);
        format.setFontFixedPitch(true);
    }
    if (style.bold) format.setFontWeight(QFont::Bold);
    if (style.kerning != 0) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(style.kerning);
    }
    if (style.foreground) format.setForeground(toColor(*style.foreground));
    if (!style.link.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(style.link);
        format.setFontUnderline(true);
        format.setForeground(linkColour);
    }
    return format;
}

} // namespace

StyledTextView::StyledTextView(Look look, QWidget* parent) : QWidget(parent), look_(std::move(look)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(true);
    document_.setDocumentMargin(0);
    document_.setDefaultFont(look_.font);
    document_.setUndoRedoEnabled(false);
    rebuildDocument();
}

void StyledTextView::setStyledText(const StyledText& text) {
    const bool sameLayout = text.text == text_.text && text.spans == text_.spans;
    if (sameLayout && text.hits == text_.hits) return;
    text_ = text;
    setAccessibleName(text_.text);
    if (!sameLayout) {
        rebuildDocument();
        updateGeometry();
    }
    update();
}

void StyledTextView::rebuildDocument() {
    // One edit block: the text goes in once and each styled span gets its format over its range, and
    // the layout hears of the change once, at the end. Inserting span by span outside a block laid
    // the whole paragraph out again at every insert, time that grew with the square of its length.
    document_.clear();
    QTextCursor cursor(&document_);
    cursor.beginEditBlock();
    QTextBlockFormat block;
    block.setAlignment(look_.alignment);
    if (look_.lineSpacing > 0) block.setLineHeight(look_.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    // A lone carriage return would merge with a following line feed into one block and shift every
    // later position; as a line break of its own it keeps positions one to one.
    QString text = text_.text;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    cursor.insertText(text);
    for (const StyledSpan& span : text_.spans) {
        if (span.style == TextStyle{}) continue;
        cursor.setPosition(int(span.start));
        cursor.setPosition(int(span.start + span.length), QTextCursor::KeepAnchor);
        cursor.setCharFormat(formatOf(span.style, look_.linkColour));
    }
    cursor.endEditBlock();
    laidOutWidth_ = -1;
}

void StyledTextView::layOut(int width) const {
    if (width == laidOutWidth_) return;
    document_.setTextWidth(std::max(1, width));
    laidOutWidth_ = width;
}

int StyledTextView::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    layOut(width - m.left() - m.right());
    return int(std::ceil(document_.size().height())) + m.top() + m.bottom();
}

QSize StyledTextView::sizeHint() const {
    // At the width last laid out: a hint must never lay the text out again at a stale width.
    if (laidOutWidth_ < 0) layOut(kFirstWidth);
    const QMargins m = contentsMargins();
    // The width laid out, not the text's one-line width: a layout asking its own size hint then
    // asks for heights at the widths the text already has.
    return {laidOutWidth_ + m.left() + m.right(),
            int(std::ceil(document_.size().height())) + m.top() + m.bottom()};
}

QSize StyledTextView::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {0, QFontMetrics(look_.font).height() + m.top() + m.bottom()};
}

double StyledTextView::firstBaseline(int width) const {
    const QMargins m = contentsMargins();
    layOut(width - m.left() - m.right());
    const QTextLayout* layout = document_.begin().layout();
    if (!layout || layout->lineCount() == 0) return m.top() + QFontMetricsF(look_.font).ascent();
    const QTextLine line = layout->lineAt(0);
    return m.top() + layout->position().y() + line.y() + line.ascent();
}

QPointF StyledTextView::textOrigin() const {
    return {double(contentsMargins().left()), double(contentsMargins().top())};
}

QString StyledTextView::linkAt(const QPoint& point) const {
    layOut(contentsRect().width());
    return document_.documentLayout()->anchorAt(QPointF(point) - textOrigin());
}

QRectF StyledTextView::linkRect(const QString& target) const {
    layOut(contentsRect().width());
    for (const StyledSpan& span : text_.spans) {
        if (span.style.link != target) continue;
        const QTextBlock block = document_.findBlock(int(span.start));
        const QTextLayout* layout = block.layout();
        const int inBlock = int(span.start) - block.position();
        const QTextLine line = layout->lineForTextPosition(inBlock);
        if (!line.isValid()) return {};
        const double x = line.cursorToX(inBlock);
        const QPointF topLeft = layout->position() + QPointF(x, line.y()) + textOrigin();
        return {topLeft, QSizeF(QFontMetricsF(look_.font).averageCharWidth(), line.height())};
    }
    return {};
}

void StyledTextView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut(contentsRect().width());
}

void StyledTextView::paintEvent(QPaintEvent*) {
    layOut(contentsRect().width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(textOrigin());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, look_.colour);
    for (const StyledHit& hit : text_.hits) {
        QTextCursor cursor(&document_);
        cursor.setPosition(int(hit.start));
        cursor.setPosition(int(hit.start + hit.length), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setForeground(toColor(hit.foreground));
        format.setBackground(toColor(hit.background));
        context.selections.append({cursor, format});
    }
    document_.documentLayout()->draw(&painter, context);
}

void StyledTextView::mousePressEvent(QMouseEvent* event) {
    pressedLink_ = event->button() == Qt::LeftButton ? linkAt(event->position().toPoint()) : QString();
    if (pressedLink_.isEmpty()) QWidget::mousePressEvent(event);
}

void StyledTextView::mouseMoveEvent(QMouseEvent* event) {
    setCursor(linkAt(event->position().toPoint()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QWidget::mouseMoveEvent(event);
}

void StyledTextView::mouseReleaseEvent(QMouseEvent* event) {
    const QString pressed = std::exchange(pressedLink_, QString());
    if (!pressed.isEmpty() && event->button() == Qt::LeftButton &&
        linkAt(event->position().toPoint()) == pressed) {
        emit linkActivated(pressed);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace q27
