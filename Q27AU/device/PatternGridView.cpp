/*
 * Draws one bar of the pattern as 16 columns by 16 rows of pads beside a strip of labels, and
 * turns mouse input into calls on the screen. A press on the cells goes to gestures_, whose
 * callbacks toggle a step, hold it to set its level or change the bar; a press on a label
 * auditions its pad. Positions are converted from pixels to points and then to scrolled content
 * before a row is looked up. scrolledUp_ counts from the bottom, and paintedColumn_ records what
 * was last drawn, so that playback can repaint single columns.
 */
#include "Q27AU/device/PatternGridView.h"

#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/engine/realtime/PadGrid.h"
#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/Q27Model.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace q27 {

namespace {

constexpr int columns = 16;
constexpr int rows = 16;
constexpr double labelSpacing = 5;
constexpr double boxLeft = 0.14, boxRight = 0.86;
constexpr double emptyTop = 0.18, emptyBottom = 0.82;
constexpr double boxRadius = 2.5;
constexpr double badgeInset = 4, badgePadX = 7, badgePadY = 4, badgeRadius = 5;
constexpr double indicatorWidth = 2.5, indicatorInset = 1.5;

} // namespace

// Printed numbers rise from the bottom up: row 0 takes the pad printed kPadCount, and each row
// below it the next lower number.
int patternGridRowPad(int row) {
    return padIndexOfPrintedNumber(kPadCount - row);
}

// The share of the row's height left free above a hit and again below it, so louder hits are
// taller. Velocity 1 gives 0.16 and a box 0.68 of the row high; velocity 0 gives 0.42 and a box of
// 0.16. From about 1.39 up the inset stays at 0.06.
double hitInset(float velocity) {
    return std::clamp(0.42 - 0.26 * double(velocity), 0.06, 0.42);
}

// The margin of 0.01 keeps a level that is 1 but for rounding from taking the accent colour.
QColor hitFill(bool held, bool playingColumn, float velocity) {
    return held || playingColumn || velocity > 1.01f ? Palette::accent() : withOpacity(Palette::ink(), 0.9);
}

// The gesture callbacks work out step and pad when they fire, so they use the bar shown at that
// moment.
PatternGridView::PatternGridView(Q27DeviceScreen& screen, int visibleRows, double rowHeight, double scale,
                                 QWidget* parent)
    : FaceBlock(screen, scale, parent), visibleRows_(visibleRows), rowHeight_(rowHeight),
      gestures_({
          [this](GridCell cell) { this->screen().gridToggle(stepOf(cell), patternGridRowPad(cell.row)); },
          [this](GridCell cell) {
              // Here `screen` alone would name the constructor's parameter, hence this->screen().
              return this->screen().beginGridHold(stepOf(cell), patternGridRowPad(cell.row));
          },
          [this](float level) { this->screen().setGridHoldLevel(level); },
          [this] { this->screen().endGridHold(); },
          [this](int delta) { this->screen().gridStepBar(delta); },
      }) {
    follow(screen.transportState());
    // Has a handler of its own because a moved step needs at most two columns repainted, unless
    // the shown bar changes.
    connect(&screen.playback(), &ScreenPart::changed, this, &PatternGridView::playbackMoved);
    follow(screen.panel());
    follow(screen.lastPadState());
    // The labels show the pads' names.
    connect(&screen.model(), &Q27Model::padChanged, this, qOverload<>(&QWidget::update));
}

void PatternGridView::setRows(int visibleRows, double rowHeight) {
    // A change of row height alone keeps scrolledUp_; scrollOffset() holds the resulting offset at
    // 0 or above.
    const bool rowsChanged = visibleRows != visibleRows_;
    visibleRows_ = visibleRows;
    rowHeight_ = rowHeight;
    if (rowsChanged) scrolledUp_ = 0; // the bottom row comes back into view
    update();
}

// With bar 2 shown, step 35 is column 3. With bar 1 shown it would be column 19, outside the grid,
// so there is no playing column.
PatternGridView::PlayingColumn PatternGridView::playingColumn() const {
    const Q27DeviceScreen& core = screen();
    const std::int64_t bar = core.shownBar();
    const std::int64_t column = core.currentStep() - bar * PatternStore::stepsPerBar;
    if (!core.isPatternPlaying() || column < 0 || column >= columns) return {bar, std::nullopt};
    return {bar, int(column)};
}

