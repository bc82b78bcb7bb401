#pragma once
#include "Q27AU/face/Symbols.h"
#include "Q27AU/manual/ManualColors.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

namespace q27 {

// A button that shows one symbol, optionally in a rounded outline; its whole square takes clicks.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(QString symbol, double symbolSize, QColor colour, int side, bool outlined,
                 QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double symbolSize_;
    QColor colour_;
    bool outlined_;
};

// The plate (its hyphen in the accent) over the words FIELD MANUAL.
class ManualTitleBlock : public QWidget {
    Q_OBJECT
public:
    ManualTitleBlock(const QString& plate, const GravelManualInk& ink, QWidget* parent = nullptr);
    void setCompact(bool compact);
    bool compact() const { return compact_; }
    QFont fieldManualFont() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString plate_;
    GravelManualInk ink_;
    bool compact_ = false;
};

// The search field: a well with the magnifying glass, the text and a clear button while the query
// is not empty. Return only drops the focus.
class ManualSearchField : public QWidget {
    Q_OBJECT
public:
    ManualSearchField(const GravelManualInk& ink, QWidget* parent = nullptr);
    QLineEdit* edit() const { return edit_; }
    QAbstractButton* clearButton() const { return clear_; }
    bool searching() const { return edit_->hasFocus(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    GravelManualInk ink_;
    QLineEdit* edit_;
    QAbstractButton* clear_;
};

// The fixed header over the list: title block, search field and close button on the page colour,
// limited to 720 points and centred, with a rule across the full width under it.
class ManualHeader : public QWidget {
    Q_OBJECT
public:
    ManualHeader(const QString& plate, const GravelManualInk& ink, QWidget* parent = nullptr);
    ManualTitleBlock* titleBlock() const { return title_; }
    ManualSearchField* searchField() const { return search_; }
    QAbstractButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ManualTitleBlock* title_;
    ManualSearchField* search_;
    QAbstractButton* close_;
};

// Side margins that keep a column of at most 720 points, inset 16, centred in `width`.
int centredColumnMargin(int width);

} // namespace q27
