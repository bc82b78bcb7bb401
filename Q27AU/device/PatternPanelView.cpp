/*
 * Paints the panel's frame and stacks four child blocks in it, either as the plan says or part of
 * the way between two plans. A new plan, a step of the easing and a resize all end in placeBlocks,
 * which works out the whole arrangement again from the plan, the easing, the scale and the
 * widget's size, so no placement depends on the one before.
 */
#include "Q27AU/device/PatternPanelView.h"

#include "Q27AU/device/PatternGridView.h"
#include "Q27AU/device/PatternPanelHeader.h"
#include "Q27AU/device/PatternSlotRow.h"
#include "Q27AU/device/PatternSlotStrip.h"
#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"

#include <QPainter>

namespace q27 {

namespace {

constexpr double frameRadius = 14;

// Rounds outwards to whole pixels so that no block loses a fraction at its edge: at k = 1.5, a
// span from 5 to 10 points is 7.5 to 15 pixels and becomes 7 to 15.
QRect scaled(const QRectF& points, double k) {
    return QRectF(points.topLeft() * k, points.size() * k).toAlignedRect();
}

} // namespace

PatternPanelView::PatternPanelView(Q27DeviceScreen& screen, const layout::PatternPanelPlan& plan,
                                   double scale, QWidget* parent)
    : QWidget(parent), plan_(plan), scale_(scale),
      header_(new PatternPanelHeader(screen, plan.lockExpansion, plan.expanded, scale, this)),
      slotRow_(new PatternSlotRow(screen, plan.expanded, scale, this)),
      strip_(new PatternSlotStrip(screen, plan.expanded, scale, this)),
      grid_(new PatternGridView(screen, plan.gridRows, plan.rowHeight, scale, this)) {
    placeBlocks();
}

void PatternPanelView::setPlan(const layout::PatternPanelPlan& plan, double scale) {
    plan_ = plan;
    // An easing still under way would blend its old starting plan into the new one, so it is
    // dropped before the blocks are placed.
    easing_.reset();
    scale_ = scale;
    header_->setFlags(plan.lockExpansion, plan.expanded);
    for (FaceBlock* block : std::initializer_list<FaceBlock*>{header_, slotRow_, strip_, grid_})
        block->setScale(scale);
    placeBlocks();
    update();
}

void PatternPanelView::showBetween(const layout::PatternPanelPlan& from, double progress) {
    if (progress < 1)
        easing_ = Easing{from, progress};
    else
        easing_.reset();
    placeBlocks();
}

void PatternPanelView::placeBlocks() {
    layout::PatternPanelPlan plan = plan_;
    // The widget's real size replaces the plan's frame, at origin 0 because child geometry is
    // relative to this widget: 600 pixels at scale 2 are laid out as 300 points.
    plan.frame = QRectF(0, 0, width() / scale_, height() / scale_);
    layout::PatternPanelBlocks blocks = layout::patternPanelBlocks(plan);
    double expansion = plan.expanded ? 1 : 0;
    double rowHeight = plan.rowHeight;
    if (easing_) {
        // Each plan in a frame of its own height; the frame between them is the owner's to ease.
        layout::PatternPanelPlan from = easing_->from;
        from.frame = QRectF(0, 0, plan.frame.width(), from.frame.height());
        // During a move the widget's height lies somewhere between the two plans, so the target
        // gets its own planned height back. Both plans share the current width.
        plan.frame.setHeight(plan_.frame.height());
        const double progress = easing_->progress;
        blocks = layout::patternPanelBlocksBetween(from, plan, progress);
        expansion = layout::between(from.expanded ? 1 : 0, expansion, progress);
        rowHeight = layout::between(from.rowHeight, rowHeight, progress);
    }
    slotRow_->setExpansion(expansion);
    strip_->setExpansion(expansion);
    // The row count comes straight from the target plan, and only the row height is eased.
    grid_->setRows(plan_.gridRows, rowHeight);
    header_->setGeometry(scaled(blocks.header, scale_));
    slotRow_->setGeometry(scaled(blocks.slotRow, scale_));
    // A block that the arrangement leaves out is hidden and keeps its last geometry until it is
    // placed again.
    strip_->setVisible(blocks.strip.has_value());
    grid_->setVisible(blocks.grid.has_value());
    if (blocks.strip) strip_->setGeometry(scaled(*blocks.strip, scale_));
    if (blocks.grid) grid_->setGeometry(scaled(*blocks.grid, scale_));
}

void PatternPanelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale_, scale_);
    // The frame follows the widget's size and not the plan's, so the border stays with the edge
    // while the panel's height is eased.
    const QRectF frame(0, 0, width() / scale_, height() / scale_);
    const QPainterPath shape = continuousRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), frameRadius);
    painter.fillPath(shape, withOpacity(Palette::panel(), 0.55));
    painter.strokePath(shape, QPen(Palette::hairline(), 1));
}

void PatternPanelView::resizeEvent(QResizeEvent*) {
    placeBlocks();
}

} // namespace q27
