// What the controls around the pads show, from the state alone: transport faces, tempo and knob
// readouts, the bank chip and kit name, the last-pad lines and the mini waveform.
#include "Q27AU/device/ControlFaces.h"
#include "Q27AU/model/PadSlot.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace q27;
using Transport = Q27DeviceScreen::Transport;

// Each case lists the buttons in the order play, record, metronome, family sync. Play is lit and
// offers to stop while recording as well as while playing.
TEST(ControlFacesTest, TransportButtonsByState) {
    const struct {
        Transport transport;
        bool metroOn, familySync;
        QStringList symbols, names;
        std::array<bool, 4> lit;
    } cases[] = {
        {Transport::idle,
         false,
         false,
         {"play.fill", "record.circle", "metronome", "dot.radiowaves.left.and.right"},
         {"Play the pattern", "Record a pattern", "Metronome off", "Family sync off"},
         {false, false, false, false}},
        {Transport::armed, // REC is lit while armed but shows its stop symbol only while recording
         true,
         true,
         {"play.fill", "record.circle", "metronome", "dot.radiowaves.left.and.right"},
         {"Play the pattern", "Record a pattern", "Metronome on", "Family sync on — the synth follows"},
         {false, true, true, true}},
        {Transport::playing,
         false,
         false,
         {"stop.fill", "record.circle", "metronome", "dot.radiowaves.left.and.right"},
         {"Stop the pattern", "Record a pattern", "Metronome off", "Family sync off"},
         {true, false, false, false}},
        {Transport::recording,
         false,
         false,
         {"stop.fill", "stop.circle", "metronome", "dot.radiowaves.left.and.right"},
         {"Stop the pattern", "Stop recording", "Metronome off", "Family sync off"},
         {true, true, false, false}},
    };
    for (const auto& c : cases) {
        // Names the failing case by its transport number, which the checks inside do not print.
        SCOPED_TRACE(int(c.transport));
        const auto faces = transportButtonFaces(c.transport, c.metroOn, c.familySync);
        for (std::size_t i = 0; i < faces.size(); ++i) {
            EXPECT_EQ(faces[i].symbol, c.symbols[qsizetype(i)]);
            EXPECT_EQ(faces[i].accessibleName, c.names[qsizetype(i)]);
            EXPECT_EQ(faces[i].lit, c.lit[i]) << i;
        }
    }
}

TEST(ControlFacesTest, TempoAndKnobReadouts) {
    // The tempo is cut to a whole number, not rounded: 92.6 reads 92.
    EXPECT_EQ(tempoReadoutText(92.6), "♩ 92");
    EXPECT_EQ(tempoReadoutText(200), "♩ 200");
    // The filter reads OFF from 0.45 to 0.55, both ends included. Its light does not follow the
    // text: OFF at 0.5 is lit, LP at 0 is not. The other knobs are still dark at 0.02 and lit at
    // 0.021, though both read 2%. An exact half rounds to the even number: 0.125 is 12.5 and reads
    // 12%, not 13%.
    const struct {
        bool filter;
        double value;
        QString text;
        bool lit;
    } cases[] = {
        {true, 0.44, "LP", true},    {true, 0.45, "OFF", true},  {true, 0.5, "OFF", true},
        {true, 0.55, "OFF", true},   {true, 0.56, "HP", true},   {true, 0.0, "LP", false},
        {false, 0.02, "2%", false},  {false, 0.021, "2%", true}, {false, 1, "100%", true},
        {false, 0.555, "56%", true}, {false, 0.125, "12%", true}, {false, 0.135, "14%", true},
    };
    for (const auto& c : cases) {
        const FxReadout readout = fxReadout(c.filter, c.value);
        EXPECT_EQ(readout.text, c.text) << c.value;
        EXPECT_EQ(readout.lit, c.lit) << c.value;
    }
}

