/*
 * Turns presses and drags into a selection, a zoom and requests to the tape, and works out in
 * advance what the waveform well shows. Points are seconds behind live, so the in point is the
 * larger number and x falls as time grows. A drag goes through timeAt(), which snaps it to the
 * host's bar grid, and the points are then handed to the tape as seek position and play end.
 * Exporting, printing and filing first pass selectionReady(), and their answers come back as the
 * toast. refresh() rebuilds the stored picture before it emits changed(), so listeners read
 * matching values. The tape is held by reference and must outlive the deck.
 */
#include "Q27AU/tape/TapeDeckState.h"

#include "Q27AU/tape/SessionSpool.h"
#include "Q27AU/tape/TapeCore.h"
#include "Q27AU/tape/TapeDeckActions.h"
#include "Q27AU/tape/TapeNames.h"
#include "platform/Dispatch.h"
#include "platform/Text.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace q27 {

namespace {

constexpr double defaultGap = 0.05;
// Larger than defaultGap on purpose of use: points pushed together without a grid stand 0.05 s
// apart, which is too short to export, print or file.
constexpr double minimumSelection = 0.06;
constexpr double noSelection = 0.05; // an in point this near live counts as none

} // namespace

TapeDeckState::TapeDeckState(TapeCore& tape, TapeDeckHost host, std::shared_ptr<UserDefaults> defaults,
                             std::function<QDateTime()> now, QObject* parent)
    : QObject(parent), tape_(tape), host_(std::move(host)), defaults_(std::move(defaults)),
      now_(std::move(now)) {
    // The picture is filled without emitting changed(). The well is still 0 wide here, so it has
    // no bars and every x is 0.
    well_ = picture();
}

bool TapeDeckState::printsToShelf() const {
    return defaults_->boolValue(printsToShelfKey).value_or(false);
}

double TapeDeckState::availableSeconds() const {
    // total() can exceed cap(), so the smaller of the two is what is still held.
    return static_cast<double>(std::min(tape_.cap(), tape_.total())) / tape_.sampleRate();
}

double TapeDeckState::selectionLength() const {
    return std::max(in_ - out_, 0.0);
}

double TapeDeckState::windowSeconds() const {
    // A short history is shown on a scale of at least 10 s: with 4 s held, zoom 1 spans 10 s and
    // zoom 2 spans 5 s.
    return std::max(availableSeconds(), 10.0) / zoom_;
}

std::pair<double, double> TapeDeckState::visibleRange() const {
    const double span = std::max(availableSeconds(), 10.0);
    if (zoom_ <= 1.001) return {0, span};
    const double window = windowSeconds();
    // The zoomed window is centred on the selection and pushed back inside the span at either end.
    // With 40 s held, zoom 4, in 12 and out 4, the window is 10 s around 8, so it runs from 3 to
    // 13.
    const double lo = std::max((in_ + out_) / 2 - window / 2, 0.0);
    if (lo + window > span) return {span - window, span};
    return {lo, lo + window};
}

std::optional<BarGrid> TapeDeckState::validGrid() const {
    if (!host_.barGrid) return std::nullopt;
    const std::optional<BarGrid> grid = host_.barGrid();
    // The negated comparisons also turn NaN away, and the isfinite checks turn infinity away.
    // snap() and selectionBars() divide by barSeconds and rely on this.
    if (!grid || !(grid->barSeconds > 0.2) || !(grid->anchorBehind >= 0) ||
        !std::isfinite(grid->barSeconds) || !std::isfinite(grid->anchorBehind))
        return std::nullopt;
    return grid;
}

double TapeDeckState::gap() const {
    const std::optional<BarGrid> grid = validGrid();
    // The least distance between the points: one whole bar on a grid, so a selection cannot
    // collapse onto a single bar line.
    return grid ? grid->barSeconds : defaultGap;
}

