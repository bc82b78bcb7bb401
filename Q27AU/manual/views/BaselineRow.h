#pragma once
#include "Q27AU/manual/views/StyledTextView.h"

#include <QWidget>

#include <optional>

namespace q27 {

// A row aligned on its first text baseline: a short leading text, a wrapping StyledTextView that
// takes the free width, and an optional capsule tag pushed to the right edge. Entry cards (number,
// title, `where`) and group headings (numeral, title) are built on it.
class BaselineRow : public QWidget {
    Q_OBJECT
public:
    struct Lead {
        QString text;
        QFont font;
        QColor colour;
        double spacing = 0; // between the lead and the title
    };
    struct Tag {
        QString text;
        QFont font;
        QColor colour;
        QColor outline;
    };

    BaselineRow(Lead lead, StyledTextView::Look titleLook, std::optional<Tag> tag, QWidget* parent = nullptr);

    StyledTextView* title() const { return title_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Everything's place at one width.
    struct Geometry {
        QPointF leadBaseline;
        QRectF title;
        QRectF tag;
        QPointF tagBaseline;
        double height = 0;
    };
    Geometry geometry(int width) const;
    QSizeF tagSize() const;

    Lead lead_;
    std::optional<Tag> tag_;
    mutable int lastWidth_ = 320; // hints follow the width last asked for
    StyledTextView* title_;
};

} // namespace q27
