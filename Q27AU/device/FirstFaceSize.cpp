#include "Q27AU/device/FirstFaceSize.h"

#include <algorithm>
#include <cstdint>

namespace q27 {

QSize firstFaceSize(QSize preferred, QSize minimum, QSize available, QMargins around) {
    const std::int64_t roomWidth = std::max(0, available.width() - around.left() - around.right());
    const std::int64_t roomHeight = std::max(0, available.height() - around.top() - around.bottom());
    QSize fitted = preferred;
    if (roomWidth < preferred.width() || roomHeight < preferred.height()) {
        // The tighter side sets the scale; the other follows, rounded down so that it fits as well.
        if (roomWidth * preferred.height() <= roomHeight * preferred.width())
            fitted = QSize(int(roomWidth), int(roomWidth * preferred.height() / preferred.width()));
        else
            fitted = QSize(int(roomHeight * preferred.width() / preferred.height()), int(roomHeight));
    }
    return fitted.expandedTo(minimum);
}

} // namespace q27