std::optional<std::int64_t> TapeDeckState::selectionBars() const {
    const std::optional<BarGrid> grid = validGrid();
    const double length = selectionLength();
    if (!grid || !(length > minimumSelection)) return std::nullopt;
    const double n = std::round(length / grid->barSeconds);
    // A length counts as bars within 2 ms of a whole number. With 2 s bars, 4.001 s is 2 bars,
    // while 4.01 s is none and is labelled in seconds.
    if (n < 1 || std::abs(length - n * grid->barSeconds) >= 0.002) return std::nullopt;
    return static_cast<std::int64_t>(n);
}

double TapeDeckState::xAt(double t, double width) const {
    const auto [lo, hi] = visibleRange();
    // The result is not clamped: a time outside the visible range gives an x outside the well. The
    // 0.001 floor keeps the division away from zero.
    return (hi - t) / std::max(hi - lo, 0.001) * width;
}

double TapeDeckState::timeAt(double x, double width) const {
    const auto [lo, hi] = visibleRange();
    // An x beyond either edge counts as that edge. A NaN passes through clamp, so the next line
    // reads it as the left edge, the oldest time shown.
    const double f = width > 0 ? std::clamp(x / width, 0.0, 1.0) : 0.0;
    return snap(hi - (hi - lo) * (std::isnan(f) ? 0.0 : f));
}

double TapeDeckState::snap(double t) const {
    const std::optional<BarGrid> grid = validGrid();
    if (!grid) return t;
    const double a = grid->anchorBehind;
    const double b = grid->barSeconds;
    const double m = std::floor((availableSeconds() - a) / b);
    const double k = std::min(std::round((t - a) / b), m);
    return std::max(k, 0.0) * b + a;
}

std::optional<QString> TapeDeckState::behindLabel() const {
    if (!tape_.reviewing()) return std::nullopt;
    // total() and head() are frame counts, so their difference over the sample rate is the head's
    // distance behind live.
    const double behind = static_cast<double>(tape_.total() - tape_.head()) / tape_.sampleRate();
    return QStringLiteral("\u2212") + text::printed("%.1f", behind) + 's';
}

QString TapeDeckState::lengthLabel() const {
    const std::optional<std::int64_t> bars = selectionBars();
    if (!bars) return text::printed("%.1fs", selectionLength());
    return *bars == 1 ? QStringLiteral("1 BAR") : QString::number(*bars) + QStringLiteral(" BARS");
}

bool TapeDeckState::lengthIsBars() const {
    return selectionBars().has_value();
}

std::optional<QString> TapeDeckState::zoomLabel() const {
    // The same threshold as in visibleRange(), so the label appears just when the well shows a
    // part of the span. The number is rounded: zoom 3.75 reads as 4.
    if (zoom_ <= 1.001) return std::nullopt;
    return QStringLiteral("\u00d7") + text::printed("%.0f", zoom_);
}

DeckButton TapeDeckState::closeButton() const {
    return {DeckAction::close, "xmark", "Close the tape", false, DeckTint::none, {}};
}

std::vector<DeckButton> TapeDeckState::transportButtons() const {
    // Play follows the tape's own state, while the reels and loop buttons follow the deck's
    // switches. Each hint names what the next press does.
    const bool playing = tape_.playing();
    return {
        {DeckAction::reels,
         "record.circle",
         reelsOn_ ? "Stop the reels" : "Roll the reels",
         false,
         reelsOn_ ? DeckTint::red : DeckTint::inkFaint,
         {}},
        {DeckAction::live, "forward.end.fill", "Back to live", false, DeckTint::none, {}},
        {DeckAction::play,
         playing ? "pause.fill" : "play.fill",
         playing ? "Pause" : "Play the selection",
         true,
         DeckTint::none,
         {}},
        {DeckAction::loop,
         "repeat",
         loopOn_ ? "Stop looping" : "Loop the selection",
         loopOn_,
         DeckTint::none,
         {}},
        {DeckAction::zoomOut, "minus.magnifyingglass", "Zoom out", false, DeckTint::none, {}},
        {DeckAction::zoomIn, "plus.magnifyingglass", "Zoom in", false, DeckTint::none, {}},
    };
}