// Compares with what paint() last drew, not with the previous signal: if several steps pass before
// a paint, the column still showing the tint is the one wiped.
void PatternGridView::playbackMoved() {
    const PlayingColumn now = playingColumn();
    if (now == paintedColumn_) return;
    // Another bar changes the hits in all the columns.
    if (now.shownBar != paintedColumn_.shownBar) return update();
    for (const std::optional<int>& column : {paintedColumn_.column, now.column})
        if (column) updateColumn(*column);
}

// Takes the widget's full height, so the scroll offset does not matter here.
void PatternGridView::updateColumn(int column) {
    const double k = scale();
    const double cw = (pointSize().width() - gutter) / columns;
    const QRectF cells((gutter + column * cw) * k, 0, cw * k, height());
    update(cells.toAlignedRect().adjusted(-1, 0, 1, 0)); // antialiased edges reach a pixel over
}

// The content's y at the top of the view. With rows 20 high in a view of 200, the content is 320
// and bottom is 120: scrolledUp_ at 0 shows the last rows, at 40 the offset is 80. Content that
// fits gives 0.
double PatternGridView::scrollOffset() const {
    const double bottom = std::max(0.0, rows * rowHeight_ - pointSize().height());
    return std::max(0.0, bottom - scrolledUp_);
}

std::int64_t PatternGridView::stepOf(GridCell cell) const {
    return screen().shownBar() * PatternStore::stepsPerBar + cell.column;
}

// x still counts from the left of the labels; callers that want a cell take gutter off.
QPointF PatternGridView::toContent(QPointF position) const {
    return toPoints(position) + QPointF(0, scrollOffset());
}

std::optional<int> PatternGridView::labelRowAt(QPointF content) const {
    if (!(rowHeight_ > 0) || content.x() < 0 || content.x() >= gutter) return std::nullopt;
    const double row = std::floor(content.y() / rowHeight_);
    // Checked while still a double, because casting one that does not fit an int is undefined.
    if (!(row >= 0 && row < rows)) return std::nullopt;
    return int(row);
}

void PatternGridView::paint(QPainter& painter, QSizeF size) {
    // Has to be stored at each paint, as playbackMoved() relies on it to know which column carries
    // the tint.
    paintedColumn_ = playingColumn();
    const double offset = scrollOffset();
    if (rowHeight_ > 0) {
        // The rows at least partly in view: with rows 20 high, an offset of 30 and a view of 100,
        // these are rows 1 to 6.
        const int first = std::clamp(int(std::floor(offset / rowHeight_)), 0, rows - 1);
        const int last =
            std::clamp(int(std::ceil((offset + size.height()) / rowHeight_)) - 1, first, rows - 1);
        painter.save();
        painter.setClipRect(QRectF(QPointF(0, 0), size));
        painter.translate(0, -offset);
        paintLabels(painter, size.width(), first, last);
        painter.translate(gutter, 0);
        paintCells(painter, size.width() - gutter, first, last);
        painter.restore();
    }
    // Drawn after restore(), so that the readout and the indicator stay put while the cells
    // scroll.
    paintReadout(painter, size);
    paintScrollIndicator(painter, size);
}

