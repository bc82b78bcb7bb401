#pragma once
#include <QRectF>

#include <optional>

namespace q27::layout {

// What a layout gives the pattern panel, and where its frame goes.
struct PatternPanelPlan {
    QRectF frame;               // the framed panel, its padding of 10 and outline included
    bool lockExpansion = false; // the header button does nothing and shows no expand symbol
    bool expanded = false;
    int gridRows = 0;      // pad rows the grid is tall: 16 when expanded, else the layout's count
    double rowHeight = 27; // of one grid row

    // Padding 10 around the header (18) and the slot row (28, 34 expanded), then, when there are
    // rows, the strip (18, 26 expanded) and the grid, all 5 apart. Collapsed with 4 rows of 27 that
    // is 207, with 2 rows 153; expanded 625.
    double idealHeight() const;
};

// The panel as a layout asks for it, its frame not placed yet. Without a row height the panel uses
// its own: 27, or 32 when expanded.
PatternPanelPlan patternPanel(bool lockExpansion, bool expanded, int visibleRows,
                              std::optional<double> rowHeight = std::nullopt);

// The blocks inside the frame, top to bottom; strip and grid only when there are rows to show. The
// grid takes its rows' height, or what the frame has left when that is less.
struct PatternPanelBlocks {
    QRectF header;
    QRectF slotRow;
    std::optional<QRectF> strip;
    std::optional<QRectF> grid;
};
PatternPanelBlocks patternPanelBlocks(const PatternPanelPlan& plan);

// A share `progress` (0 to 1) of the way from one length to another.
inline double between(double from, double to, double progress) {
    return from + (to - from) * progress;
}
// The blocks `progress` of the way from where `from` puts them to where `to` does, each plan in its
// own frame: the panel's inside while it eases from one plan to the next. A block of one plan alone
// grows from, or shrinks to, no height where it stands.
PatternPanelBlocks patternPanelBlocksBetween(const PatternPanelPlan& from, const PatternPanelPlan& to,
                                             double progress);

} // namespace q27::layout
