#pragma once
#include <QString>

#include <array>

namespace q27 {

class PadSlot;

// How a knob's travel (a position 0...1) maps onto a pad property between lo and hi, in 32-bit
// floats. Neither direction clamps: the knob keeps what it writes inside its travel, and a value that
// came from elsewhere (a kit's volume of 1.4) shows as a position beyond it.
struct KnobMapping {
    float lo = 0;
    float hi = 1;
    bool stepped = false; // whole numbers only, halves away from zero

    float position(float value) const { return (value - lo) / (hi - lo); }
    float value(float position) const;
};

// One knob of the editor's SOUND card: what it shows, how it maps, where a double-click takes it and
// which pad property it edits.
struct SoundKnob {
    const char* label;
    KnobMapping mapping;
    float home; // a position
    float (PadSlot::*get)() const;
    void (PadSlot::*set)(float);
    QString (*readout)(float value);
    bool (*lit)(float value); // the readout is drawn in the accent colour

    float position(const PadSlot& pad) const;
    // Writes the value the position stands for into the pad.
    void setPosition(PadSlot& pad, float position) const;
};

// PITCH, SPEED, VOLUME; ATTACK, RELEASE, PAN; TONE, DRIVE, CRUSH: three rows of three.
const std::array<SoundKnob, 9>& soundKnobs();

// The read-outs, computed in 32-bit floats as the values are stored ("57%" for 0.57, not "56%").
QString pitchReadout(float pitch);    // "0 st", "+6 st", "-12 st"
QString speedReadout(float speed);    // "101%"
QString percentReadout(float value);  // volume, drive, crush: "57%"
QString envelopeReadout(float value); // attack, release: "285 ms"
QString panReadout(float pan);        // "C", "L50", "R100"
QString toneReadout(float tone);      // "OFF", "LP 100%", "HP 30%"

} // namespace q27