void PatternGridView::paintLabels(QPainter& painter, double width, int first, int last) const {
    const Q27DeviceScreen& core = screen();
    // Stays empty without a last pad, and an empty optional equals no pad number.
    const std::optional<std::int64_t> focus =
        core.lastPad() ? std::optional(core.lastPad()->padIndex()) : std::nullopt;
    constexpr double nameSize = 9;
    const QFont numberFont = monoFont(9, QFont::DemiBold);
    const double smallestName = smallestReadableSize(nameSize, scale());
    const double labelWidth = std::min(gutter, width);
    for (int row = first; row <= last; ++row) {
        const int pad = patternGridRowPad(row);
        const PadSlot& slot = core.pad(pad);
        const QRectF box(0, row * rowHeight_, labelWidth, rowHeight_);
        const QString number = QStringLiteral("%1").arg(printedPadNumber(pad), 2, 10, QLatin1Char('0'));
        painter.setFont(numberFont);
        painter.setPen(focus == pad ? Palette::accent() : Palette::inkDim());
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, number);
        const double nameLeft = QFontMetricsF(numberFont).horizontalAdvance(number) + labelSpacing;
        // A dash stands in for a missing name, so the row still has a label.
        const QString name = slot.sampleName().isEmpty() ? QStringLiteral("—") : slot.sampleName();
        // A long name shrinks as far as the readable size, then is cut short.
        const double room = std::max(0.0, box.width() - nameLeft);
        const QFont nameFont =
            systemFont(fittingSize(name, nameSize, smallestName, room,
                                   [](double at) { return systemFont(at, QFont::Normal); }),
                       QFont::Normal);
        painter.setFont(nameFont);
        painter.setPen(slot.hasSample() ? Palette::inkDim() : withOpacity(Palette::inkDim(), 0.45));
        painter.drawText(box.adjusted(nameLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(nameFont).elidedText(name, Qt::ElideRight, room));
    }
}

void PatternGridView::paintCells(QPainter& painter, double canvasWidth, int first, int last) const {
    // A grid narrower than its labels has no cells.
    if (!(canvasWidth > 0)) return;
    const Q27DeviceScreen& core = screen();
    const std::int64_t bank = core.model().currentBankIndex();
    const std::int64_t firstStep = core.shownBar() * PatternStore::stepsPerBar;
    // Fractional on purpose of the width: 16 columns fill it exactly, with no remainder at the
    // right.
    const double cw = canvasWidth / columns;

    // The level of the first hit of each cell of the shown bar, in list order.
    std::array<std::optional<float>, std::size_t{columns} * rows> hits{};
    // Collects the hits in one pass, so the loops below look each cell up instead of searching the
    // list. An event without a velocity counts as 1.
    for (const PatternEvent& event : core.model().events(bank)) {
        const std::int64_t column = event.step - firstStep;
        if (column < 0 || column >= columns || event.key < 0 || event.key >= kPadCount) continue;
        // Indexed by pad, not by row: key 3 in column 5 is entry 53.
        auto& cell = hits[std::size_t(event.key * columns + column)];
        if (!cell) cell = event.velocity.value_or(1.0f);
    }

    const auto& hold = core.gridHold();
    const QColor emptyStrong = withOpacity(Palette::ink(), 0.1),
                 emptyWeak = withOpacity(Palette::ink(), 0.05);
    for (int column = 0; column < columns; ++column) {
        const std::int64_t step = firstStep + column;
        // The tint goes down before the column's boxes, which would otherwise be covered by it. It
        // spans all the rows, and the clip set in paint() trims it.
        const bool playingColumn = core.isPatternPlaying() && step == core.currentStep();
        const double x = column * cw;
        if (playingColumn)
            painter.fillRect(QRectF(x, 0, cw, rows * rowHeight_), withOpacity(Palette::accent(), 0.14));
        for (int row = first; row <= last; ++row) {
            const int pad = patternGridRowPad(row);
            const double y = row * rowHeight_;
            // Has a width but no height yet; adjusted() below moves top and bottom apart to suit
            // the row. A column 20 wide gets a box from 2.8 to 17.2.
            const QRectF box(x + boxLeft * cw, 0, (boxRight - boxLeft) * cw, 0);
            if (const auto& level = hits[std::size_t(pad) * columns + std::size_t(column)]) {
                const double inset = hitInset(*level);
                // Compares the absolute step, so a hold does not mark the same column of another
                // bar.
                const bool held = hold && hold->step == step && hold->pad == pad;
                painter.fillPath(
                    continuousRoundedRect(
                        box.adjusted(0, y + inset * rowHeight_, 0, y + (1 - inset) * rowHeight_), boxRadius),
                    hitFill(held, playingColumn, *level));
            } else {
                // Columns 0, 4, 8 and 12 are stronger, which marks the quarters of the bar.
                painter.fillPath(continuousRoundedRect(box.adjusted(0, y + emptyTop * rowHeight_, 0,
                                                                    y + emptyBottom * rowHeight_),
                                                       boxRadius),
                                 column % 4 == 0 ? emptyStrong : emptyWeak);
            }
        }
    }
}

