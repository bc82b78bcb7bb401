#pragma once
#include "Q27AU/face/SheetParts.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace q27 {

// The sample editor sheet's small painted parts. What they show is asked for at every paint (or at
// refresh()), so the sheet only has to repaint them when the pad or the editor changes.

// A card of the sheet's column: its content inset 16 on the panel colour, inside a continuous
// rounded rectangle of radius 14 outlined 1 point wide in the hairline colour.
class EditorCard : public QWidget {
    Q_OBJECT

public:
    EditorCard(int spacing, QWidget* parent = nullptr);
    QVBoxLayout* column() const { return column_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* column_;
};

// A section's heading: mono semibold 10 with 2.5 points between letters, in the dim ink, left.
QLabel* sectionTitle(const QString& title);

// A caption in the dim ink that wraps across the card's width.
QWidget* caption(const QString& text, double size);

// A button drawn by its owner. A press dims it, as a plain button does; a click never takes the
// keyboard focus.
class PaintedButton : public QAbstractButton {
    Q_OBJECT

public:
    using Paint = std::function<void(QPainter& painter, const QRectF& rect, const PaintedButton& button)>;

    PaintedButton(const QString& name, Paint paint, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Paint paint_;
};

// A switch: a rounded track with a round thumb, amber while on.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(const QString& name, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace q27