std::vector<DeckButton> TapeDeckState::actionButtons() const {
    std::vector<DeckButton> buttons;
    if (host_.sessionURL) {
        const bool recording = tape_.session().isRecording();
        buttons.push_back({DeckAction::session, recording ? "stop.circle.fill" : "largecircle.fill.circle",
                           recording ? "Stop the session" : "Record the whole session", false,
                           recording ? DeckTint::red : DeckTint::inkDim, "SESSION"});
    }
    buttons.push_back({DeckAction::exportTake, "tray.and.arrow.down.fill", "Export the selection", true,
                       DeckTint::none, "TAKES"});
    if (host_.crateName) {
        buttons.push_back({DeckAction::crate, "shippingbox.fill", "The audio alone, into the family crate",
                           false, DeckTint::none, "CRATE"});
        buttons.push_back({DeckAction::shelf, "books.vertical.fill",
                           "The audio alone, onto the family library", false, DeckTint::none, "SHELF"});
    }
    return buttons;
}

void TapeDeckState::setWellSize(double width, double height) {
    // A negative size is taken as 0, which picture() handles by drawing no bars.
    wellWidth_ = std::max(width, 0.0);
    wellHeight_ = std::max(height, 0.0);
    refresh();
}

void TapeDeckState::setIn(double x, double width) {
    // The in point stays at least one gap older than the out point, even when dragged past it. The
    // tape gets both ends again, so playback starts at the in point and stops at the out point.
    in_ = std::max(timeAt(x, width), out_ + gap());
    tape_.seek(in_);
    tape_.setPlayEnd(out_);
    refresh();
}

void TapeDeckState::moveNearerPoint(double x, double width, double inX, double outX) {
    const double t = timeAt(x, width);
    // inX and outX are where the caller drew the points. On a tie the in point moves.
    if (std::abs(x - outX) >= std::abs(x - inX)) {
        in_ = std::max(t, out_ + gap());
        tape_.seek(in_);
    } else {
        // The out point may come no closer to the in point than one gap. Without a grid it stops
        // there: with in at 3.0, a drag to 4.0 leaves out at 2.95. On a grid it keeps its old
        // place, since the limit need not be a bar line.
        const double limit = in_ - gap();
        if (t <= limit)
            out_ = t;
        else if (!validGrid())
            out_ = std::max(limit, 0.0);
    }
    tape_.setPlayEnd(out_);
    refresh();
}

void TapeDeckState::trigger(DeckAction action) {
    // There is no default case, so a compiler that warns about unhandled enumerators will point
    // here when an action is added.
    switch (action) {
    case DeckAction::close:
        return close();
    case DeckAction::reels:
        return toggleReels();
    case DeckAction::live:
        return backToLive();
    case DeckAction::play:
        return playSelection();
    case DeckAction::loop:
        return toggleLoop();
    case DeckAction::zoomOut:
        return zoomOut();
    case DeckAction::zoomIn:
        return zoomIn();
    case DeckAction::session:
        return toggleSession();
    case DeckAction::exportTake:
        return exportSelection();
    case DeckAction::crate:
        return printToCrate();
    case DeckAction::shelf:
        return fileToShelf();
    case DeckAction::shelfPrint:
        return toggleShelfPrint();
    }
}

void TapeDeckState::toggleReels() {
    reelsOn_ = !reelsOn_;
    tape_.capturing = reelsOn_;
    // Rolling again clears the toast. setToast() also refreshes, so no separate refresh() is
    // needed.
    setToast(reelsOn_ ? std::nullopt
                      : std::optional<QString>(QStringLiteral("REELS STOPPED — NOTHING LANDS")));
}

