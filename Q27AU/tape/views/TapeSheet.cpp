/*
 * Joins the deck, the takes panel and the controller behind them into one sheet. The constructor
 * gets the deck state's host from the controller, then makes the panel and hands it to the deck,
 * which fills the layout. Show and hide events tell the controller when the sheet comes and goes.
 */
#include "Q27AU/tape/views/TapeSheet.h"

#include "Q27AU/face/Palette.h"
#include "Q27AU/face/SheetParts.h"
#include "Q27AU/model/PadBackend.h"
#include "Q27AU/tape/views/TakesPanel.h"
#include "Q27AU/tape/views/TapeDeckWidget.h"

#include <QHideEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace q27 {

// Members initialise in the header's order: controller_ must stay declared before deckState_,
// whose host comes from it.
TapeSheet::TapeSheet(Q27Model& model, TapeCore& tape, const TapeSheetController::Setup& setup,
                     std::function<void()> dismiss, std::function<void()> onKitExport, QWidget* parent)
    : QWidget(parent), controller_(model, tape, setup),
      deckState_(tape, controller_.deckHost(std::move(dismiss)), setup.defaults, setup.now) {
    setWindowTitle(QStringLiteral("TAPE"));
    useSheetBackground(*this);
    panel_ = new TakesPanel(controller_, theme_, std::move(onKitExport));
    deck_ = new TapeDeckWidget(deckState_, theme_, panel_, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(deck_);
}

// The deck and the panel go before the state and the controller they show: a deck that goes hides,
// and leaves the tape live as it does.
TapeSheet::~TapeSheet() {
    // Left to QWidget's destructor, this child would go only after the members were destroyed.
    // Deleting it here also takes it off the child list, so it is not deleted twice.
    delete deck_;
}

TapeTheme TapeSheet::theme() {
    return {.accent = Palette::accent(),
            .accentSoft = withOpacity(Palette::accent(), 0.85),
            .red = Color(u"FF453A"),
            .ink = Palette::ink(),
            .inkDim = Palette::inkDim(),
            .inkFaint = withOpacity(Palette::inkDim(), 0.55),
            .panel = Palette::panel(),
            .well = Color(u"0A0B0D"),
            .hairline = Palette::hairline(),
            .chassis = Palette::chassis()};
}

void TapeSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a window is minimised or restored,
    // and do not count as appearing.
    if (!event->spontaneous()) controller_.appeared();
}

void TapeSheet::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) controller_.disappeared();
}

TapeSheet* makeTapeSheet(Q27Model& model, PadBackend& audio, std::shared_ptr<UserDefaults> defaults,
                         std::function<void()> dismiss, std::function<void()> onKitExport) {
    TapeSheetController::Setup setup = TapeSheetController::Setup::standard();
    setup.defaults = std::move(defaults);
    // Made without a parent, so the caller must delete the sheet or give it one.
    return new TapeSheet(model, audio.tape(), setup, std::move(dismiss), std::move(onKitExport));
}

} // namespace q27
