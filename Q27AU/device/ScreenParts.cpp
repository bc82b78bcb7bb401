/*
 * Restores the stored transport and face settings, derives one transport mode from three flags,
 * and keeps waveform peaks by sample file, announcing only real changes to them.
 */
#include "Q27AU/device/ScreenParts.h"

namespace q27 {

TransportState::TransportState(const UserDefaults& defaults)
    : metroOn_(defaults.boolValue("metroOn.v2").value_or(false)),
      familySync_(defaults.boolValue("familySync.v1").value_or(false)) {}

TransportState::Mode TransportState::mode() const {
    // Recording hides playing, and playing hides an armed flag that is still set.
    if (isPatternRecording_) return Mode::recording;
    if (isPatternPlaying_) return Mode::playing;
    return recArmed_ ? Mode::armed : Mode::idle;
}

void LastPadState::cacheWaveform(const QString& path, std::vector<float> peaks) {
    Q27_ASSERT_MAIN_THREAD();
    auto [entry, added] = waveformCache_.try_emplace(path);
    // A path new to the cache is announced even when its peaks are empty.
    if (!added && entry->second == peaks) return;
    entry->second = std::move(peaks);
    emit changed();
}

void LastPadState::forgetWaveform(const QString& path) {
    Q27_ASSERT_MAIN_THREAD();
    if (waveformCache_.erase(path) > 0) emit changed();
}

FaceSettings::FaceSettings(const std::shared_ptr<UserDefaults>& defaults)
    : velocitySense_(defaults, "velocitySense", 0.9), outPort_(defaults, "q27.outPort.v1", 1),
      fxFilter_(defaults, "q27.fxFilter", 0.5), fxDelay_(defaults, "q27.fxDelay", 0),
      fxReverb_(defaults, "q27.fxReverb", 0), fxCrush_(defaults, "q27.fxCrush", 0),
      fxComp_(defaults, "q27.fxComp", 0) {}

} // namespace q27
