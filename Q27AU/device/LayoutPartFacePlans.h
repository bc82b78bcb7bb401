#pragma once
#include "Q27AU/device/LayoutPatternPanel.h"
#include "Q27AU/device/LayoutScreenPlans.h"

#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

namespace q27::layout {

// The compact part face: the transport strip in place of header, kit strip and transport row, the
// FX knob row (without LEVEL) only while it is switched on, the pattern panel and the pad grid.
// Rects are in the area's points. The panel is at most as high as the column leaves it beside the
// other blocks at their least; its grid then scrolls.
struct PartFacePlan {
    RowPlan transportStrip;
    std::optional<FxRowPlan> fxRow;
    PatternPanelPlan patternPanel;
    std::optional<QRectF> padGrid; // absent while the stacked face's panel is expanded
    bool squarePads = false;
};

// Side by side: a side column s wide (strip, FX row, the panel always collapsed with 4 rows), 10
// from a square-padded grid that takes the rest.
PartFacePlan sideBySidePlan(QSizeF area, double sideWidth, bool partFX);

// Stacked, 8 apart: strip, FX row, the panel with `patternRows` rows, then, unless the panel is
// expanded, the grid 12 below it, 120 to min(560, w) high, sharing what is left with a trailing
// space. A face narrower than 120 keeps the grid at 120 high.
PartFacePlan stackedPlan(QSizeF area, int patternRows, bool partFX, bool patternExpanded);

// The strip's items: PLAY, REC and FX each as wide as its measured face but at least 92, 92 and 64,
// then the position readout taking the rest, 8 apart.
std::array<QRectF, 4> transportStripItems(const RowPlan& strip, const std::array<double, 3>& faceWidths);

} // namespace q27::layout
