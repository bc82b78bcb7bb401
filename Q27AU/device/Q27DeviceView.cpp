/*
 * Builds the device screen's blocks around one shared screen core and gives each its place for the
 * current size and flags. A resize goes straight to relayout(), while a change in the settings or
 * the panel first passes relayoutIfFlagsChanged(), which decides whether the blocks jump or ease.
 * relayout() picks a layout, sets the shared placement and hands the plan to placeScreen() or
 * placePartFace(), which show, scale or hide the blocks. The placement must therefore be set
 * before any place function runs. The first show connects the core to the audio side.
 */
#include "Q27AU/device/Q27DeviceView.h"

#include "Q27AU/device/DeviceHeaderView.h"
#include "Q27AU/device/DeviceSheets.h"
#include "Q27AU/device/FxKnobRow.h"
#include "Q27AU/device/KitStripView.h"
#include "Q27AU/device/LayoutTransition.h"
#include "Q27AU/device/PadGridView.h"
#include "Q27AU/device/PatternPanelView.h"
#include "Q27AU/device/SheetPresenter.h"
#include "Q27AU/device/TransportRowView.h"
#include "Q27AU/device/TransportStripView.h"
#include "Q27AU/face/Palette.h"

#include "platform/Animation.h"

#include <QPainter>
#include <QRadialGradient>

#include <utility>

