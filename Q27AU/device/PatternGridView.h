#pragma once
#include "Q27AU/device/FaceBlock.h"
#include "Q27AU/device/GridGestures.h"

#include <QColor>

#include <optional>

namespace q27 {

// The pad of each grid row, top to bottom: the pads printed 16 down to 01.
int patternGridRowPad(int row);
// How far a hit's box stays from the top and bottom of its row, as a fraction of the row height:
// the louder the hit, the taller its box.
double hitInset(float velocity);
// A hit is drawn in the accent when held, in the playing column or louder than full level.
QColor hitFill(bool held, bool playingColumn, float velocity);

// The step editor of the pattern panel: one bar of the lit slot as sixteen pad rows by sixteen
// steps, beside a column of row labels `gutter` wide. The rows its height holds (`visibleRows` of
// `rowHeight` points, or fewer where the layout has less room) show at a time; the rest scroll with
// the wheel beside a scroll indicator, and the grid opens scrolled to the bottom row.
// A tap on a cell switches its hit, a hold sets its level by dragging up or down, a sideways swipe
// shows another bar; a tap on a label auditions its pad. Everything it changes goes through the
// screen core.
class PatternGridView : public FaceBlock {
    Q_OBJECT

public:
    static constexpr double gutter = 78;

    PatternGridView(Q27DeviceScreen& screen, int visibleRows, double rowHeight, double scale,
                    QWidget* parent = nullptr);

    void setRows(int visibleRows, double rowHeight);
    int visibleRows() const { return visibleRows_; }
    double rowHeight() const { return rowHeight_; }
    // The content's top that shows at the grid's top, in points.
    double scrollOffset() const;

protected:
    void paint(QPainter& painter, QSizeF size) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    std::optional<double> pressDue() const override { return gestures_.holdDue(); }
    void advancePress(double now) override { gestures_.advance(now); }
    void cancelPress(double now) override;

private:
    // The lit column as the grid draws it: the bar shown and the playing step's column within it,
    // none when playback is elsewhere or stopped.
    struct PlayingColumn {
        std::int64_t shownBar = 0;
        std::optional<int> column;
        bool operator==(const PlayingColumn&) const = default;
    };
    PlayingColumn playingColumn() const;
    // A step repaints only the columns it lights and unlights while the bar stays.
    void playbackMoved();
    void updateColumn(int column);

    // A widget position in the content's points (row 0 of the pad rows at y 0).
    QPointF toContent(QPointF position) const;
    std::optional<int> labelRowAt(QPointF content) const;
    std::int64_t stepOf(GridCell cell) const;
    // Rows first…last (inclusive) are the ones in view.
    void paintLabels(QPainter& painter, double width, int first, int last) const;
    void paintCells(QPainter& painter, double canvasWidth, int first, int last) const;
    void paintReadout(QPainter& painter, QSizeF size) const;
    void paintScrollIndicator(QPainter& painter, QSizeF size) const;

    int visibleRows_;
    double rowHeight_;
    double scrolledUp_ = 0; // points above the bottom-most position
    std::optional<int> pressedLabel_;
    GridGestures gestures_;
    PlayingColumn paintedColumn_;
};

} // namespace q27
