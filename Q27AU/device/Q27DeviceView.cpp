#include "Q27AU/device/Q27DeviceView.h"

#include "Q27AU/device/DeviceSheets.h"
#include "Q27AU/device/KnobView.h"
#include "Q27AU/device/PadGridView.h"
#include "Q27AU/device/Palette.h"
#include "Q27AU/device/PatternPanelView.h"
#include "Q27AU/device/SheetPresenter.h"
#include "Q27AU/device/StackLayout.h"

#include <QPainter>
#include <QRadialGradient>

#include <utility>

namespace q27 {

Q27DeviceView::Q27DeviceView(Q27Model& model, PadBackend& audio, bool isPlugin,
                             std::shared_ptr<UserDefaults> defaults, DeviceScreenServices services,
                             QWidget* parent)
    : QWidget(parent), screen_(model, audio, isPlugin, std::move(defaults), std::move(services)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    sheets_ = new SheetPresenter(this);
    bindDeviceSheets(*sheets_, screen_);
    patternPanel_ = new PatternPanelView(screen_, layout::patternPanel(false, false, 4), 1, this);
    padGrid_ = new PadGridView(screen_, this);

    struct Fx {
        const char* name;
        double (Q27DeviceScreen::*get)() const;
        void (Q27DeviceScreen::*set)(double);
        float home;
    };
    const std::array<Fx, 5> knobs{{
        {"FILTER", &Q27DeviceScreen::fxFilter, &Q27DeviceScreen::setFxFilter, 0.5f},
        {"CRUSH", &Q27DeviceScreen::fxCrush, &Q27DeviceScreen::setFxCrush, 0},
        {"DELAY", &Q27DeviceScreen::fxDelay, &Q27DeviceScreen::setFxDelay, 0},
        {"VERB", &Q27DeviceScreen::fxReverb, &Q27DeviceScreen::setFxReverb, 0},
        {"COMP", &Q27DeviceScreen::fxComp, &Q27DeviceScreen::setFxComp, 0},
    }};
    for (std::size_t i = 0; i < knobs.size(); ++i) {
        const Fx fx = knobs[i];
        fxKnobs_[i] = new KnobView(
            fx.name, [this, fx] { return float((screen_.*fx.get)()); },
            [this, fx](float value) { (screen_.*fx.set)(double(value)); }, knobSize, fx.home, this);
    }
    connect(&screen_, &Q27DeviceScreen::willChange, this, [this] {
        for (KnobView* knob : fxKnobs_)
            knob->update();
        // willChange comes before the change: look at the layout's flags once it has landed.
        if (std::exchange(flagCheckPending_, true)) return;
        QMetaObject::invokeMethod(this, &Q27DeviceView::relayoutIfFlagsChanged, Qt::QueuedConnection);
    });
}

Q27DeviceView::~Q27DeviceView() {
    delete sheets_;
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void Q27DeviceView::setPartFace(bool on) {
    if (screen_.partFace() == on) return;
    screen_.setPartFace(on);
    relayout();
}

Q27DeviceView::LayoutFlags Q27DeviceView::layoutFlags() const {
    return {screen_.partFace(), screen_.partFX(), screen_.patternExpanded()};
}

void Q27DeviceView::relayoutIfFlagsChanged() {
    flagCheckPending_ = false;
    if (layoutFlags() != laidOutFor_) relayout();
}

void Q27DeviceView::relayout() {
    laidOutFor_ = layoutFlags();
    const auto [partFace, partFX, expanded] = laidOutFor_;
    const QRectF area = layout::layoutArea(size(), partFace);
    choice_ = layout::chooseLayout(area.size(), partFace, partFX);
    placement_ = {area.topLeft(), 1};
    switch (choice_.kind) {
    case layout::LayoutKind::desk: {
        const layout::DeskPlan plan = layout::deskPlan(area.size(), expanded);
        placement_ = {area.topLeft() + plan.canvasOrigin, plan.scale};
        return placeScreen(plan);
    }
    case layout::LayoutKind::landscape:
        return placeScreen(layout::landscapePlan(area.size()));
    case layout::LayoutKind::column:
        return placeScreen(layout::columnPlan(area.size(), expanded));
    case layout::LayoutKind::partSideBySide:
        return placePartFace(layout::sideBySidePlan(area.size(), choice_.sideWidth, partFX));
    case layout::LayoutKind::partStacked:
        return placePartFace(layout::stackedPlan(area.size(), choice_.patternRows, partFX, expanded));
    }
}

void Q27DeviceView::placeScreen(const layout::ScreenPlan& plan) {
    placeFxRow(plan.fxRow);
    placePatternPanel(plan.patternPanel);
    placePadGrid(plan.padGrid, plan.squarePads);
}

void Q27DeviceView::placePartFace(const layout::PartFacePlan& plan) {
    placeFxRow(plan.fxRow);
    placePatternPanel(plan.patternPanel);
    placePadGrid(plan.padGrid, plan.squarePads);
}

void Q27DeviceView::placeFxRow(const std::optional<layout::FxRowPlan>& row) {
    for (KnobView* knob : fxKnobs_)
        knob->setVisible(row.has_value());
    if (!row) return;
    const QSize knob = fxKnobs_[0]->sizeHint();
    std::array<layout::StackChild, 5> cells;
    cells.fill(layout::StackChild::fixed(knob.width()));
    const std::vector<QRectF> rects = layout::rowItems(row->row.rect, cells, row->row.spacing);
    for (std::size_t i = 0; i < fxKnobs_.size(); ++i) {
        const QRectF cell = placement_.pixels(rects[i]);
        fxKnobs_[i]->setGeometry(
            QRectF(cell.left(), cell.center().y() - knob.height() / 2.0, knob.width(), knob.height())
                .toRect());
    }
}

void Q27DeviceView::placePatternPanel(const layout::PatternPanelPlan& plan) {
    patternPanel_->setGeometry(placement_.pixels(plan.frame).toAlignedRect());
    patternPanel_->setPlan(plan, placement_.scale);
}

void Q27DeviceView::placePadGrid(const std::optional<QRectF>& area, bool squarePads) {
    padGrid_->setVisible(area.has_value());
    if (area) padGrid_->setArea(placement_.pixels(*area), squarePads, placement_.scale);
}

void Q27DeviceView::paintEvent(QPaintEvent*) {
    constexpr double gradientRadius = 900;
    QPainter painter(this);
    painter.fillRect(rect(), Palette::chassis());
    QRadialGradient backdrop(QPointF(0.5 * width(), -0.1 * height()), gradientRadius);
    backdrop.setColorAt(0, Palette::surface());
    backdrop.setColorAt(1, Palette::chassis());
    painter.fillRect(rect(), backdrop);
}

void Q27DeviceView::resizeEvent(QResizeEvent*) {
    relayout();
}

void Q27DeviceView::showEvent(QShowEvent*) {
    if (std::exchange(appeared_, true)) return;
    screen_.onAppearSetup();
}

} // namespace q27
