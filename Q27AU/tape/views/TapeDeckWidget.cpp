/*
 * Stacks the tape deck's parts in one column and keeps them in step with the state. While the deck
 * is shown, a timer ticks the state; the state's changed signal runs refresh(), which updates the
 * parts. Input goes the other way, from the parts, the close button and Esc into the state. Hiding
 * the deck stops the timer and then tells the state.
 */
#include "Q27AU/tape/views/TapeDeckWidget.h"

#include "Q27AU/face/SheetParts.h"
#include "Q27AU/tape/views/DeckControls.h"
#include "Q27AU/tape/views/TapeDeckParts.h"
#include "Q27AU/tape/views/TapeIconButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

namespace q27 {

namespace {

const LabelStyle subtitleStyle{8, QFont::Medium, 1, 0.6};
const LabelStyle toastStyle{10, QFont::DemiBold, 0, 0.7};

} // namespace

TapeDeckWidget::TapeDeckWidget(TapeDeckState& state, TapeTheme theme, QWidget* extra, QWidget* parent)
    : QWidget(parent), state_(state), theme_(theme) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(spacing);
    buildHeader(column);

    // The parts keep a reference to the theme, so they are given the member theme_, not the
    // parameter, which ends with the constructor.
    well_ = new TapeWell(state_, theme_, this);
    column->addWidget(well_);

    // The ruler stands over its slot, reaching past it on both sides for its handles.
    rulerSlot_ = new QWidget(this);
    rulerSlot_->setFixedHeight(TapeRuler::kHeight);
    rulerSlot_->installEventFilter(this);
    column->addWidget(rulerSlot_);
    // Left out of the layout, so eventFilter() alone places it. It must exist before the slot is
    // laid out, as the filter uses ruler_ unchecked.
    ruler_ = new TapeRuler(state_, theme_, this);

    controls_ = new DeckControls(state_, theme_, this);
    column->addWidget(controls_);

    toast_ = new TextLine([this] { return state_.toast().value_or(QString()); }, toastStyle,
                          [this] { return theme_.accentSoft; }, Qt::AlignHCenter, this);
    // Ignored keeps a long toast from widening the deck.
    toast_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(toast_);

    if (state_.showsShelfPrint()) {
        shelfPrint_ = new ShelfPrintToggle(state_, theme_, this);
        column->addWidget(shelfPrint_);
    }
    // Either one takes the spare height, which keeps the rows above together at the top.
    if (extra)
        column->addWidget(extra, 1);
    else
        column->addStretch(1);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { state_.close(); });

    refreshTimer_.setInterval(int(TapeDeckState::refreshSeconds * 1000));
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { state_.tick(); });
    connect(&state_, &TapeDeckState::changed, this, &TapeDeckWidget::refresh);
    refresh();
}

TapeDeckWidget::~TapeDeckWidget() = default;

void TapeDeckWidget::buildHeader(QVBoxLayout* column) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(
        sheetLabel(QStringLiteral("TAPE"), theme_.mono(13, QFont::DemiBold, 2.5), theme_.ink, this));
    subtitle_ = new TextLine([this] { return state_.subtitle(); }, subtitleStyle,
                             [this] { return theme_.inkFaint; }, Qt::AlignLeft, this);
    row->addWidget(subtitle_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    status_ = new DeckStatus(state_, theme_, this);
    row->addWidget(status_, 0, Qt::AlignVCenter);
    const DeckButton close = state_.closeButton();
    close_ = new TapeIconButton(deckButtonLook(close, theme_), close.hint, this);
    connect(close_, &QAbstractButton::clicked, this, [this] { state_.close(); });
    row->addWidget(close_);
    column->addLayout(row);
}

void TapeDeckWidget::refresh() {
    status_->refresh();
    controls_->refresh();
    toast_->refresh();
    toast_->setVisible(state_.toast().has_value());
    well_->update();
    ruler_->update();
    if (shelfPrint_) shelfPrint_->update();
}

void TapeDeckWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    refreshTimer_.start();
    // Ticks at once, so the state need not wait out the first timer interval.
    state_.tick();
}

void TapeDeckWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return; // minimised: still shown as far as the sheet goes
    // Stopped first, so no timer tick reaches the state after it has been told the deck is gone.
    refreshTimer_.stop();
    state_.disappeared();
}

bool TapeDeckWidget::eventFilter(QObject* watched, QEvent* event) {
    // Slot and ruler share a parent, so the slot's geometry serves directly: a slot at x 14, 300
    // wide, puts the ruler at 6, 316 wide, and its track again over 14 to 314.
    if (watched == rulerSlot_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        ruler_->setGeometry(rulerSlot_->geometry().adjusted(-TapeRuler::overhang, 0, TapeRuler::overhang, 0));
    return QWidget::eventFilter(watched, event);
}

} // namespace q27
