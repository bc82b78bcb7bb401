#include "Q27AU/engine/AudioLoading.h"

#include <QFile>
#include <sndfile.h>
#include <soxr.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <new>

namespace q27 {

namespace {

constexpr std::size_t kConversionHeadroom = 64;
constexpr std::uint64_t kMaxFrames = std::numeric_limits<std::uint32_t>::max();

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// The file's first two channels, or its one channel twice.
PcmBuffer stereoFromInterleaved(const std::vector<float>& interleaved, std::size_t frames, int channels,
                                double rate) {
    PcmBuffer out;
    out.sampleRate = rate;
    out.channels.assign(standardFormat.channels, std::vector<float>(frames));
    const auto stride = static_cast<std::size_t>(channels);
    const std::size_t right = channels >= 2 ? 1 : 0;
    for (std::size_t i = 0; i < frames; ++i) {
        out.channels[0][i] = interleaved[i * stride];
        out.channels[1][i] = interleaved[i * stride + right];
    }
    return out;
}

std::optional<PcmBuffer> convertToStandardRate(const PcmBuffer& in) {
    const std::size_t frames = in.frameLength();
    const double capacityFrames = static_cast<double>(frames) * standardFormat.sampleRate / in.sampleRate;
    if (capacityFrames + kConversionHeadroom > static_cast<double>(kMaxFrames)) return std::nullopt;
    const auto capacity = static_cast<std::size_t>(capacityFrames) + kConversionHeadroom;

    PcmBuffer out;
    out.sampleRate = standardFormat.sampleRate;
    out.channels.assign(standardFormat.channels, std::vector<float>(capacity));
    const float* inputs[] = {in.channels[0].data(), in.channels[1].data()};
    float* outputs[] = {out.channels[0].data(), out.channels[1].data()};

    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t produced = 0;
    const soxr_error_t error =
        soxr_oneshot(in.sampleRate, standardFormat.sampleRate, standardFormat.channels, inputs, frames,
                     nullptr, outputs, capacity, &produced, &io, &quality, nullptr);
    if (error) return std::nullopt;
    for (auto& channel : out.channels)
        channel.resize(produced);
    return out;
}

} // namespace

std::optional<PcmBuffer> loadPCM(const QString& path) {
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, SoundFileCloser> file(
        sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    if (!file) return std::nullopt;
    if (info.frames <= 0 || info.channels <= 0 || info.samplerate <= 0) return std::nullopt;
    if (static_cast<std::uint64_t>(info.frames) > kMaxFrames) return std::nullopt;

    try {
        const auto frames = static_cast<std::size_t>(info.frames);
        std::vector<float> interleaved(frames * static_cast<std::size_t>(info.channels));
        const sf_count_t read = sf_readf_float(file.get(), interleaved.data(), info.frames);
        if (read <= 0 || sf_error(file.get()) != SF_ERR_NO_ERROR) return std::nullopt;

        PcmBuffer buffer = stereoFromInterleaved(interleaved, static_cast<std::size_t>(read), info.channels,
                                                 info.samplerate);
        if (buffer.sampleRate == standardFormat.sampleRate) return buffer;
        return convertToStandardRate(buffer);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace q27
