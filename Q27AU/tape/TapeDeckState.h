#pragma once
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace q27 {

class TapeCore;

// What names a crate print or a shelf filing.
struct CrateName {
    QString app;
    QString name;
    std::optional<std::int64_t> bpm;
};

// Bars to snap the points to: the bar line nearest live stands `anchorBehind` seconds behind it.
struct BarGrid {
    double anchorBehind = 0;
    double barSeconds = 0;
};

// The host's answer to an export: the line to show, and whether a take was saved.
struct ExportResult {
    QString text;
    bool saved = false;
};

// What the deck's host gives it. A routine left empty hides what it serves: no session button
// without sessionURL, no crate and shelf buttons without crateName, no shelf-print toggle without
// shelfSend. sessionURL answers nothing when no file place can be had; shelfSend answers on the
// main thread.
struct TapeDeckHost {
    QString subtitle;
    std::function<ExportResult(double inBehind, double outBehind)> onExport;
    std::function<std::optional<QString>()> sessionURL;
    std::function<CrateName()> crateName;
    std::function<void(std::function<void(const QString&)>)> shelfSend;
    std::function<std::optional<BarGrid>()> barGrid;
    std::function<void()> dismiss;
};

// Everything a button of the deck shows; the widget paints it and forwards a press as its action.
enum class DeckAction {
    close,
    reels,
    live,
    play,
    loop,
    zoomOut,
    zoomIn,
    session,
    exportTake,
    crate,
    shelf,
    shelfPrint
};
enum class DeckTint { none, red, inkFaint, inkDim };
struct DeckButton {
    DeckAction action;
    QString symbol;
    QString hint; // also the accessible name
    bool active = false;
    DeckTint tint = DeckTint::none;
    QString caption;

    bool operator==(const DeckButton&) const = default;
};

// What the waveform well shows at one refresh, in the well's own coordinates.
struct WellPicture {
    struct Bar {
        double x;
        double width;
        double top;
        double height;
        bool selected; // inside the selection: drawn brighter
    };
    std::optional<std::pair<double, double>> band; // the selection, from x to x
    std::vector<Bar> bars;
    std::vector<double> noteTicks; // x of each note-on, a 2 × 4 tick 6 above the bottom
    double headX = 0;
    bool live = true; // the head line is red at live, accent while reviewing
};

// The tape deck without pixels: the selection (in and out points in seconds behind live), zoom,
// loop and reels switches, the toast line, every derived value and mapping, the gestures, the
// transport and the selection actions with their texts. The widget calls tick() every 0.1 s while it
// is shown, paints what the getters say and forwards input. Main thread only.
class TapeDeckState : public QObject {
    Q_OBJECT

public:
    static constexpr double refreshSeconds = 0.1;
    static constexpr const char* printsToShelfKey = "gravel.tape.printsFileToShelf";

    TapeDeckState(TapeCore& tape, TapeDeckHost host,
                  std::shared_ptr<UserDefaults> defaults = UserDefaults::standard(),
                  std::function<QDateTime()> now = &QDateTime::currentDateTime, QObject* parent = nullptr);

    double inBehind() const { return in_; }
    double outBehind() const { return out_; }
    double zoom() const { return zoom_; }
    const std::optional<QString>& toast() const { return toast_; }
    bool printsToShelf() const;
    const QString& subtitle() const { return host_.subtitle; }

    double availableSeconds() const;
    double selectionLength() const;
    double windowSeconds() const;
    // The newer and older ends of what the well shows, in seconds behind live.
    std::pair<double, double> visibleRange() const;
    std::optional<BarGrid> validGrid() const;
    double gap() const;
    std::optional<std::int64_t> selectionBars() const;
    // Where a time lies across a well or ruler `width` wide (live on the right), and back: the time
    // under x, snapped.
    double xAt(double t, double width) const;
    double timeAt(double x, double width) const;
    double snap(double t) const;

    // The header's time behind live ("−2.5s") while reviewing; nothing while live ("ROLLING").
    std::optional<QString> behindLabel() const;
    // "3.2s", "1 BAR" or "4 BARS"; lengthIsBars() tells which colour.
    QString lengthLabel() const;
    bool lengthIsBars() const;
    // "×2" while zoomed in; nothing at zoom 1.
    std::optional<QString> zoomLabel() const;

    DeckButton closeButton() const;
    std::vector<DeckButton> transportButtons() const;
    std::vector<DeckButton> actionButtons() const;
    bool showsShelfPrint() const { return static_cast<bool>(host_.shelfSend); }

    // The well's size, then what it shows as of the last refresh.
    void setWellSize(double width, double height);
    const WellPicture& well() const { return well_; }

    // Gestures: a drag on the well sets the in point; one on the ruler moves the nearer point.
    void setIn(double x, double width);
    void moveNearerPoint(double x, double width, double inX, double outX);

    void trigger(DeckAction action);
    void toggleReels();
    void backToLive();
    void playSelection();
    void toggleLoop();
    void zoomOut();
    void zoomIn();
    void close();
    void toggleShelfPrint();
    void toggleSession();
    void exportSelection();
    void printToCrate();
    void fileToShelf();

    // The 0.1 s refresh: reads the tape again and announces changed().
    void tick();
    // The deck leaves the screen: the tape goes back to live, capturing and not looping.
    void disappeared();

signals:
    void changed();

private:
    bool selectionReady();
    void setToast(std::optional<QString> text);
    void refresh();
    WellPicture picture() const;

    TapeCore& tape_;
    TapeDeckHost host_;
    std::shared_ptr<UserDefaults> defaults_;
    std::function<QDateTime()> now_;
    double in_ = 0;
    double out_ = 0;
    double zoom_ = 1;
    bool loopOn_ = false;
    bool reelsOn_ = true;
    std::optional<QString> toast_;
    double wellWidth_ = 0;
    double wellHeight_ = 0;
    WellPicture well_;
};

} // namespace q27
