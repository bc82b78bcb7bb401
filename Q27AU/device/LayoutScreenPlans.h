#pragma once
#include "Q27AU/device/LayoutPatternPanel.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

namespace q27::layout {

// A row of controls: where it goes and how far apart its items are.
struct RowPlan {
    QRectF rect;
    double spacing = 0;
};

// The FX knob row: its row, the knobs' size factor and whether LEVEL is among them.
struct FxRowPlan {
    RowPlan row;
    double sizeFactor = 1;
    bool showLevel = true;
};

// The plan of one full-screen layout, every rect in the plan's own points.
struct ScreenPlan {
    double headerReferenceWidth = 0; // the W the header row pads itself by (0.01 W)
    QRectF header;
    QRectF kitStrip;
    FxRowPlan fxRow;
    RowPlan transportRow;
    PatternPanelPlan patternPanel;
    std::optional<QRectF> padGrid; // absent while the pattern panel hides it
    bool squarePads = true;
};

// The portrait desk: drawn on a fixed canvas of 624 × 1180 with a content column 560 wide, scaled
// as a whole by k = min(w / 624, h / 1180) and centred in the area. Its rects are canvas points.
// The collapsed desk is taller than the canvas (1219) and sits centred on it: the header at 32.5.
struct DeskPlan : ScreenPlan {
    static constexpr double canvasWidth = 624;
    static constexpr double canvasHeight = 1180;
    double scale = 1;     // k
    QPointF canvasOrigin; // the scaled canvas's top left in the area
    QRectF toArea(const QRectF& canvasRect) const;
};
DeskPlan deskPlan(QSizeF area, bool patternExpanded);

// Landscape: a header, a knob band (kit strip beside the FX and transport rows) and a work row of
// the pattern panel, locked expanded, beside a square pad grid. Rects are area points; floors keep
// every part usable in a small window, and the content then runs past the area's bottom.
struct LandscapePlan : ScreenPlan {
    double gap = 0;  // between header, band and work row
    double band = 0; // the knob band's height
    QRectF workRow;  // A high: the panel's slot (L wide) and the grid's (P wide), 16 apart
};
LandscapePlan landscapePlan(QSizeF area);

// The column layout, c = min(560, w) wide and centred, for sizes the other tests cannot place.
ScreenPlan columnPlan(QSizeF area, bool patternExpanded);

// The transport row's five controls in order: PLAY, REC, metronome and the tempo readout in equal
// shares, then family sync, 40 wide.
std::array<QRectF, 5> transportRowItems(const RowPlan& row);

} // namespace q27::layout
