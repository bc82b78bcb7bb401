/*
 * Builds the shared parts of a sheet: its dark background, cards, labels, scroll areas, a
 * confirmation box, and small buttons and text widgets that paint themselves. The self-painting
 * widgets measure themselves with the fonts and layout code they paint with, so the room they ask
 * for fits what is drawn. ChipButton and TextLine hold callbacks rather than values: the chip asks
 * whether it is lit at each paint, while the line rereads its text at refresh() and its colour at
 * each paint. askToConfirm returns at once and reports through its callback.
 */
#include "Q27AU/face/SheetParts.h"

#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>

#include <cmath>

namespace q27 {

namespace {

constexpr double chipPadding = 12;
constexpr double chipRadius = 6;
constexpr double chipTitleSize = 11;
constexpr double chipTracking = 1.5;

QFont chipFont(bool lit) {
    return monoFont(chipTitleSize, lit ? QFont::DemiBold : QFont::Medium, chipTracking);
}

// Lays `text` out in `width` and hands each line with its top to `use`; answers the height.
template <typename Use>
double layOut(const QString& text, const QFont& font, double width, double spacing, Use&& use) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (y > 0) y += spacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    // Called once, with the whole finished layout, whose lines already carry their positions.
    use(layout);
    return y;
}

} // namespace

void useSheetBackground(QWidget& sheet) {
    sheet.setPalette(darkWidgetPalette());
    sheet.setAutoFillBackground(true);
}

void paintCard(QPainter& painter, const QRectF& bounds, double radius, const QColor& fill,
               const QColor& outline) {
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1-point pen straddles the path, so the half-point inset keeps its outer edge on the
    // bounds instead of outside them.
    const QPainterPath shape = continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius);
    painter.fillPath(shape, fill);
    painter.strokePath(shape, QPen(outline, 1));
}

QLabel* sheetLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QScrollArea* plainScrollArea(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    useListScrollLine(*scroll);
    scroll->setWidget(content);
    // setWidget turns the content's background fill on, so both fills are turned off after it to
    // let the sheet show through.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

void useListScrollLine(QAbstractScrollArea& scroll) {
    scroll.verticalScrollBar()->setSingleStep(listScrollLine);
}

void useSlimScrollBar(QAbstractScrollArea& scroll) {
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll.verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: #565B63; border-radius: 2px; min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page"
        " { background: none; height: 0; }"));
}

QMessageBox* askToConfirm(QWidget* sheet, const QString& question, const QString& message,
                          const QString& destructive, std::function<void(bool confirmed)> answered) {
    auto* box = new QMessageBox(sheet);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_WindowPropagation); // the sheet's dark colours
    box->setWindowTitle(question);
    box->setText(question);
    box->setInformativeText(message);
    QPushButton* confirm = box->addButton(destructive, QMessageBox::DestructiveRole);
    QPalette red = confirm->palette();
    red.setColor(QPalette::ButtonText, Palette::red());
    confirm->setPalette(red);
    box->setDefaultButton(box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole));
    // The sheet is the connection's context, so the callback is dropped if the sheet is destroyed
    // first. The box is deleted after finished has been emitted, so clickedButton can still be
    // read here; Cancel, Escape or closing the window differs from confirm and answers false.
    QObject::connect(box, &QMessageBox::finished, sheet, [box, confirm, answered = std::move(answered)] {
        answered(box->clickedButton() == confirm);
    });
    // Shows the box without blocking; the returned pointer is good until the box closes.
    box->open();
    return box;
}

// `lit` must hold a callable, since isLit() calls it without a check.
ChipButton::ChipButton(const QString& title, std::function<bool()> lit, QWidget* parent)
    : QAbstractButton(parent), lit_(std::move(lit)) {
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus); // a click leaves the keyboard focus where it was
    setFixedHeight(height);
}

QSize ChipButton::sizeHint() const {
    // Measured in the heavier lit font whatever the state, so the width stays put when the chip
    // lights. A title 40.2 wide gives 40.2 + 24 = 64.2, rounded up to 65.
    const double title = QFontMetricsF(chipFont(true)).horizontalAdvance(text());
    return {int(std::ceil(title + 2 * chipPadding)), height};
}

void ChipButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool lit = isLit();
    paintCard(painter, rect(), chipRadius, lit ? Palette::accent() : Qt::transparent,
              lit ? Palette::accent() : Palette::hairline());
    painter.setFont(chipFont(lit));
    painter.setPen(lit ? Palette::chassis() : Palette::inkDim());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

TextButton::TextButton(const QString& title, const QFont& font, const QColor& color, QWidget* parent)
    : QAbstractButton(parent), color_(color) {
    setText(title);
    setAccessibleName(title);
    setFont(font);
    setFocusPolicy(Qt::TabFocus);
}

// No padding: the clickable area is the title's own box unless a layout stretches it.
QSize TextButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height()))};
}

void TextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color_);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// read_ is declared before shown_, so it is already set when the initialiser calls it for the
// first text. Keep that order; both callbacks must hold a callable.
TextLine::TextLine(Text text, const LabelStyle& style, Colour colour, Qt::Alignment alignment,
                   QWidget* parent)
    : QWidget(parent), read_(std::move(text)), style_(style), colour_(std::move(colour)),
      alignment_(alignment), shown_(read_()) {
    setAccessibleName(shown_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextLine::refresh() {
    // Only a changed text asks the layout for new room. The repaint below happens either way,
    // because the colour may have changed on its own.
    if (QString now = read_(); now != shown_) {
        shown_ = std::move(now);
        setAccessibleName(shown_);
        updateGeometry();
    }
    update();
}

QSize TextLine::sizeHint() const {
    return {int(std::ceil(labelWidth(shown_, style_))), int(std::ceil(labelHeight(style_)))};
}

QSize TextLine::minimumSizeHint() const {
    const QSize natural = sizeHint();
    // A line that does not shrink is cut short in whatever room it gets.
    if (!(style_.minimumScale < 1)) return {0, natural.height()};
    // A shrinking line asks for no less than its width at the smallest size its style allows.
    return {int(std::ceil(labelWidth(shown_, smallestStyle(style_, 1)))), natural.height()};
}

void TextLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawLabel(painter, QRectF(rect()), shown_, style_, colour_(), alignment_ | Qt::AlignVCenter);
}

WrappedText::WrappedText(const QString& text, const QFont& font, const QColor& color, double lineSpacing,
                         QWidget* parent)
    : QWidget(parent), text_(text), color_(color), lineSpacing_(lineSpacing) {
    setFont(font);
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag layouts would not ask heightForWidth, and wrapped lines could be cut off.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappedText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

int WrappedText::heightForWidth(int width) const {
    // Runs the same layout as paintEvent and ignores the lines, so the reserved height matches the
    // drawn one at that width.
    return int(std::ceil(layOut(text_, font(), width, lineSpacing_, [](const QTextLayout&) {})));
}

QSize WrappedText::sizeHint() const {
    // Wide enough for about 40 characters before the layout gives it its real width.
    const int width = int(std::ceil(QFontMetricsF(font()).averageCharWidth() * 40));
    return {width, heightForWidth(width)};
}

void WrappedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color_);
    layOut(text_, font(), width(), lineSpacing_,
           [&](const QTextLayout& layout) { layout.draw(&painter, {}); });
}

} // namespace q27
