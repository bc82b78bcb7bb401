/*
 * Stands in for a screen while a widget is rendered and turns its text drawing into a list that
 * tests can inspect. The painter asks the device for its metrics, then hands the engine state
 * changes and text items; the engine remembers the latest transform and uses it to put each item's
 * size and rectangle into window pixels. Texts pile up over successive renders until clear() is
 * called.
 */
#pragma once
// Every text a widget draws, with the size it is drawn at: a paint device whose engine keeps the
// text items and draws nothing else. Render a widget into it with QWidget::render().
#include <QFontInfo>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QString>
#include <QTransform>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace q27::test {

class DrawnTexts : public QPaintDevice {
public:
    struct Text {
        QString text;
        double pixels = 0; // the type's size in the window's pixels, the painter's scale applied
        QRectF rect;       // where it was drawn, in the window's pixels
        // True for an ellipsis character anywhere in the text, so a string that contains one by
        // design counts as well; callers have to sort those out.
        bool elided() const { return text.contains(QChar(0x2026)); }
    };

    // The engine keeps a reference back to this object, which owns it, so the two live and die
    // together.
    explicit DrawnTexts(QSize size) : size_(size), engine_(std::make_unique<Engine>(*this)) {}
    ~DrawnTexts() override = default;

    const std::vector<Text>& texts() const { return texts_; }
    void clear() { texts_.clear(); }
    QPaintEngine* paintEngine() const override { return engine_.get(); }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmWidthMM:
            // Millimetres at the 96 dots per inch reported below: 960 pixels are 10 inches, or 254
            // mm.
            return size_.width() * 254 / 960;
        case PdmHeightMM:
            return size_.height() * 254 / 960;
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt expects this ratio as a fixed-point number, so a plain 1 would be read as nearly
            // zero.
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        // Claiming all features makes the painter pass its transform on instead of emulating it,
        // which is why drawTextItem() has to apply it.
        explicit Engine(DrawnTexts& owner) : QPaintEngine(AllFeatures), owner_(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        Type type() const override { return User; }
        void updateState(const QPaintEngineState& state) override {
            // The transform is taken when flagged as changed and kept for the items that follow.
            if (state.state() & DirtyTransform) transform_ = state.transform();
        }
        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            const QFont font = item.font();
            // A font set in points has a pixel size of -1, so its real size is looked up through
            // QFontInfo.
            const double size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
            // The length of the transformed x axis, which stays right under rotation: doubled and
            // turned by 90 degrees, m11 is 0 and m12 is 2, so 12 pixel type is recorded as 24.
            const double scale = std::hypot(transform_.m11(), transform_.m12());
            // The point given is on the baseline, so the top of the box lies one ascent above it.
            const QRectF local(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            owner_.texts_.push_back({item.text(), size * scale, transform_.mapRect(local)});
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}

    private:
        DrawnTexts& owner_;
        QTransform transform_;
    };

    QSize size_;
    std::vector<Text> texts_;
    std::unique_ptr<Engine> engine_;
};

} // namespace q27::test
