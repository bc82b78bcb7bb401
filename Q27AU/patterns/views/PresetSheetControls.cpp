/*
 * Measures, lays out and paints the preset sheet's own controls: chips, preset rows, a sideways
 * scroller and the name field. Chips and rows are buttons that are told their state through
 * setLit() and setLoaded() and report clicks; they decide nothing about presets. Sizes and
 * painting draw on the same style helpers, so a change of font or inset reaches both. A row's
 * geometry comes from PresetRow::parts() alone, which serves its painting and the placing of its
 * delete mark.
 */
#include "Q27AU/patterns/views/PresetSheetControls.h"

#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/face/SheetParts.h"
#include "Q27AU/face/Symbols.h"
#include "Q27AU/patterns/PatternPresetsSheetController.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QValidator>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace q27 {

namespace {

// Shared by chips, rows and the name field.
constexpr double boxRadius = 6;

struct ChipStyle {
    // Left free on each side of the text, so it counts twice in a chip's width.
    double inset;
    double height;
    double titleSize;
};

ChipStyle styleOf(PresetChip::Kind kind) {
    // The genre height of 28 is also the fixed height of the sheet's chip row; change both
    // together.
    return kind == PresetChip::Kind::genre ? ChipStyle{10, 28, 10} : ChipStyle{9, 34, 9};
}

// The weight depends on `lit`, so measuring and painting must both pass the current state.
LabelStyle titleStyle(PresetChip::Kind kind, bool lit) {
    return {styleOf(kind).titleSize, lit ? QFont::DemiBold : QFont::Medium, 1.2};
}

// A chooser chip's detail line, and the gap above it.
constexpr LabelStyle detailStyle{6.5, QFont::Medium, 0.8};
constexpr double detailGap = 2;
constexpr double detailOpacity = 0.75;

LabelStyle nameStyle(bool loaded) {
    return {11, loaded ? QFont::DemiBold : QFont::Medium, 1};
}
// For both the genre and the length of a row.
constexpr LabelStyle smallStyle{8, QFont::Medium, 1};
constexpr LabelStyle tempoStyle{9, QFont::DemiBold, 1};

QString lengthText(const PatternPreset& preset) {
    return PatternPresetsSheetController::barsText(preset.bars);
}

// The delete mark: the "xmark" symbol at 8 points, bold, in a square that takes the tap.
class DeleteMark : public QAbstractButton {
public:
    explicit DeleteMark(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(int(PresetRow::markSide), int(PresetRow::markSide));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        // The symbol is all it shows; it is called by its name, as the symbol would be.
        setAccessibleName(QStringLiteral("xmark"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawSymbol(painter, u"xmark", symbolSquare(rect(), 8), Palette::inkDim(), QFont::Bold);
    }
};

// Typed letters come out in capitals, as the keyboard would give them.
class UpperCase : public QValidator {
public:
    using QValidator::QValidator;
    // Rewrites the text in place and refuses nothing: "lead 2" becomes "LEAD 2". Answering
    // Acceptable every time also matters for Return, which a line edit reports only while its text
    // is acceptable.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

// ---- PresetChip

PresetChip::PresetChip(Kind kind, const QString& title, const QString& detail, QWidget* parent)
    : QAbstractButton(parent), kind_(kind), title_(title), detail_(detail) {
    // A default: the chooser replaces it with the controller's own wording.
    setAccessibleName(title);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // Layouts give the chip exactly its sizeHint(), so spare room goes to the stretch beside it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PresetChip::setLit(bool lit) {
    // The sheet sets this on every refresh, so an unchanged state costs no layout or repaint.
    if (lit == lit_) return;
    lit_ = lit;
    updateGeometry(); // semibold and medium may set differently
    update();
}

QSize PresetChip::sizeHint() const {
    const ChipStyle style = styleOf(kind_);
    double content = labelWidth(title_, titleStyle(kind_, lit_));
    // The wider of the two lines decides. A title of 30.2 over a detail of 41.5 gives 41.5 + 2 * 9
    // = 59.5, rounded up to 60 so that the text still fits.
    if (kind_ == Kind::chooser) content = std::max(content, labelWidth(detail_, detailStyle));
    return {int(std::ceil(content + 2 * style.inset)), int(style.height)};
}

void PresetChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintCard(painter, rect(), boxRadius, lit_ ? Palette::accent() : Qt::transparent,
              lit_ ? Palette::accent() : Palette::hairline());
    // Lit chips are filled with the accent colour, so their text changes to the chassis colour to
    // stand out.
    const QColor ink = lit_ ? Palette::chassis() : Palette::inkDim();
    const LabelStyle title = titleStyle(kind_, lit_);
    if (kind_ != Kind::chooser) return drawLabel(painter, rect(), title_, title, ink);
    // Title over detail, the pair centred as one block.
    const double titleHeight = labelHeight(title), detailHeight = labelHeight(detailStyle);
    // With label heights of 11 and 8 in a chip 34 high, the title starts at (34 - 11 - 2 - 8) / 2
    // = 6.5 and the detail at 19.5, which leaves 6.5 below it as well.
    const double top = (height() - titleHeight - detailGap - detailHeight) / 2;
    drawLabel(painter, QRectF(0, top, width(), titleHeight), title_, title, ink);
    drawLabel(painter, QRectF(0, top + titleHeight + detailGap, width(), detailHeight), detail_, detailStyle,
              withOpacity(ink, detailOpacity));
}

// ---- PresetRow

PresetRow::Parts PresetRow::parts(double width, double nameWidth, double genreWidth, double lengthWidth,
                                  bool withMark) {
    // A column as high as the row; a width below zero becomes zero.
    const auto at = [](double left, double w) { return QRectF(left, 0, std::max(0.0, w), rowHeight); };
    Parts parts;
    // Worked out from the right edge inwards: mark, tempo and length take their full widths first,
    // and the name gets what is left.
    double trailing = width - rowInset;
    if (withMark) {
        // Set only with a mark; otherwise it stays empty and the tempo moves out to the edge.
        parts.mark = QRectF(trailing - markSide, (rowHeight - markSide) / 2, markSide, markSide);
        trailing -= markSide + partSpacing;
    }
    parts.tempo = at(trailing - tempoWidth, tempoWidth);
    trailing -= tempoWidth + partSpacing;
    parts.length = at(trailing - lengthWidth, lengthWidth);
    // Name and genre, then the flexible space (spacing on both its sides) before the length.
    const double room = parts.length.left() - 2 * partSpacing - rowInset - genreWidth - partSpacing;
    // The name gives way first. If, say, the inset were 10, the spacing 8, the genre 30 wide and
    // the length began at 200, the room would be 200 - 16 - 10 - 30 - 8 = 136: a name of 150 is
    // held to 136, one of 90 keeps its 90 and the genre follows right behind it.
    parts.name = at(rowInset, std::min(nameWidth, room));
    parts.genre = at(parts.name.right() + partSpacing, genreWidth);
    return parts;
}

// The name is read from `preset_`, not from the parameter, which has been moved from by then. This
// needs `preset_` to be declared before `name_`.
PresetRow::PresetRow(PatternPreset preset, QWidget* parent)
    : QAbstractButton(parent), preset_(std::move(preset)), name_(QString::fromStdString(preset_.name)) {
    setAccessibleName(QStringList{name_, QString::fromStdString(preset_.genre), lengthText(preset_),
                                  PatternPresetsSheetController::bpmText(preset_.bpm)}
                          .join(QStringLiteral(", ")));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Not placed here, as the row has no width yet; resizeEvent() does that.
    if (preset_.mine) mark_ = new DeleteMark(this);
}

void PresetRow::setLoaded(bool loaded) {
    if (loaded == loaded_) return;
    loaded_ = loaded;
    // A repaint is enough although the name's weight changes, because its width is measured anew
    // at each paint.
    update();
}

QSize PresetRow::sizeHint() const {
    // Every part at its natural width, the flexible space at none.
    const double texts = labelWidth(name_, nameStyle(loaded_)) +
                         labelWidth(QString::fromStdString(preset_.genre), smallStyle) +
                         labelWidth(lengthText(preset_), smallStyle);
    const double marked = mark_ ? markSide + partSpacing : 0;
    // The four spacings are name to genre, one on each side of the flexible space, and length to
    // tempo. At this width parts() leaves the name just the room it needs.
    return {int(std::ceil(2 * rowInset + texts + 4 * partSpacing + tempoWidth + marked)), int(rowHeight)};
}

PresetRow::Parts PresetRow::partsHere() const {
    return parts(width(), labelWidth(name_, nameStyle(loaded_)),
                 labelWidth(QString::fromStdString(preset_.genre), smallStyle),
                 labelWidth(lengthText(preset_), smallStyle), mark_ != nullptr);
}

void PresetRow::resizeEvent(QResizeEvent*) {
    // The mark's place follows from the row's width alone, so a change of text weight never moves
    // it. `mark` is set here because partsHere() asks for it whenever `mark_` exists.
    if (mark_) mark_->move(partsHere().mark->topLeft().toPoint());
}

void PresetRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintCard(painter, rect(), boxRadius, Palette::panel(),
              loaded_ ? withOpacity(Palette::accent(), 0.55) : Palette::hairline());
    const Parts at = partsHere();
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    drawLabel(painter, at.name, name_, nameStyle(loaded_), loaded_ ? Palette::accent() : Palette::ink(),
              left);
    drawLabel(painter, at.genre, QString::fromStdString(preset_.genre), smallStyle, Palette::inkDim(), left);
    drawLabel(painter, at.length, lengthText(preset_), smallStyle, Palette::inkDim(), left);
    // Right-aligned in a column of fixed width, so the figures end at the same edge however many
    // digits they have.
    drawLabel(painter, at.tempo, PatternPresetsSheetController::bpmText(preset_.bpm), tempoStyle,
              loaded_ ? Palette::accent() : Palette::inkDim(), Qt::AlignRight | Qt::AlignVCenter);
}

// ---- SidewaysScroller

SidewaysScroller::SidewaysScroller(QWidget* content, bool wheelSideways, QWidget* parent)
    : QScrollArea(parent), wheelSideways_(wheelSideways) {
    setFrameShape(QFrame::NoFrame);
    // Hidden, but still holding the scroll position: wheelEvent() moves the row through the bar's
    // value.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the content grow to the full width, where its closing stretch takes up the spare room.
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    setWidget(content);
    // Taken once, so the content needs its children or a minimum height before it is handed in.
    setFixedHeight(std::max(content->minimumHeight(), content->sizeHint().height()));
}

void SidewaysScroller::bringIntoView(QWidget* child) {
    // Chips just inserted have no position until the layout runs; without this the scroll would
    // aim at their old geometry.
    if (QLayout* row = widget()->layout()) row->activate();
    ensureWidgetVisible(child, 0, 0);
}

void SidewaysScroller::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    // Moves that are already mostly horizontal, and all moves when `wheelSideways_` is off, are
    // left to the base class.
    if (!wheelSideways_ || std::abs(angle.x()) >= std::abs(angle.y())) return QScrollArea::wheelEvent(event);
    // One notch (120) moves 30 points; a touchpad's pixels move as they are.
    const int delta = event->pixelDelta().isNull() ? angle.y() / 4 : event->pixelDelta().y();
    // Turning the wheel down one notch gives -120 / 4 = -30, so the value rises by 30 and later
    // chips come into view. The bar keeps the value within its range.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta);
    event->accept();
}

// ---- NameField

namespace {
constexpr double fieldInset = 12;
constexpr double fieldHeight = 34;
// QLineEdit's own margin before its first letter.
constexpr double editTextMargin = 2;
} // namespace

NameField::NameField(QWidget* parent) : QWidget(parent) {
    setFixedHeight(int(fieldHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(fieldInset), 0, int(fieldInset), 0);

    edit_ = new QLineEdit(this);
    edit_->setFrame(false);
    edit_->setFont(monoFont(12, QFont::DemiBold));
    // Named by its prompt; the prompt itself is drawn here, in its own size and colour.
    edit_->setPlaceholderText(QString::fromLatin1(prompt));
    edit_->setValidator(new UpperCase(edit_));
    edit_->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    QPalette palette = edit_->palette();
    // The edit has no background of its own, so the card and the prompt painted by the parent show
    // through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Palette::ink());
    // Keeps the edit from drawing the prompt a second time over the one painted below.
    palette.setColor(QPalette::PlaceholderText, Qt::transparent);
    palette.setColor(QPalette::Highlight, withOpacity(Palette::accent(), 0.5));
    palette.setColor(QPalette::HighlightedText, Palette::ink());
    edit_->setPalette(palette);
    row->addWidget(edit_);
    // textChanged also covers text set by the program, so the prompt comes and goes then too.
    connect(edit_, &QLineEdit::textChanged, this, qOverload<>(&QWidget::update));
}

void NameField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCard(painter, rect(), boxRadius, Color(u"0A0B0D"), Palette::hairline());
    if (!edit_->text().isEmpty()) return;
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Moved in by the edit's own margin, so the prompt begins where the first typed letter will.
    drawLabel(painter, QRectF(edit_->geometry()).adjusted(editTextMargin, 0, 0, 0),
              QString::fromLatin1(prompt), {11, QFont::Normal}, withOpacity(Palette::inkDim(), 0.6),
              Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace q27