void PatternGridView::paintReadout(QPainter& painter, QSizeF size) const {
    // At the top of the visible part of the cells, so a short grid scrolled to its bottom shows it.
    const auto& hold = screen().gridHold();
    if (!hold) return;
    const QFont font = monoFont(9, QFont::DemiBold, 1);
    const QFontMetricsF metrics(font);
    const QSizeF badge(metrics.horizontalAdvance(hold->readout) + 2 * badgePadX,
                       metrics.height() + 2 * badgePadY);
    // Placed from the right edge, so a longer readout grows to the left.
    const QRectF rect(size.width() - badgeInset - badge.width(), badgeInset, badge.width(), badge.height());
    painter.fillPath(continuousRoundedRect(rect, badgeRadius), Palette::accent());
    painter.setFont(font);
    painter.setPen(Palette::chassis());
    painter.drawText(rect, Qt::AlignCenter, hold->readout);
}

// The bar is to the view as the view is to the content. A view of 200 on content of 320 gives a
// length of 125; at the offset of 120 its top is at 75, so it ends exactly at the bottom.
void PatternGridView::paintScrollIndicator(QPainter& painter, QSizeF size) const {
    const double content = rows * rowHeight_;
    if (!(content > size.height()) || !(size.height() > 0)) return;
    const double length = size.height() * size.height() / content;
    const double top = scrollOffset() / content * size.height();
    const QRectF bar(size.width() - indicatorInset - indicatorWidth, top, indicatorWidth, length);
    painter.fillPath(continuousRoundedRect(bar, indicatorWidth / 2), withOpacity(Palette::inkDim(), 0.5));
}

void PatternGridView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    const QPointF content = toContent(event->position());
    // Presses on the labels stay out of gestures_ and are settled on release.
    if (content.x() < gutter) {
        pressedLabel_ = labelRowAt(content);
        return;
    }
    // Set at each press, since the size or the row height may have changed since the last one.
    gestures_.setCanvas(pointSize().width() - gutter, rowHeight_);
    gestures_.press(content - QPointF(gutter, 0), screen().now());
    wakeWhenDue();
}

void PatternGridView::mouseMoveEvent(QMouseEvent* event) {
    // While a label is pressed, gestures_ has seen no press, so it gets no moves either.
    if (!(event->buttons() & Qt::LeftButton) || pressedLabel_) return;
    gestures_.move(toContent(event->position()) - QPointF(gutter, 0), screen().now());
}

void PatternGridView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    const QPointF content = toContent(event->position());
    // Cleared before the audition, so the press is over whatever that call leads to.
    if (const std::optional<int> label = std::exchange(pressedLabel_, std::nullopt)) {
        // Sliding to another row or out of the labels before letting go drops the audition.
        if (labelRowAt(content) == label) screen().auditionRow(patternGridRowPad(*label));
        return;
    }
    gestures_.release(content - QPointF(gutter, 0), screen().now());
}

// Ends either kind of press; a pressed label is forgotten without an audition.
void PatternGridView::cancelPress(double now) {
    pressedLabel_.reset();
    gestures_.cancel(now);
}

void PatternGridView::wheelEvent(QWheelEvent* event) {
    // Accepted even when nothing can scroll, so the wheel does not move a parent instead.
    event->accept();
    if (!(rowHeight_ > 0)) return;
    // Both kinds of input become rows: 120 units of angle are one row, and 30 pixels at scale 1.5
    // with rows 20 high are one row too.
    const double notches = event->pixelDelta().isNull() ? event->angleDelta().y() / 120.0
                                                        : event->pixelDelta().y() / scale() / rowHeight_;
    const double limit = std::max(0.0, rows * rowHeight_ - pointSize().height());
    // A positive delta shows higher rows. The limit is where the offset reaches 0, so no surplus
    // builds up that would have to be scrolled back first.
    const double next = std::clamp(scrolledUp_ + notches * rowHeight_, 0.0, limit);
    if (next != scrolledUp_) {
        scrolledUp_ = next;
        update();
    }
}

// Each time the grid is shown it starts at the bottom rows again, wherever it was scrolled to
// before.
void PatternGridView::showEvent(QShowEvent* event) {
    scrolledUp_ = 0;
    FaceBlock::showEvent(event);
}

} // namespace q27
