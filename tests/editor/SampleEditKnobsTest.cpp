/*
 * Checks the knobs of the soundKnobs() table without a widget: the text and lit state a knob gives
 * for a raw value, the mapping between a knob position and the value held by a PadSlot, and the
 * look of a knob at its home position. The first two tests find a knob by its label, while the
 * last walks the table in order, so a renamed or moved row fails here. Values pass as floats
 * throughout, and some expected texts depend on that precision.
 */
#include "Q27AU/editor/KnobMapping.h"
#include "Q27AU/model/PadSlot.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

using namespace q27;

namespace {

// Throws on an unknown label, so a misspelt row stops the test instead of checking another knob.
// The result refers into the table, which must therefore outlive the call.
const SoundKnob& knob(const std::string& label) {
    for (const SoundKnob& k : soundKnobs())
        if (label == k.label) return k;
    throw std::invalid_argument(label);
}

} // namespace

// Readout and lit state are separate answers: PITCH at -0.5 reads "0 st" yet is lit. SPEED rounds
// to the nearest percent (1.006 gives 101%), but DRIVE drops the fraction (0.009 gives 0%). ATTACK
// scales by 500, so 0.57 gives 285 ms.
TEST(SampleEditKnobs, ReadoutsAndLitStatesInThirtyTwoBitFloats) {
    const struct {
        const char* knob;
        float value;
        const char* readout;
        bool lit;
    } cases[] = {
        {"PITCH", 0, "0 st", false},
        {"PITCH", 6, "+6 st", true},
        {"PITCH", -12, "-12 st", true},
        {"PITCH", -0.5f, "0 st", true},
        {"SPEED", 1.004f, "100%", false},
        {"SPEED", 1.006f, "101%", true},
        {"SPEED", 0.5f, "50%", true},
        {"VOLUME", 1, "100%", false},
        {"VOLUME", 0.5f, "50%", true},
        {"VOLUME", 1.4f, "140%", false}, // from a kit, beyond the knob's travel
        {"VOLUME", 0.57f, "57%", true},  // 56 when the product is taken in doubles
        {"VOLUME", 0.29f, "29%", true},
        {"ATTACK", 0.5f, "250 ms", true},
        {"ATTACK", 0.57f, "285 ms", true},
        {"ATTACK", 0.001f, "0 ms", false},
        {"RELEASE", 1, "500 ms", true},
        {"PAN", -0.005f, "C", false},
        {"PAN", -0.5f, "L50", true},
        {"PAN", 1, "R100", true},
        {"TONE", 0.3f, "HP 30%", true},
        {"TONE", -1, "LP 100%", true},
        {"TONE", 0.004f, "OFF", false},
        {"DRIVE", 0.01f, "1%", true},
        {"DRIVE", 0.009f, "0%", false},
        {"CRUSH", 0.57f, "57%", true},
        // Values a state file may hold: no undefined conversion, a read-out all the same.
        {"VOLUME", std::numeric_limits<float>::max(), "1000000000000000%", false},
        {"ATTACK", std::nanf(""), "0 ms", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.knob << " " << c.value);
        const SoundKnob& k = knob(c.knob);
        EXPECT_EQ(k.readout(c.value), c.readout);
        EXPECT_EQ(k.lit(c.value), c.lit);
    }
}

TEST(SampleEditKnobs, PositionsMapBothWaysWithoutClamping) {
    PadSlot pad(2, 5);
    // A drag of 35 points up from the middle is a quarter of the 140-point travel.
    knob("PITCH").setPosition(pad, 0.75f);
    // The travel covers 24 semitones with 0 in the middle: (0.75 - 0.5) * 24 = 6.
    EXPECT_EQ(pad.pitch(), 6);
    EXPECT_EQ(pitchReadout(pad.pitch()), "+6 st");
    knob("PITCH").setPosition(pad, 0.5f + 0.3f / 24); // 0.3 of a semitone rounds to none
    EXPECT_EQ(pad.pitch(), 0);
    knob("PITCH").setPosition(pad, 0.5f + 0.6f / 24);
    EXPECT_EQ(pad.pitch(), 1);

    pad.setVolume(1.4f);
    EXPECT_FLOAT_EQ(knob("VOLUME").position(pad), 1.4f) << "shown beyond the travel, not clamped";
    // Position 1.2 lies past the end of the travel and is still stored, as 1.2 + 0.5 = 1.7.
    knob("SPEED").setPosition(pad, 1.2f);
    EXPECT_FLOAT_EQ(pad.speed(), 1.7f);
    pad.setPan(-0.5f);
    EXPECT_FLOAT_EQ(knob("PAN").position(pad), 0.25f);
}

TEST(SampleEditKnobs, HomeReadsAsTheKnobAtRest) {
    const struct {
        const char* knob;
        const char* readout;
    } homes[] = {{"PITCH", "0 st"},  {"SPEED", "100%"},   {"VOLUME", "100%"},
                 {"ATTACK", "0 ms"}, {"RELEASE", "0 ms"}, {"PAN", "C"},
                 {"TONE", "OFF"},    {"DRIVE", "0%"},     {"CRUSH", "0%"}};
    // Fatal on a mismatch, because the loop indexes homes with the table's own row numbers.
    ASSERT_EQ(std::size(homes), soundKnobs().size());
    for (std::size_t i = 0; i < soundKnobs().size(); ++i) {
        const SoundKnob& k = soundKnobs()[i];
        SCOPED_TRACE(k.label);
        EXPECT_STREQ(k.label, homes[i].knob) << "rows in order";
        // Moved to 0.77 first, so that the value read back comes from setPosition and not from a
        // fresh pad's defaults.
        PadSlot pad(0, 0);
        (pad.*k.set)(0.77f);
        k.setPosition(pad, k.home);
        const float value = (pad.*k.get)();
        EXPECT_EQ(k.readout(value), homes[i].readout);
        EXPECT_FALSE(k.lit(value));
    }
}
