/*
 * Defines the nine sound knobs as one table and the functions its rows point to. A row joins a
 * range, a resting position, the pad's getter and setter, a formatter and a lit test, so callers
 * can treat every knob alike. A position passes through KnobMapping to become the pad's value, and
 * the read-outs and lit tests work on that value, not on the position.
 */
#include "Q27AU/editor/KnobMapping.h"

#include "Q27AU/editor/WholeNumber.h"
#include "Q27AU/model/PadSlot.h"

#include <cmath>

namespace q27 {

namespace {

// Below these the knob counts as at rest and reads as such.
constexpr float kSpeedRest = 0.005f;
constexpr float kVolumeRest = 0.999f;
constexpr float kEnvelopeRest = 0.001f;
constexpr float kCentreRest = 0.01f; // pan, tone, drive, crush
constexpr float kEnvelopeMilliseconds = 500;

QString number(std::int64_t n) {
    return QString::number(n);
}

// An exact comparison is enough for what the knob writes, because its mapping is stepped to whole
// numbers.
bool pitchLit(float pitch) {
    return pitch != 0;
}
bool speedLit(float speed) {
    return std::fabs(speed - 1) > kSpeedRest;
}
// Only a lowered volume lights up: one above 1, such as 1.4, counts as at rest.
bool volumeLit(float volume) {
    return volume < kVolumeRest;
}
bool envelopeLit(float value) {
    return value > kEnvelopeRest;
}
bool centredLit(float value) {
    return std::fabs(value) >= kCentreRest;
}
bool amountLit(float value) {
    return value >= kCentreRest;
}

} // namespace

// On the PITCH range, position 0.3 gives -12 + 24 × 0.3 = -4.8, which steps to -5.
float KnobMapping::value(float position) const {
    const float v = lo + (hi - lo) * position;
    return stepped ? std::round(v) : v;
}

float SoundKnob::position(const PadSlot& pad) const {
    return mapping.position((pad.*get)());
}

void SoundKnob::setPosition(PadSlot& pad, float position) const {
    (pad.*set)(mapping.value(position));
}

// The third column is a position, not a value: 0.5 on SPEED means 0.5 + 1 × 0.5 = 1, the normal
// speed.
const std::array<SoundKnob, 9>& soundKnobs() {
    static const std::array<SoundKnob, 9> knobs{{
        {"PITCH", {-12, 12, true}, 0.5f, &PadSlot::pitch, &PadSlot::setPitch, pitchReadout, pitchLit},
        {"SPEED", {0.5f, 1.5f}, 0.5f, &PadSlot::speed, &PadSlot::setSpeed, speedReadout, speedLit},
        {"VOLUME", {0, 1}, 1, &PadSlot::volume, &PadSlot::setVolume, percentReadout, volumeLit},
        {"ATTACK", {0, 1}, 0, &PadSlot::attack, &PadSlot::setAttack, envelopeReadout, envelopeLit},
        {"RELEASE", {0, 1}, 0, &PadSlot::release, &PadSlot::setRelease, envelopeReadout, envelopeLit},
        {"PAN", {-1, 1}, 0.5f, &PadSlot::pan, &PadSlot::setPan, panReadout, centredLit},
        {"TONE", {-1, 1}, 0.5f, &PadSlot::tone, &PadSlot::setTone, toneReadout, centredLit},
        {"DRIVE", {0, 1}, 0, &PadSlot::drive, &PadSlot::setDrive, percentReadout, amountLit},
        {"CRUSH", {0, 1}, 0, &PadSlot::crush, &PadSlot::setCrush, percentReadout, amountLit},
    }};
    return knobs;
}

QString pitchReadout(float pitch) {
    const std::int64_t n = wholeNumber(pitch);
    return (n > 0 ? QStringLiteral("+") : QString()) + number(n) + QStringLiteral(" st");
}

QString speedReadout(float speed) {
    return number(nearestWholeNumber(speed * 100.0f)) + QStringLiteral("%");
}

// The factor has to stay a float: 0.57f * 100.0f rounds to exactly 57, where a double product
// would be just below it.
QString percentReadout(float value) {
    return number(wholeNumber(value * 100.0f)) + QStringLiteral("%");
}

QString envelopeReadout(float value) {
    return number(wholeNumber(value * kEnvelopeMilliseconds)) + QStringLiteral(" ms");
}

// Uses the same threshold as centredLit(), so "C" is never shown lit. The side is carried by the
// letter and the number is made positive: -0.5 reads "L50".
QString panReadout(float pan) {
    if (std::fabs(pan) < kCentreRest) return QStringLiteral("C");
    return pan < 0 ? QStringLiteral("L") + number(wholeNumber(-pan * 100.0f))
                   : QStringLiteral("R") + number(wholeNumber(pan * 100.0f));
}

QString toneReadout(float tone) {
    if (std::fabs(tone) < kCentreRest) return QStringLiteral("OFF");
    return tone < 0 ? QStringLiteral("LP ") + number(wholeNumber(-tone * 100.0f)) + QStringLiteral("%")
                    : QStringLiteral("HP ") + number(wholeNumber(tone * 100.0f)) + QStringLiteral("%");
}

} // namespace q27
