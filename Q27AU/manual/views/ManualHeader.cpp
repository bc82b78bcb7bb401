/*
 * Lays out and paints the manual's fixed header: title block, search field and close button in one
 * row, kept in a centred column by margins recomputed on resize. The search field keeps its clear
 * button, frame and glass in step with the line edit through textChanged and an event filter on
 * focus. Nothing here filters the list or closes the manual; the header hands out the edit and the
 * buttons for its owner to connect. Compact form is likewise set from outside, on the title block.
 */
#include "Q27AU/manual/views/ManualHeader.h"

#include "Q27AU/manual/GravelManualPagePlan.h"
#include "Q27AU/manual/views/ManualFonts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace q27 {
namespace {

constexpr double kFieldRadius = 6;

QFont plateFont() {
    return manualFont(26, QFont::Bold);
}

} // namespace

// Half of what exceeds 720 plus the inset, but at least 16. A width of 1000 gives 140 + 16 = 156 a
// side, leaving 688 for the row; 600 gives -60 + 16 = -44, so 16 is used.
int centredColumnMargin(int width) {
    return std::max(16, (width - 720) / 2 + 16);
}

SymbolButton::SymbolButton(QString symbol, double symbolSize, QColor colour, int side, bool outlined,
                           QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), symbolSize_(symbolSize), colour_(colour),
      outlined_(outlined) {
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    // The button takes no focus by click or Tab, so pressing it does not itself pull the focus out
    // of the search field.
    setFocusPolicy(Qt::NoFocus);
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (outlined_) {
        painter.setPen(QPen(toColor(manualRule), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen 1 wide is centred on its path; the inset of 0.5 keeps the whole stroke inside the
        // widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kFieldRadius, kFieldRadius);
    }
    drawSymbol(painter, symbol_, symbolSquare(rect(), symbolSize_), colour_, QFont::Bold);
}

ManualTitleBlock::ManualTitleBlock(const QString& plate, const GravelManualInk& ink, QWidget* parent)
    : QWidget(parent), plate_(plate), ink_(ink) {
    setAccessibleName(plate + QStringLiteral(" field manual"));
    // The block keeps exactly its size hint, which leaves the remaining width of the row to the
    // search field.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Only these words shrink in compact form; the plate keeps its size. sizeHint and paintEvent both
// take the font from here, so the measured and the drawn text agree.
QFont ManualTitleBlock::fieldManualFont() const {
    return compact_ ? manualFont(8, QFont::Medium, FontDesign::mono, 1.3)
                    : manualFont(10, QFont::Medium, FontDesign::mono, 2.5);
}

void ManualTitleBlock::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    // The words change width with the font, so the layout has to ask for the size hint again; a
    // repaint alone would leave the old space.
    updateGeometry();
    update();
}

QSize ManualTitleBlock::sizeHint() const {
    const QFontMetricsF plate(plateFont()), words(fieldManualFont());
    const double width =
        std::max(plate.horizontalAdvance(plate_), words.horizontalAdvance(QStringLiteral("FIELD MANUAL")));
    // The spare 1 makes up for toSize rounding to the nearest integer: a text 83.4 wide gets 84,
    // not 83. The gap of 3 appears again in paintEvent.
    return QSizeF(width + 1, plate.height() + 3 + words.height()).toSize();
}

void ManualTitleBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = plateFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    const QStringList parts = GravelManualPagePlan::splitPlate(plate_);
    // drawText at a point places the baseline there, hence the ascent; each run then moves the
    // point right by its own advance.
    QPointF at(0, metrics.ascent());
    const auto run = [&](const QString& text, Argb colour) {
        painter.setPen(toColor(colour));
        painter.drawText(at, text);
        at.rx() += metrics.horizontalAdvance(text);
    };
    // Only a plate of exactly two parts gets the accented hyphen: parts Q and 27 are drawn as Q,
    // -, 27. Otherwise one run shows the first part, or the whole plate if there are no parts.
    if (parts.size() == 2) {
        run(parts[0], manualInk);
        run(QStringLiteral("-"), ink_.accent);
        run(parts[1], manualInk);
    } else {
        run(parts.isEmpty() ? plate_ : parts[0], manualInk);
    }
    const QFont words = fieldManualFont();
    painter.setFont(words);
    painter.setPen(toColor(ink_.accent));
    painter.drawText(QPointF(0, metrics.height() + 3 + QFontMetricsF(words).ascent()),
                     QStringLiteral("FIELD MANUAL"));
}

ManualSearchField::ManualSearchField(const GravelManualInk& ink, QWidget* parent)
    : QWidget(parent), ink_(ink) {
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12 + 13 + 10, 0, 4, 0); // the glass is painted in the first 13 points
    row->setSpacing(10);

    edit_ = new QLineEdit(this);
    edit_->setFrame(false);
    edit_->setPlaceholderText(QStringLiteral("SEARCH"));
    edit_->setFont(manualFont(13, QFont::Medium, FontDesign::mono));
    edit_->setAccessibleName(QStringLiteral("Search the field manual"));
    // These are hints to input methods only; they do not convert the text, so the query can still
    // hold lower-case letters.
    edit_->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    QPalette palette = edit_->palette();
    // The edit's own background is transparent so that the well painted by this widget shows
    // through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, toColor(manualInk));
    palette.setColor(QPalette::PlaceholderText, toColor(manualFaint));
    palette.setColor(QPalette::Highlight, toColor(ink.accentSoft));
    palette.setColor(QPalette::HighlightedText, toColor(ink.onAccent));
    edit_->setPalette(palette);
    // Focus events go to the edit, not to this widget, yet the frame and glass colours depend on
    // them.
    edit_->installEventFilter(this);
    row->addWidget(edit_, 1);

    clear_ = new SymbolButton(QStringLiteral("xmark"), 11, toColor(manualDim), 30, false, this);
    clear_->setAccessibleName(QStringLiteral("Clear the search"));
    clear_->hide();
    row->addWidget(clear_);

    connect(edit_, &QLineEdit::returnPressed, edit_, &QWidget::clearFocus);
    // Clearing emits textChanged, so the handler below also hides this button.
    connect(clear_, &QAbstractButton::clicked, edit_, &QLineEdit::clear);
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& query) {
        clear_->setVisible(!query.isEmpty()); // spaces count: the raw query, not the needle
        update();
    });
}

