/*
 * Compares a rect's position and size with expected numbers and returns a GoogleTest result whose
 * failure text shows both rects.
 */
#pragma once
// Compares rects of layout plans with the numbers written out in points.
#include <QRectF>
#include <gtest/gtest.h>

#include <optional>

namespace q27::test {

inline ::testing::AssertionResult rectNear(const QRectF& actual, double x, double y, double w, double h,
                                           double tolerance = 0.005) {
    // The tolerance applies to each of the four numbers separately: with 0.005, a width of 10.004
    // matches 10 and 10.006 does not.
    const auto near = [&](double a, double b) { return std::abs(a - b) <= tolerance; };
    if (near(actual.x(), x) && near(actual.y(), y) && near(actual.width(), w) && near(actual.height(), h))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "rect (" << actual.x() << ", " << actual.y() << ", " << actual.width() << " x "
           << actual.height() << ") is not (" << x << ", " << y << ", " << w << " x " << h << ")";
}

inline ::testing::AssertionResult rectNear(const std::optional<QRectF>& actual, double x, double y, double w,
                                           double h, double tolerance = 0.005) {
    // An empty optional fails here, before the dereference below.
    if (!actual) return ::testing::AssertionFailure() << "no rect";
    return rectNear(*actual, x, y, w, h, tolerance);
}

} // namespace q27::test