void TapeDeckState::backToLive() {
    tape_.liveRequest = true;
    // Both points at 0 mean no selection. Zoom and the loop switch stay as they are.
    in_ = 0;
    out_ = 0;
    refresh();
}

void TapeDeckState::playSelection() {
    if (tape_.playing()) {
        tape_.playRequest = 0;
        return refresh();
    }
    // Play without a selection plays the last 15 seconds.
    if (in_ <= noSelection) in_ = std::min(availableSeconds(), 15.0);
    // The start and the end are set before play is requested, so the request finds the new range
    // in place. An in point filled in above remains as the selection afterwards.
    tape_.seek(in_);
    tape_.setPlayEnd(out_);
    tape_.playRequest = 1;
    refresh();
}

void TapeDeckState::toggleLoop() {
    loopOn_ = !loopOn_;
    tape_.loopSelection = loopOn_;
    refresh();
}

void TapeDeckState::zoomOut() {
    // Halving stops at 1. After zoomIn() has hit its limit the steps differ on the way back, such
    // as 15, 7.5, 3.75, 1.875, 1.
    zoom_ = std::max(zoom_ * 0.5, 1.0);
    refresh();
}

void TapeDeckState::zoomIn() {
    // The window never gets narrower than 2 seconds.
    zoom_ = std::min(zoom_ * 2, std::max(std::max(availableSeconds(), 10.0) * 0.5, 1.0));
    refresh();
}

void TapeDeckState::close() {
    tape_.liveRequest = true;
    if (host_.dismiss) host_.dismiss();
}

void TapeDeckState::toggleShelfPrint() {
    // The choice is kept in the user defaults and not in a member, so it outlasts this deck. An
    // unset value reads as off.
    defaults_->set(printsToShelfKey, !printsToShelf());
    refresh();
}

void TapeDeckState::toggleSession() {
    if (!host_.sessionURL) return;
    SessionSpool& spool = tape_.session();
    if (spool.isRecording()) {
        // A session that caught no frame leaves no file, so the folder has nothing to show.
        return setToast(spool.stop() ? QStringLiteral("SESSION DOWN — IN THE FOLDER")
                                     : QStringLiteral("SESSION DOWN — NOTHING RECORDED"));
    }
    const std::optional<QString> url = host_.sessionURL();
    // The spool is started only when the host gave a place; a missing place and a failed start
    // give the same line.
    setToast(url && spool.start(*url) ? QStringLiteral("SESSION ROLLING — UP TO AN HOUR")
                                      : QStringLiteral("COULD NOT START THE SESSION"));
}

void TapeDeckState::exportSelection() {
    if (!selectionReady() || !host_.onExport) return;
    const ExportResult result = host_.onExport(in_, out_);
    // The export's own line shows first, and the shelf's answer replaces it when it comes. The
    // guarded pointer drops that answer if the deck is gone by then.
    setToast(result.text);
    // A failed export sends nothing: the newest take would be an older one.
    if (!result.saved || !printsToShelf() || !host_.shelfSend) return;
    host_.shelfSend([self = QPointer<TapeDeckState>(this)](const QString& text) {
        if (self) self->setToast(text);
    });
}

void TapeDeckState::printToCrate() {
    if (!selectionReady() || !host_.crateName) return;
    CrateName crate = host_.crateName();
    if (const std::optional<std::int64_t> bars = selectionBars())
        crate.name += ' ' + QString::number(*bars) + QStringLiteral("BARS");
    // The q27:: is needed: inside the class the plain name means this method. A 4-bar selection
    // named LOOP is passed on as "LOOP 4BARS".
    setToast(q27::printToCrate(tape_, crate.app, crate.name, crate.bpm, in_, out_, now_()));
}

