#pragma once
#include "Q27AU/tape/TapeDeckState.h"
#include "Q27AU/tape/views/TapeTheme.h"

#include <QTimer>
#include <QWidget>

class QVBoxLayout;

namespace q27 {

class DeckControls;
class DeckStatus;
class ShelfPrintToggle;
class TapeIconButton;
class TapeRuler;
class TapeWell;
class TextLine;

// The tape deck: the header (TAPE, the subtitle, how far behind live or ROLLING, close), the waveform
// well, the in/out ruler, the controls, the toast line, the shelf-print toggle when the host sends
// to the library, and the host's own view at the bottom. It paints what its state says and hands it
// every press and drag. While shown it refreshes every 0.1 s; hidden, it leaves the tape live,
// capturing and not looping. Esc closes it as the close button does. Main thread only.
class TapeDeckWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int inset = 14;
    static constexpr int spacing = 10;

    // `extra` becomes the deck's child, under everything else, taking the height left.
    TapeDeckWidget(TapeDeckState& state, TapeTheme theme, QWidget* extra, QWidget* parent = nullptr);
    ~TapeDeckWidget() override;

    TapeDeckState& state() const { return state_; }
    const TapeTheme& theme() const { return theme_; }
    TapeIconButton* closeButton() const { return close_; }
    DeckStatus* status() const { return status_; }
    TapeWell* well() const { return well_; }
    TapeRuler* ruler() const { return ruler_; }
    DeckControls* controls() const { return controls_; }
    TextLine* toastLine() const { return toast_; }
    ShelfPrintToggle* shelfPrintToggle() const { return shelfPrint_; }
    bool isRefreshing() const { return refreshTimer_.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void refresh();

    TapeDeckState& state_;
    TapeTheme theme_;
    QTimer refreshTimer_;
    TextLine* subtitle_ = nullptr;
    DeckStatus* status_ = nullptr;
    TapeIconButton* close_ = nullptr;
    TapeWell* well_ = nullptr;
    QWidget* rulerSlot_ = nullptr;
    TapeRuler* ruler_ = nullptr;
    DeckControls* controls_ = nullptr;
    TextLine* toast_ = nullptr;
    ShelfPrintToggle* shelfPrint_ = nullptr;
};

} // namespace q27
