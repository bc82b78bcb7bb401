#pragma once
#include "Q27AU/tape/views/TapeIconButton.h"
#include "Q27AU/tape/views/TapeTheme.h"

#include <QAbstractButton>
#include <QWidget>

namespace q27 {

class TapeDeckState;
struct DeckButton;

// The painted parts of the tape deck. Each reads what it shows from the deck's state as it paints and
// forwards its input to it; the deck repaints them when the state announces a change.

// A deck button's look: the tint when it has one, else dark on amber while active and dim otherwise;
// its caption under the cell.
TapeIconLook deckButtonLook(const DeckButton& button, const TapeTheme& theme);

// The header's right side: how far the head stands behind live ("−2.5s") while reviewing, else a
// red glowing dot and ROLLING.
class DeckStatus : public QWidget {
    Q_OBJECT

public:
    DeckStatus(const TapeDeckState& state, const TapeTheme& theme, QWidget* parent = nullptr);
    // What it reads now: the time behind live, or ROLLING.
    QString text() const;
    // Takes a new width when the text changes.
    void refresh();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TapeDeckState& state_;
    const TapeTheme& theme_;
    QString shown_;
};

// The waveform well: the selection band, the peaks, the note ticks and the play head, on the well
// colour inside a rounded hairline border. A press or drag sets the in point under the pointer.
class TapeWell : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 84;

    TapeWell(TapeDeckState& state, const TapeTheme& theme, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TapeDeckState& state_;
    const TapeTheme& theme_;
};

// The in/out ruler: the track, the selection's span and the IN and OUT handles. The handles stand
// centred on their points, so at either end they reach `overhang` points past the track: the ruler
// is that much wider than the track on each side. A press or drag moves the nearer point.
class TapeRuler : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 26;
    static constexpr int overhang = 8;

    TapeRuler(TapeDeckState& state, const TapeTheme& theme, QWidget* parent = nullptr);
    double trackWidth() const;
    // Where a point stands, in the ruler's own coordinates.
    double xOf(double behind) const;

    // Where the IN and OUT labels start, `inWidth` and `outWidth` wide under handles at xIn ≤ xOut in
    // a ruler `width` wide: each centred under its handle while they stay apart; closer handles put
    // IN left and OUT right of the point between them. Both stay inside the ruler.
    struct LabelLefts {
        double in, out;
    };
    static LabelLefts labelLefts(double xIn, double inWidth, double xOut, double outWidth, double width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void moveNearerPoint(double x);
    void paintHandle(QPainter& painter, double x, const QString& label, double labelLeft);

    TapeDeckState& state_;
    const TapeTheme& theme_;
};

// "PRINTS FILE TO THE SHELF" with its dot, lit while an export also sends the newest take to the
// library; the whole row flips it.
class ShelfPrintToggle : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr const char* title = "PRINTS FILE TO THE SHELF";

    ShelfPrintToggle(TapeDeckState& state, const TapeTheme& theme, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TapeDeckState& state_;
    const TapeTheme& theme_;
};

} // namespace q27