TEST(ControlFacesTest, BankChipAndKitName) {
    // The chip keeps the whole name, the kit readout twelve characters, even if the cut leaves a
    // space at the end. An empty name falls back to BANK in both. The accented kit text has 14
    // code units, as each of its two accents takes one more.
    const struct {
        QString name;
        QString chip, kit;
    } cases[] = {
        {"my kit with a long name", "A · MY KIT WITH A LONG NAME", "MY KIT WITH "},
        {"", "A · BANK", "BANK"},
        {"Dusty Kit", "A · DUSTY KIT", "DUSTY KIT"},
        // Twelve user-perceived characters, not twelve code units: é as e and a combining accent.
        {"cafe\u0301 cafe\u0301 cafe\u0301", "A · CAFE\u0301 CAFE\u0301 CAFE\u0301",
         "CAFE\u0301 CAFE\u0301 CA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bankChipText("A", c.name), c.chip);
        EXPECT_EQ(kitName12(c.name), c.kit);
    }
    EXPECT_EQ(outputReadoutText(), "OUT 0 MS");
}

TEST(ControlFacesTest, LastPadLines) {
    using Style = LastPadLines::Style;
    // A null pad stands for no pad tapped yet, so a prompt replaces the name and pad label.
    const LastPadLines none = lastPadLines(nullptr);
    EXPECT_EQ(none.line1, "—");
    EXPECT_EQ(none.line2, "TAP A PAD");
    EXPECT_EQ(none.style, Style::hint);
    EXPECT_EQ(none.accessibleName, "Tap a pad first");

    // The sample, not the name, decides between edit and load: a nameless sample reads EMPTY but
    // can be edited. The first line is cut to 14 characters, so the snare's name ends after the L.
    // The pad made from (0, 0) is labelled A13, not A1.
    const struct {
        bool sample;
        QString name;
        QString line1, line2;
        Style style;
        QString accessibleName;
    } cases[] = {
        {true, "", "EMPTY", "PAD A13 ›", Style::edit, "Edit pad A13"},
        {true, "Snare with a long tail", "SNARE WITH A L", "PAD A13 ›", Style::edit, "Edit pad A13"},
        {false, "", "EMPTY", "PAD A13 · LOAD", Style::loadTag, "Load a sample onto pad A13"},
    };
    for (const auto& c : cases) {
        PadSlot pad(0, 0);
        if (c.sample) pad.setSampleURL("/samples/x.wav");
        pad.setSampleName(c.name);
        const LastPadLines lines = lastPadLines(&pad);
        EXPECT_EQ(lines.line1, c.line1);
        EXPECT_EQ(lines.line2, c.line2);
        EXPECT_EQ(lines.style, c.style);
        EXPECT_EQ(lines.accessibleName, c.accessibleName);
    }
}

TEST(ControlFacesTest, MiniWaveformBars) {
    const double h = 100; // a full peak is 60 high
    // There are more peaks than bars, and the first bars match the first peaks one for one. The
    // special values therefore come first, where the checks below can find them; 0.01 would be 0.6
    // high and is raised to 1.5.
    std::vector<float> fifty(50, 0.5f);
    fifty[0] = 1.7f;
    fifty[1] = -0.3f;
    fifty[2] = 0;
    fifty[3] = 0.01f;
    const std::vector<double> bars = miniWaveformHeights(fifty, h);
    // ASSERT ends the test here, as the indexing below would read past a shorter result.
    ASSERT_EQ(bars.size(), 32u);
    EXPECT_DOUBLE_EQ(bars[0], 60) << "clamped to 1";
    EXPECT_EQ(bars[1], 1.5) << "clamped to 0, drawn as a stub";
    EXPECT_EQ(bars[2], 1.5);
    EXPECT_EQ(bars[3], 1.5);
    EXPECT_DOUBLE_EQ(bars[4], 30);

    const std::vector<double> stubs = miniWaveformHeights({}, h);
    // Without peaks there are 28 equal bars at 0.08 of a full peak, 4.8 high here. At a height of
    // 20 that would be 0.96, so the least height of 1.5 applies. The comparison is exact, so 0.08f
    // must stay a float.
    EXPECT_EQ(stubs, std::vector<double>(28, 0.08f * 0.6 * h));
    EXPECT_EQ(miniWaveformHeights({}, 20), std::vector<double>(28, 1.5));
}

TEST(ControlFacesTest, TouchVelocityNames) {
    // The name gives the present mode and what a tap does. A value as small as 0.01 still counts
    // as fixed, like 0.
    EXPECT_EQ(touchVelocityAccessibleName(0.9), "Touch velocity on — tap for fixed level");
    EXPECT_EQ(touchVelocityAccessibleName(0.01), "Fixed level — tap for touch velocity");
    EXPECT_EQ(touchVelocityAccessibleName(0), "Fixed level — tap for touch velocity");
}
