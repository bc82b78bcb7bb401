#include "Q27AU/engine/AudioLoading.h"

#include "Q27AU/engine/Q27AUShared.h"
#include "platform/OutsideFile.h"

#include <sndfile.h>
#include <soxr.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

namespace q27 {

namespace {

constexpr std::size_t kConversionHeadroom = 64;
constexpr std::uint64_t kMaxFrames = std::numeric_limits<std::uint32_t>::max();

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// libsndfile keeps the reason for a failed open in globals that every open on any thread rewrites,
// and its text buffer can be torn. Loads open one at a time, so that no other load replaces the
// number between this open's failure and its reading; the number's fixed text says why. Hands the
// descriptor to libsndfile, which closes it whether the open succeeds or not.
SNDFILE* openSoundFile(OutsideFile source, SF_INFO& info, int& error) {
    static std::mutex opening;
    const std::lock_guard lock(opening);
    SNDFILE* file = sf_open_fd(source.release(), SFM_READ, &info, SF_TRUE);
    error = file ? SF_ERR_NO_ERROR : sf_error(nullptr);
    return file;
}

// Why a file was not loaded: one line each, the path first.
std::nullopt_t refuse(const QString& path, const QString& why) {
    Q27AUShared::log().error("load: %s: %s", qUtf8Printable(path), qUtf8Printable(why));
    return std::nullopt;
}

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
    OutsideFile source = OutsideFile::open(path, outside_file_limit::kSample);
    if (!source.isOpen()) {
        Q27AUShared::log().error("load: %s", qUtf8Printable(source.reason()));
        return std::nullopt;
    }
    SF_INFO info{};
    int openError = SF_ERR_NO_ERROR;
    const std::unique_ptr<SNDFILE, SoundFileCloser> file(openSoundFile(std::move(source), info, openError));
    if (!file) return refuse(path, sf_error_number(openError));
    if (info.frames <= 0 || info.channels <= 0 || info.samplerate <= 0)
        return refuse(path, "no audio in the file");
    if (static_cast<std::uint64_t>(info.frames) > kMaxFrames)
        return refuse(path, "longer than a 32-bit frame count");

    try {
        const auto frames = static_cast<std::size_t>(info.frames);
        std::vector<float> interleaved(frames * static_cast<std::size_t>(info.channels));
        const sf_count_t read = sf_readf_float(file.get(), interleaved.data(), info.frames);
        if (sf_error(file.get()) != SF_ERR_NO_ERROR) return refuse(path, sf_strerror(file.get()));
        if (read <= 0) return refuse(path, "no audio could be read");

        PcmBuffer buffer = stereoFromInterleaved(interleaved, static_cast<std::size_t>(read), info.channels,
                                                 info.samplerate);
        if (buffer.sampleRate == standardFormat.sampleRate) return buffer;
        std::optional<PcmBuffer> converted = convertToStandardRate(buffer);
        if (!converted) return refuse(path, "the conversion failed");
        return converted;
    } catch (const std::bad_alloc&) {
        return refuse(path, "not enough memory to hold it");
    }
}

} // namespace q27
