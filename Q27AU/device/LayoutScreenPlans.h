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
// the pattern panel, locked expanded, beside a square pad grid. The panel is at most as high as the
// work row (its grid scrolls). Floors keep every part usable: the work row at least 200 high, the
// panel at least 300 wide beside a grid of up to 260. An area smaller than the least size those
// floors need in either direction gets the layout of a size that has it (the area over k) scaled
// down by k; rects are in those points, so area points are rect × k.
struct LandscapePlan : ScreenPlan {
    static constexpr double leastWidth = 576;  // 300 + 16 + 260
    static constexpr double leastHeight = 394; // 34 + 10 + 132 + 10 + 200 + 8
    double scale = 1; // k
    double gap = 0;   // between header, band and work row
    double band = 0;  // the knob band's height
    QRectF workRow;   // A high: the panel's slot (L wide) and the grid's (P wide), 16 apart
};
LandscapePlan landscapePlan(QSizeF area);

// The column layout, c = min(560, w) wide and centred, for sizes the other tests cannot place.
ScreenPlan columnPlan(QSizeF area, bool patternExpanded);

// The transport row's five controls in order: PLAY, REC, metronome and the tempo readout in equal
// shares, then family sync, 40 wide.
std::array<QRectF, 5> transportRowItems(const RowPlan& row);

} // namespace q27::layout