bool ManualSearchField::eventFilter(QObject* watched, QEvent* event) {
    // Only schedules a repaint; the event is passed on, so the edit still handles its focus
    // itself.
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return QWidget::eventFilter(watched, event);
}

void ManualSearchField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = searching();
    const QRectF well = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(toColor(focused ? ink_.accent : manualRule), 1));
    painter.setBrush(toColor(manualWell));
    painter.drawRoundedRect(well, kFieldRadius, kFieldRadius);
    // The glass stays lit after the focus leaves as long as there is a needle, while the frame
    // follows the focus alone.
    const bool lit = focused || !GravelManualPagePlan::needle(edit_->text()).isEmpty();
    // The glass spans x = 12 to 25; the layout's left margin of 35 leaves 10 before the text, so
    // the two change together.
    drawSymbol(painter, QStringLiteral("magnifyingglass"), symbolSquare(QRectF(12, 0, 13, height()), 13),
               toColor(lit ? ink_.accent : manualDim), QFont::DemiBold);
}

ManualHeader::ManualHeader(const QString& plate, const GravelManualInk& ink, QWidget* parent)
    : QWidget(parent) {
    setAutoFillBackground(false);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    title_ = new ManualTitleBlock(plate, ink, this);
    search_ = new ManualSearchField(ink, this);
    close_ = new SymbolButton(QStringLiteral("xmark"), 13, toColor(manualDim), 40, true, this);
    close_->setAccessibleName(QStringLiteral("Close the manual"));
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addWidget(search_, 1, Qt::AlignVCenter);
    row->addWidget(close_, 0, Qt::AlignVCenter);
    // Starting values until the first resizeEvent; the extra 1 at the bottom keeps the row clear
    // of the rule.
    row->setContentsMargins(16, 18, 16, 10 + 1);
}

void ManualHeader::resizeEvent(QResizeEvent* event) {
    // The margins narrow only the row; background and rule still span the full width.
    const int side = centredColumnMargin(width());
    layout()->setContentsMargins(side, 18, side, 10 + 1);
    QWidget::resizeEvent(event);
}

void ManualHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), toColor(manualPage));
    painter.fillRect(QRect(0, height() - 1, width(), 1), toColor(manualRule));
}

} // namespace q27
