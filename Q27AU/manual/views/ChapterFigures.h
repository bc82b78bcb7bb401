#pragma once
#include <QString>
#include <QWidget>

#include <functional>

namespace q27 {

// One chapter figure: a fixed drawing of a part of the face, as wide as its card and as tall as that
// width needs. Nothing in it reads the instrument's state.
class ChapterFigure : public QWidget {
    Q_OBJECT
public:
    // Draws at a width and answers the height it took; measures only when the painter is null.
    using Drawing = std::function<double(QPainter* painter, double width)>;

    ChapterFigure(QString id, Drawing drawing, QWidget* parent = nullptr);
    const QString& id() const { return id_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString id_;
    Drawing drawing_;
    mutable int lastWidth_ = 320; // hints follow the width last asked for
};

// The figure of an entry id, compared exactly; null for any id without one.
ChapterFigure* makeChapterFigure(const QString& id, QWidget* parent = nullptr);

} // namespace q27
