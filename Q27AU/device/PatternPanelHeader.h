#pragma once
#include "Q27AU/device/FaceBlock.h"

#include <QRectF>
#include <QString>

#include <cstdint>

namespace q27 {

// The pattern panel's header row, 18 points high, in points of a block `width` wide: the PATTERNS
// button at its ideal width, 8 apart from the header button, which takes the rest.
struct PatternHeaderItems {
    QRectF patterns;
    QRectF header;
};
PatternHeaderItems patternHeaderItems(double width);

// What the header button shows right of the lit slot: "▶ BAR 2/4" while playing, else a hint
// chosen by whether the lit slot holds any hit.
QString patternHeaderReadout(bool playing, std::int64_t playingBar, std::int64_t bars, bool litSlotEmpty);

// The pattern panel's header: PATTERNS opens the pattern presets sheet; the header button shows the
// lit slot, the playing bar or a hint and the expand symbol, and expands or collapses the panel
// unless the layout locks it. `expanded` is the panel's size as the layout shows it.
class PatternPanelHeader : public FaceBlock {
    Q_OBJECT

public:
    PatternPanelHeader(Q27DeviceScreen& screen, bool lockExpansion, bool expanded, double scale,
                       QWidget* parent = nullptr);

    void setFlags(bool lockExpansion, bool expanded);

    static constexpr double height = 18;
    std::vector<AccessibleControl> accessibleControls() const override;

protected:
    void paint(QPainter& painter, QSizeF size) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void cancelPress(double now) override;

private:
    enum class Item { none, patterns, header };
    Item itemAt(QPointF points) const;
    QString litSlotText() const;
    QString readoutText() const;

    bool lockExpansion_;
    bool expanded_;
    Item pressed_ = Item::none;
};

} // namespace q27
