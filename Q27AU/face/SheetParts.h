#pragma once
#include "Q27AU/face/FacePainting.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QMessageBox;
class QPainter;
class QAbstractScrollArea;
class QScrollArea;

namespace q27 {

// A sheet's dark scheme and chassis background, also when it is shown outside a dialog.
void useSheetBackground(QWidget& sheet);
// A card: `fill` (transparent for none) inside a 1-point `outline` on a continuous rounded rectangle
// that fits `bounds`.
void paintCard(QPainter& painter, const QRectF& bounds, double radius, const QColor& fill,
               const QColor& outline);
// A one-line text in the given type and colour.
QLabel* sheetLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
// Scrolls `content` vertically, without scroll bars, over the sheet's background, by list lines.
QScrollArea* plainScrollArea(QWidget* content, QWidget* parent);
// How far a list moves for one line of a wheel notch; a notch is three lines (the desktop's
// setting), 60 px, and a touchpad moves it in proportion.
constexpr int listScrollLine = 20;
// Makes a scroll area's wheel and touchpad move it by list lines (a bare QAbstractScrollArea moves
// 1 px a line).
void useListScrollLine(QAbstractScrollArea& scroll);
// Gives a scroll area a slim dark vertical scroll bar, shown while its content is taller than it:
// for lists long enough that a reader wants to see where they are.
void useSlimScrollBar(QAbstractScrollArea& scroll);

// A question over the sheet (window-modal) with a destructive button in red and Cancel, which is the
// default so Enter keeps what is there. `answered` gets true for the destructive button, false for
// Cancel or a close; it is not called for a box closed after `disconnect(sheet)`. The box deletes
// itself once closed.
QMessageBox* askToConfirm(QWidget* sheet, const QString& question, const QString& message,
                          const QString& destructive, std::function<void(bool confirmed)> answered);

// A sheet's small button (CLOSE, SAVE): its title in 11-point mono, 12 points either side, 34 high,
// on a rounded rectangle of radius 6. Lit, it is amber with dark text; unlit, an outline with dim
// text. The lit state is asked for at every paint, so it follows what it depends on.
class ChipButton : public QAbstractButton {
    Q_OBJECT

public:
    ChipButton(const QString& title, std::function<bool()> lit, QWidget* parent = nullptr);

    bool isLit() const { return lit_(); }
    QSize sizeHint() const override;

    static constexpr int height = 34;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<bool()> lit_;
};

// A button that is only its title ("Done").
class TextButton : public QAbstractButton {
    Q_OBJECT

public:
    TextButton(const QString& title, const QFont& font, const QColor& color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// One line of the face's type that follows what it shows: the text and its colour are read again at
// refresh(). It shrinks as far as its style allows, then is cut short with "…".
class TextLine : public QWidget {
    Q_OBJECT

public:
    using Text = std::function<QString()>;
    using Colour = std::function<QColor()>;

    TextLine(Text text, const LabelStyle& style, Colour colour, Qt::Alignment alignment = Qt::AlignLeft,
             QWidget* parent = nullptr);

    const QString& text() const { return shown_; }
    // Reads the text again, and repaints.
    void refresh();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Text read_;
    LabelStyle style_;
    Colour colour_;
    Qt::Alignment alignment_;
    QString shown_;
};

// Text that wraps at word boundaries across the widget's width, with extra space between lines.
class WrappedText : public QWidget {
    Q_OBJECT

public:
    WrappedText(const QString& text, const QFont& font, const QColor& color, double lineSpacing,
                QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_;
    double lineSpacing_;
};

} // namespace q27
