/*
 * Works out where children go along one axis, by arithmetic alone and with no state kept between
 * calls. stack sets the lengths in order of flexibility, then the starts in the children's own
 * order, so its result matches its input index by index. rowItems turns those spans into
 * rectangles and stackLength measures them.
 */
#include "Q27AU/device/StackLayout.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace q27::layout {

std::vector<StackSpan> stack(double offered, std::span<const StackChild> children, double spacing,
                             StackAlignment alignment) {
    std::vector<StackSpan> spans(children.size());
    if (children.empty()) return spans;

    // A length that does not compare (NaN) counts as fixed, so the order stays a strict one.
    const auto flexibility = [&](std::size_t index) {
        const double range = children[index].maximum - children[index].minimum;
        return std::isnan(range) ? 0 : range;
    };
    std::vector<std::size_t> order(children.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return flexibility(a) < flexibility(b); });

    // The early return above keeps this unsigned size() - 1 from wrapping.
    const double gaps = spacing * double(children.size() - 1);
    double remaining = offered - gaps;
    double laterMinimums = 0;
    for (const StackChild& child : children)
        laterMinimums += child.minimum;
    std::size_t left = children.size();
    for (std::size_t index : order) {
        const StackChild& child = children[index];
        Q_ASSERT(!(child.minimum > child.maximum));
        laterMinimums -= child.minimum;
        // Dividing by the children still unsized passes on what a capped one declines: 280 for a
        // fixed 92 and two unbounded ones gives 92, then 94 twice.
        const double share = remaining / double(left);
        // fmin and fmax rather than clamp: a share that does not compare gives the minimum.
        const double most = std::fmin(child.maximum, remaining - laterMinimums);
        // The outer fmax lets the minimum beat most, so a tight slot overflows: two fixed 60s in
        // 100 without spacing stay 60, leaving -20 and a centred start of -10.
        spans[index].length = std::fmax(std::fmin(std::fmax(share, child.minimum), most), child.minimum);
        remaining -= spans[index].length;
        --left;
    }

    // What the children left over, negative when they do not fit.
    const double slack = remaining;
    double position = alignment == StackAlignment::start    ? 0
                      : alignment == StackAlignment::centre ? slack / 2
                                                            : slack;
    for (StackSpan& span : spans) {
        span.start = position;
        position += span.length + spacing;
    }
    return spans;
}

double stackLength(std::span<const StackSpan> spans) {
    return spans.empty() ? 0 : spans.back().end() - spans.front().start;
}

std::vector<QRectF> rowItems(const QRectF& row, std::span<const StackChild> children, double spacing) {
    std::vector<QRectF> rects;
    rects.reserve(children.size());
    // Spans count from the slot's start, so row.left() shifts them into the row's coordinates.
    for (const StackSpan& span : stack(row.width(), children, spacing))
        rects.emplace_back(row.left() + span.start, row.top(), span.length, row.height());
    return rects;
}

} // namespace q27::layout
