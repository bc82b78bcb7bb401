#pragma once
#include <QRectF>

#include <limits>
#include <span>
#include <vector>

namespace q27::layout {

// One child of a row or a column, as the length range it accepts along the stack's axis.
struct StackChild {
    double minimum = 0;
    double maximum = 0;

    // Always this long (a framed block, a panel fixed at its ideal height).
    static StackChild fixed(double length) { return {length, length}; }
    // Takes what it is offered up to its ideal length, never less than minimum (a button at least
    // 92 wide around a title of some measured width).
    static StackChild ideal(double idealLength, double minimum = 0) {
        return {minimum, idealLength > minimum ? idealLength : minimum};
    }
    // Takes what it is offered between minimum and maximum (a spacer, a size reader, a capped grid).
    static StackChild flexible(double minimum = 0, double maximum = std::numeric_limits<double>::infinity()) {
        return {minimum, maximum};
    }
};

// Where a stack sits in its slot when it is shorter or longer than the slot.
enum class StackAlignment { start, centre, end };

struct StackSpan {
    double start = 0;
    double length = 0;
    double end() const { return start + length; }
};

// Lays children along one axis in a slot `offered` long, `spacing` apart. Children are sized in
// order of increasing flexibility (maximum − minimum; fixed ones first, ties in their own order),
// each offered an equal share of what the earlier ones left and clamped to its range, but never
// given what the later ones need for their minimums. The stack is then placed by the alignment,
// also when it does not fit: centred, an overflow sticks out equally at both ends. Spans are
// measured from the slot's start. Every child needs minimum ≤ maximum.
// An offered length that does not compare (NaN) gives every child its minimum.
std::vector<StackSpan> stack(double offered, std::span<const StackChild> children, double spacing,
                             StackAlignment alignment = StackAlignment::centre);

// From the first child's start to the last one's end; 0 without children.
double stackLength(std::span<const StackSpan> spans);

// The children side by side across `row`, centred, each as high as the row.
std::vector<QRectF> rowItems(const QRectF& row, std::span<const StackChild> children, double spacing);

} // namespace q27::layout