namespace q27 {

Q27DeviceView::Q27DeviceView(Q27Model& model, PadBackend& audio, bool isPlugin,
                             std::shared_ptr<UserDefaults> defaults, DeviceScreenServices services,
                             QWidget* parent)
    : QWidget(parent), screen_(model, audio, isPlugin, std::move(defaults), std::move(services)) {
    // paintEvent() fills the whole rect itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    sheets_ = new SheetPresenter(this);
    bindDeviceSheets(*sheets_, screen_);
    // The scale of 1 here and the panel's plan below are only starting values; relayout() replaces
    // them for the blocks it shows.
    header_ = new DeviceHeaderView(screen_, 1, this);
    kitStrip_ = new KitStripView(screen_, 1, this);
    fxRow_ = new FxKnobRow(screen_, 1, this);
    transportRow_ = new TransportRowView(screen_, 1, this);
    transportStrip_ = new TransportStripView(screen_, 1, this);
    patternPanel_ = new PatternPanelView(screen_, layout::patternPanel(false, false, 4), 1, this);
    padGrid_ = new PadGridView(screen_, this);
    transition_ = new LayoutTransition(*this);
    // The part face and its FX row live in the settings, the expansion in the panel. Both parts
    // also announce fields that don't touch the layout, which the slot filters out.
    connect(&screen_.settings(), &ScreenPart::changed, this, &Q27DeviceView::relayoutIfFlagsChanged);
    connect(&screen_.panel(), &ScreenPart::changed, this, &Q27DeviceView::relayoutIfFlagsChanged);
}

Q27DeviceView::~Q27DeviceView() {
    // The blocks hold a reference to screen_, a member that is destroyed before QWidget's own
    // destructor would delete the children. Deleting them here keeps that reference valid for as
    // long as they live.
    delete sheets_;
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void Q27DeviceView::setPartFace(bool on) {
    screen_.setPartFace(on); // a change lays the blocks out anew
}

Q27DeviceView::LayoutFlags Q27DeviceView::layoutFlags() const {
    return {screen_.partFace(), screen_.partFX(), screen_.patternExpanded()};
}

void Q27DeviceView::relayoutIfFlagsChanged() {
    const LayoutFlags flags = layoutFlags();
    // Changes such as a pinned bar or another output port end here.
    if (flags == laidOutFor_) return;
    // Switching the face swaps one set of blocks for another, so it is laid out without easing.
    if (flags.partFace != laidOutFor_.partFace) return relayout();
    const bool expansion = flags.patternExpanded != laidOutFor_.patternExpanded;
    using Kind = LayoutTransition::Kind;
    // The panel's inside eases from its plan now to the next one along with its frame.
    const auto easePanel = [panel = patternPanel_, before = patternPanel_->plan()](double progress) {
        panel->showBetween(before, progress);
    };
    // Must come before relayout(), which moves and hides the blocks: the old places can only be
    // taken now. The panel's old plan is copied into easePanel for the same reason.
    transition_->capture({{header_},
                          {kitStrip_},
                          {fxRow_},
                          {transportRow_},
                          {transportStrip_},
                          {patternPanel_, Kind::block, easePanel},
                          {padGrid_, Kind::padGrid}});
    relayout();
    // If both flags changed since the last layout, the expansion sets the time and curve.
    if (expansion)
        transition_->run(patternExpansionMilliseconds, easing::easeInOut());
    else
        transition_->run(fxRowMilliseconds, easing::easeOut());
}

void Q27DeviceView::relayout() {
    transition_->finish();
    // Recorded on every layout, resizes included, so a later changed() with the same flags is
    // recognised as nothing new.
    laidOutFor_ = layoutFlags();
    const auto [partFace, partFX, expanded] = laidOutFor_;
    const QRectF area = layout::layoutArea(size(), partFace);
    choice_ = layout::chooseLayout(area.size(), partFace, partFX);
    // Scale 1 stays for the column and both part faces. The desk replaces origin and scale, the
    // landscape only the scale.
    placement_ = {area.topLeft(), 1};
    switch (choice_.kind) {
    case layout::LayoutKind::desk: {
        const layout::DeskPlan plan = layout::deskPlan(area.size(), expanded);
        // The canvas origin is added unscaled, so it is an offset in view pixels; only the points
        // inside the canvas are multiplied by the scale.
        placement_ = {area.topLeft() + plan.canvasOrigin, plan.scale};
        return placeScreen(plan);
    }
    case layout::LayoutKind::landscape: {
        const layout::LandscapePlan plan = layout::landscapePlan(area.size());
        placement_.scale = plan.scale;
        return placeScreen(plan);
    }
    case layout::LayoutKind::column:
        return placeScreen(layout::columnPlan(area.size(), expanded));
    case layout::LayoutKind::partSideBySide:
        return placePartFace(layout::sideBySidePlan(area.size(), choice_.sideWidth, partFX));
    case layout::LayoutKind::partStacked:
        return placePartFace(layout::stackedPlan(area.size(), choice_.patternRows, partFX, expanded));
    }
}

void Q27DeviceView::placeScreen(const layout::ScreenPlan& plan) {
    const double k = placement_.scale;
    header_->setScale(k);
    header_->setReferenceWidth(plan.headerReferenceWidth);
    place(*header_, plan.header);
    kitStrip_->setScale(k);
    place(*kitStrip_, plan.kitStrip);
    placeFxRow(plan.fxRow);
    transportRow_->setScale(k);
    transportRow_->setSpacing(plan.transportRow.spacing);
    place(*transportRow_, plan.transportRow.rect);
    // The strip belongs to the part face; placePartFace() in turn hides the header, the kit strip
    // and the transport row.
    place(*transportStrip_, std::nullopt);
    placePatternPanel(plan.patternPanel);
    placePadGrid(plan.padGrid, plan.squarePads);
}

void Q27DeviceView::placePartFace(const layout::PartFacePlan& plan) {
    for (QWidget* block : std::initializer_list<QWidget*>{header_, kitStrip_, transportRow_})
        place(*block, std::nullopt);
    transportStrip_->setScale(placement_.scale);
    place(*transportStrip_, plan.transportStrip.rect);
    placeFxRow(plan.fxRow);
    placePatternPanel(plan.patternPanel);
    placePadGrid(plan.padGrid, plan.squarePads);
}

void Q27DeviceView::place(QWidget& block, const std::optional<QRectF>& rect) {
    // toAlignedRect() rounds outward, so a block never loses a fraction of its rect: left 10.4 and
    // width 10.2 become left 10 and width 11. Without a rect the block keeps its old geometry and
    // is only hidden.
    if (rect) block.setGeometry(placement_.pixels(*rect).toAlignedRect());
    block.setVisible(rect.has_value());
}

void Q27DeviceView::placeFxRow(const std::optional<layout::FxRowPlan>& row) {
    if (row) {
        fxRow_->setScale(placement_.scale);
        fxRow_->setRow(row->row.spacing, row->sizeFactor, row->showLevel);
    }
    place(*fxRow_, row ? std::optional(row->row.rect) : std::nullopt);
}

void Q27DeviceView::placePatternPanel(const layout::PatternPanelPlan& plan) {
    patternPanel_->setPlan(plan, placement_.scale);
    place(*patternPanel_, plan.frame);
}

void Q27DeviceView::placePadGrid(const std::optional<QRectF>& area, bool squarePads) {
    // The grid gets its area in unrounded pixels along with the scale, instead of a geometry
    // through place().
    if (area) padGrid_->setArea(placement_.pixels(*area), squarePads, placement_.scale);
    padGrid_->setVisible(area.has_value());
}

void Q27DeviceView::paintEvent(QPaintEvent*) {
    constexpr double gradientRadius = 900;
    QPainter painter(this);
    painter.fillRect(rect(), Palette::chassis());
    // The radius is fixed in pixels and doesn't grow with the view. At 560 by 1018 the centre is
    // (280, -101.8), so on the middle line the glow ends about 798 pixels down, and plain chassis
    // colour follows.
    QRadialGradient backdrop(QPointF(0.5 * width(), -0.1 * height()), gradientRadius);
    backdrop.setColorAt(0, Palette::surface());
    backdrop.setColorAt(1, Palette::chassis());
    painter.fillRect(rect(), backdrop);
}

void Q27DeviceView::resizeEvent(QResizeEvent*) {
    relayout();
}

void Q27DeviceView::showEvent(QShowEvent*) {
    // exchange() returns the old value, so only the first show runs the setup; hiding and showing
    // again doesn't repeat it.
    if (std::exchange(appeared_, true)) return;
    screen_.onAppearSetup();
}

} // namespace q27
