#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace q27 {

// How a tape icon button looks: a square cell holding a named symbol, on a fill inside a 1-point
// border, and an optional caption under the cell.
struct TapeIconLook {
    QString symbol;
    double cell = 34;
    double symbolSize = 12;
    double radius = 6;
    QColor icon;
    QColor fill = Qt::transparent;
    QColor border;
    QString caption;
    QColor captionColor;

    bool operator==(const TapeIconLook&) const = default;
};

// The deck's and the takes panel's one button: painted from its look, its hint read out as its name
// and shown as its tooltip. A press dims it, as a plain button does; disabled, it is drawn at 0.35.
// A click never takes the keyboard focus.
class TapeIconButton : public QAbstractButton {
    Q_OBJECT

public:
    TapeIconButton(const TapeIconLook& look, const QString& hint, QWidget* parent = nullptr);

    const TapeIconLook& look() const { return look_; }
    const QString& hint() const { return hint_; }
    void setLook(const TapeIconLook& look, const QString& hint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TapeIconLook look_;
    QString hint_;
};

} // namespace q27
