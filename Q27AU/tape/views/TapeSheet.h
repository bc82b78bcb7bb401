#pragma once
#include "Q27AU/tape/TapeDeckState.h"
#include "Q27AU/tape/TapeSheetController.h"
#include "Q27AU/tape/views/TapeTheme.h"

#include <QWidget>

#include <functional>

namespace q27 {

class PadBackend;
class Q27Model;
class TakesPanel;
class TapeDeckWidget;

// The tape sheet: the deck over the backend's tape, wired to the sheet's take export, session file,
// crate name and newest-take sending, with the takes panel under it. Each showing reads the takes
// again; hiding it stops the preview.
class TapeSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int openHeight = 420;

    // `dismiss` closes the sheet; `onKitExport` leads from the takes panel to the kit export.
    TapeSheet(Q27Model& model, TapeCore& tape, const TapeSheetController::Setup& setup,
              std::function<void()> dismiss, std::function<void()> onKitExport, QWidget* parent = nullptr);
    ~TapeSheet() override;

    // The deck's colours: the face's palette, its accent softened and faint inks at part opacity.
    static TapeTheme theme();

    TapeSheetController& controller() { return controller_; }
    TapeDeckState& deckState() { return deckState_; }
    TapeDeckWidget* deck() const { return deck_; }
    TakesPanel* takesPanel() const { return panel_; }

    QSize sizeHint() const override { return {540, openHeight}; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const TapeTheme theme_ = theme();
    TapeSheetController controller_;
    TapeDeckState deckState_;
    TakesPanel* panel_ = nullptr;
    TapeDeckWidget* deck_ = nullptr;
};

// The sheet as the device screen's presenter shows it: the program's own take folders and previews,
// the screen's settings store.
TapeSheet* makeTapeSheet(Q27Model& model, PadBackend& audio, std::shared_ptr<UserDefaults> defaults,
                         std::function<void()> dismiss, std::function<void()> onKitExport);

} // namespace q27
