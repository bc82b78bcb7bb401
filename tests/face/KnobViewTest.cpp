// The knob: drag arithmetic, mouse drags and double clicks by QTest, and where its pointer points.
#include "Q27AU/face/KnobView.h"
#include "Q27AU/face/Palette.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace q27;

namespace {

class KnobViewTest : public ::testing::Test {
protected:
    float value = 0.2f;
    std::unique_ptr<KnobView> makeKnob(std::optional<float> home = std::nullopt, double size = 140) {
        auto knob = std::make_unique<KnobView>(
            "VERB", [this] { return value; }, [this](float v) { value = v; }, size, home);
        knob->resize(knob->sizeHint());
        return knob;
    }
};

} // namespace

TEST(KnobArithmeticTest, DragAngleAndCaption) {
    const struct {
        float start;
        double dy;
        float value;
    } drags[] = {{0.2f, -70, 0.7f}, {0.5f, -200, 1}, {0.9f, 140, 0},
                 {1.3f, 0, 1},      {-0.5f, 0, 0},   {0.5f, -35, 0.75f}};
    for (const auto& d : drags)
        EXPECT_NEAR(knobValueFromDrag(d.start, d.dy), d.value, 1e-6) << d.start << " by " << d.dy;
    EXPECT_EQ(pointerAngle(0), -135);
    EXPECT_EQ(pointerAngle(0.5f), 0);
    EXPECT_EQ(pointerAngle(1), 135);
    EXPECT_NEAR(pointerAngle(1.2f), 189, 1e-4) << "not clamped";
    EXPECT_NEAR(captionPointSize(52), 10.4, 1e-9);
    EXPECT_EQ(captionPointSize(30), 7);
}

TEST_F(KnobViewTest, DragFromThePressAndBack) {
    const auto knob = makeKnob();
    const QPoint centre(70, 70);
    QTest::mousePress(knob.get(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(knob->dragStart(), 0.2f);
    QTest::mouseMove(knob.get(), centre - QPoint(0, 70));
    EXPECT_NEAR(value, 0.7f, 1e-6);
    QTest::mouseMove(knob.get(), centre + QPoint(30, 50)); // sideways travel counts for nothing
    EXPECT_NEAR(value, 0, 1e-6);
    QTest::mouseMove(knob.get(), centre);
    EXPECT_NEAR(value, 0.2f, 1e-6);
    QTest::mouseRelease(knob.get(), Qt::LeftButton, {}, centre);
    EXPECT_FALSE(knob->dragStart());

    value = 1.3f; // a press alone writes the value back clamped
    QTest::mouseClick(knob.get(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(value, 1);
}

TEST_F(KnobViewTest, ADoubleClickGoesHome) {
    const struct {
        std::optional<float> home;
        float before, after;
        QPoint at; // apart, so one case's clicks never pair with the next's
    } cases[] = {
        {0.5f, 0.9f, 0.5f, {70, 70}},
        {std::nullopt, 0.9f, 0.9f, {40, 70}},
        {std::nullopt, 1.4f, 1.0f, {100, 70}}, // without home a double click only clamps
        {0.0f, 0.3f, 0.0f, {70, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " home " << c.home.value_or(-1));
        value = c.before;
        const auto knob = makeKnob(c.home);
        QTest::mouseDClick(knob.get(), Qt::LeftButton, {}, c.at);
        EXPECT_NEAR(value, c.after, 1e-6);
    }
}

TEST_F(KnobViewTest, ThePointerPointsAlongItsAngle) {
    for (const float v : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(v);
        value = v;
        const auto knob = makeKnob();
        const QImage picture = knob->grab().toImage();
        const double angle = pointerAngle(v) * M_PI / 180, reach = 0.32 * 140; // the pointer's middle
        const QPoint tip(int(std::lround(70 + reach * std::sin(angle))),
                         int(std::lround(70 - reach * std::cos(angle))));
        const QPoint opposite(int(std::lround(70 - reach * std::sin(angle))),
                              int(std::lround(70 + reach * std::cos(angle))));
        EXPECT_GT(picture.pixelColor(tip).lightness(), 120) << "pointer in ink";
        EXPECT_LT(picture.pixelColor(opposite).lightness(), 80);
    }
}