void TapeDeckState::fileToShelf() {
    if (!selectionReady() || !host_.crateName) return;
    const CrateName crate = host_.crateName();
    setToast(QStringLiteral("FILING…"));
    // The audio, sample rate and name are taken here on the main thread. The background job owns
    // them and touches neither the tape nor the deck.
    std::optional<TapeCore::Audio> audio = tape_.audio(in_, out_);
    if (!audio) return setToast(QStringLiteral("NOTHING ON TAPE THERE"));
    const QString name = tapePrintName(crate.app, crate.name, crate.bpm, now_());
    // The answer may come after the deck has gone.
    auto completion = [self = QPointer<TapeDeckState>(this)](const QString& text) {
        if (self) self->setToast(text);
    };
    runInBackground([name, audio = std::move(*audio), rate = tape_.sampleRate(), completion] {
        fileSelectionOnShelf(name, audio.left, audio.right, rate, completion);
    });
}

void TapeDeckState::tick() {
    refresh();
}

void TapeDeckState::disappeared() {
    // These switches live on the tape, which goes on without the deck. If capturing were left
    // false after the reels were stopped, nothing more would be recorded.
    tape_.loopSelection = false;
    tape_.capturing = true;
    tape_.liveRequest = true;
}

bool TapeDeckState::selectionReady() {
    // A refusal sets the toast itself, so callers just return. Having a long enough selection is
    // not sufficient: the tape must also be under review, not at live.
    if (tape_.reviewing() && selectionLength() > minimumSelection) return true;
    setToast(QStringLiteral("DRAG BACK AND SET IN/OUT FIRST"));
    return false;
}

void TapeDeckState::setToast(std::optional<QString> text) {
    toast_ = std::move(text);
    refresh();
}

void TapeDeckState::refresh() {
    // The picture must be replaced before the signal, or a listener would paint the previous one.
    well_ = picture();
    emit changed();
}

WellPicture TapeDeckState::picture() const {
    const double w = wellWidth_;
    const double h = wellHeight_;
    const auto [lo, hi] = visibleRange();
    WellPicture out;
    const double xIn = xAt(in_, w);
    const double xOut = xAt(out_, w);
    if (xOut > xIn) out.band = std::pair(xIn, xOut);

    // Only the held part of the window has peaks and notes: they are drawn at their own times, so a
    // short history lines up with the band and the ruler instead of stretching over the whole well.
    const double heldEnd = std::min(hi, availableSeconds());
    if (heldEnd > lo && w > 0) {
        const double x0 = xAt(heldEnd, w);
        const double spanWidth = xAt(lo, w) - x0;
        // One bar for every 2 units of width, but no fewer than 60 across a full well, and at
        // least one. In a well 300 wide showing 10 s with 4 s held, the held part starts at x 180
        // and is 120 wide, which asks for 60 bars.
        const int count =
            std::max({static_cast<int>(spanWidth / 2), static_cast<int>(60 * spanWidth / w), 1});
        const std::vector<float> peaks = tape_.peaks(count, heldEnd, lo);
        const double step = peaks.empty() ? 0 : spanWidth / static_cast<double>(peaks.size());
        out.bars.reserve(peaks.size());
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            const double x = x0 + static_cast<double>(i) * step;
            const double height = std::max(std::min(static_cast<double>(peaks[i]), 1.0) * (h - 4), 1.0);
            out.bars.push_back(
                {x, std::max(step - 1, 1.0), h / 2 - height / 2, height, xIn <= x && x <= xOut});
        }
        for (const TapeCore::WindowNote& note : tape_.notes(heldEnd, lo))
            if (note.on) out.noteTicks.push_back(xAt(heldEnd - note.sec, w));
    }
    out.live = !tape_.reviewing();
    // While live the head is at 0 s behind. In a zoomed window that does not reach live, headX
    // therefore falls beyond the right edge.
    const double head = out.live ? 0 : static_cast<double>(tape_.total() - tape_.head()) / tape_.sampleRate();
    out.headX = xAt(head, w);
    return out;
}

} // namespace q27
