#pragma once
#include "Q27AU/manual/StyledText.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QFont>
#include <QTextDocument>
#include <QWidget>

namespace q27 {

// Shows StyledText: wraps to its width (height for width), underlines and tints live links, paints
// search hits over the laid-out text, and reports a click on a link with the link's raw target.
class StyledTextView : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QFont font;
        QColor colour;
        QColor linkColour;
        double lineSpacing = 0; // extra points between lines
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    explicit StyledTextView(Look look, QWidget* parent = nullptr);

    // A change of hits alone repaints without laying the text out again.
    void setStyledText(const StyledText& text);
    const StyledText& styledText() const { return text_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Distance from the widget's top to the first line's baseline, at a given width.
    double firstBaseline(int width) const;
    // The target of the live link under a point, or an empty text.
    QString linkAt(const QPoint& point) const;
    // Where a link's first character lies, in widget coordinates; empty when there is no such link.
    QRectF linkRect(const QString& target) const;

signals:
    void linkActivated(const QString& target);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildDocument();
    void layOut(int width) const;
    QPointF textOrigin() const;

    static constexpr int kFirstWidth = 320; // for a hint asked before any layout

    Look look_;
    StyledText text_;
    mutable QTextDocument document_;
    mutable int laidOutWidth_ = -1;
    QString pressedLink_;
};

} // namespace q27
