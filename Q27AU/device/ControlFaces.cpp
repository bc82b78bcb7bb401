#include "Q27AU/device/ControlFaces.h"

#include "Q27AU/model/PadSlot.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>

namespace q27 {

namespace {
constexpr std::size_t waveformBars = 32;
constexpr std::size_t waveformStubs = 28;
constexpr float stubValue = 0.08f;
constexpr double waveformReach = 0.6; // of the strip's height, for a full-scale peak
constexpr double lowestBar = 1.5;
} // namespace

// Truncation goes toward zero, so 119.9 gives 119 where rounding would give 120. The cast needs a
// finite value within the integer's range.
std::int64_t wholeBpm(double bpm) {
    return std::int64_t(std::trunc(bpm));
}

QString tempoReadoutText(double bpm) {
    return QStringLiteral("♩ %1").arg(wholeBpm(bpm));
}

std::array<ButtonFace, 4> transportButtonFaces(Q27DeviceScreen::Transport transport, bool metroOn,
                                               bool familySync) {
    using Transport = Q27DeviceScreen::Transport;
    // Recording counts as playing too, so PLAY offers Stop in both states. An armed transport only
    // lights REC, which keeps its record symbol and name until recording begins.
    const bool playing = transport == Transport::playing || transport == Transport::recording;
    const bool recording = transport == Transport::recording;
    return {{
        {playing ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"),
         playing ? QStringLiteral("Stop the pattern") : QStringLiteral("Play the pattern"), playing},
        {recording ? QStringLiteral("stop.circle") : QStringLiteral("record.circle"),
         recording ? QStringLiteral("Stop recording") : QStringLiteral("Record a pattern"),
         recording || transport == Transport::armed},
        {QStringLiteral("metronome"),
         metroOn ? QStringLiteral("Metronome on") : QStringLiteral("Metronome off"), metroOn},
        {QStringLiteral("dot.radiowaves.left.and.right"),
         familySync ? QStringLiteral("Family sync on — the synth follows")
                    : QStringLiteral("Family sync off"),
         familySync},
    }};
}

FxReadout fxReadout(bool isFilter, double value) {
    QString text;
    // The band's edges are exclusive: 0.45 and 0.55 themselves still read OFF, 0.44 reads LP and
    // 0.56 reads HP.
    if (!isFilter)
        text = text::printed("%.0f%%", value * 100);
    else if (value < 0.45)
        text = QStringLiteral("LP");
    else if (value > 0.55)
        text = QStringLiteral("HP");
    else
        text = QStringLiteral("OFF");
    return {text, value > 0.02};
}

bool touchVelocityIsOn(double velocitySense) {
    return velocitySense > 0.01;
}

QString touchVelocityAccessibleName(double velocitySense) {
    return touchVelocityIsOn(velocitySense) ? QStringLiteral("Touch velocity on — tap for fixed level")
                                            : QStringLiteral("Fixed level — tap for touch velocity");
}

QString bankChipText(const QString& letter, const QString& name) {
    return letter + QStringLiteral(" · ") +
           (name.isEmpty() ? QStringLiteral("BANK") : text::uppercased(name));
}

// The cut comes before the upper-casing, so the 12 counts characters of the name as it is stored.
QString kitName12(const QString& name) {
    return name.isEmpty() ? QStringLiteral("BANK") : text::uppercased(text::graphemePrefix(name, 12));
}

QString outputReadoutText() {
    constexpr double latencyMilliseconds = 0;
    return text::printed("OUT %.0f MS", latencyMilliseconds);
}

LastPadLines lastPadLines(const PadSlot* lastPad) {
    using Style = LastPadLines::Style;
    // This test has to stay first, as everything below reads through the pointer.
    if (!lastPad)
        return {QStringLiteral("—"), QStringLiteral("TAP A PAD"), Style::hint,
                QStringLiteral("Tap a pad first")};
    const QString name = lastPad->sampleName();
    const QString line1 =
        name.isEmpty() ? QStringLiteral("EMPTY") : text::uppercased(text::graphemePrefix(name, 14));
    const QString label = lastPad->label();
    // The sample decides between edit and load, not the name: a pad with a name but no sample
    // still offers LOAD.
    if (lastPad->hasSample())
        return {line1, QStringLiteral("PAD %1 ›").arg(label), Style::edit,
                QStringLiteral("Edit pad ") + label};
    return {line1, QStringLiteral("PAD %1 · LOAD").arg(label), Style::loadTag,
            QStringLiteral("Load a sample onto pad ") + label};
}

std::vector<double> miniWaveformHeights(const std::vector<float>& values, double h) {
    // The stubs pass through the same formula as real values. In a strip 40 high each gets 0.08 *
    // 0.6 * 40 = 1.92, while at 20 high the result of 0.96 is raised to 1.5. The vector lives to
    // the end of the function because the next line may bind a reference to it.
    const std::vector<float> stubs(waveformStubs, stubValue);
    const std::vector<float>& shown = values.empty() ? stubs : values;
    std::vector<double> heights;
    heights.reserve(std::min(shown.size(), waveformBars));
    for (std::size_t i = 0; i < shown.size() && i < waveformBars; ++i)
        heights.push_back(std::max(lowestBar, double(std::clamp(shown[i], 0.0f, 1.0f)) * waveformReach * h));
    return heights;
}

} // namespace q27
