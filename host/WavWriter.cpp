#include "host/WavWriter.h"

#include "host/HostFailure.h"
#include "platform/HugePages.h"

#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace q27::host {

namespace {

// Frames gathered before one write: 512 KiB of float stereo. Each write to a file costs a fixed
// amount on top of its bytes, and a long render makes thousands; writes of 2 MiB made hour-long renders
// slower again once memory filled with cached files. On a huge page the buffer costs one page fault.
constexpr std::size_t kBufferFrames = 65536;

HostFailure cannotWrite(const NativePath& path, const QString& reason) {
    return HostFailure(QStringLiteral("cannot write %1: %2").arg(path.shown(), reason));
}

// Left and right alternating, four frames at a time where SSE2 is there (it is on every x86-64).
void interleave(const float* left, const float* right, float* out, std::uint32_t frames) noexcept {
    std::uint32_t i = 0;
#if defined(__SSE2__)
    for (; frames - i >= 4; i += 4) {
        const __m128 l = _mm_loadu_ps(left + i);
        const __m128 r = _mm_loadu_ps(right + i);
        _mm_storeu_ps(out + std::size_t{2} * i, _mm_unpacklo_ps(l, r));
        _mm_storeu_ps(out + std::size_t{2} * i + 4, _mm_unpackhi_ps(l, r));
    }
#endif
    for (; i < frames; ++i) {
        out[std::size_t{2} * i] = left[i];
        out[std::size_t{2} * i + 1] = right[i];
    }
}

} // namespace

WavWriter::WavWriter(const NativePath& path, int sampleRate, SampleFormat format, std::int64_t frames)
    : path_(path), file_(path), interleaved_(huge_pages::allocate<float>(2 * kBufferFrames)) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    const int bytesPerFrame = format == SampleFormat::pcm16 ? 4 : 8;
    // WAV counts its data in 32 bits; leave room for the header.
    const bool fitsWav = frames < (std::int64_t{1} << 32) / bytesPerFrame - 1024;
    info.format = (fitsWav ? SF_FORMAT_WAV : SF_FORMAT_RF64) |
                  (format == SampleFormat::pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    // The descriptor stays the file's: libsndfile neither closes it on failure nor on sf_close.
    sound_ = sf_open_fd(file_.descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (!sound_) throw cannotWrite(path, QString::fromUtf8(sf_strerror(nullptr)));
    sf_command(sound_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Levels past full scale clip in 16 bits instead of wrapping round.
    sf_command(sound_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

WavWriter::~WavWriter() {
    if (sound_) sf_close(sound_);
}

void WavWriter::write(const float* left, const float* right, std::uint32_t frames) {
    while (frames > 0) {
        const auto taken =
            static_cast<std::uint32_t>(std::min<std::size_t>(frames, kBufferFrames - buffered_));
        interleave(left, right, interleaved_.get() + 2 * buffered_, taken);
        buffered_ += taken;
        left += taken;
        right += taken;
        frames -= taken;
        if (buffered_ == kBufferFrames) flush();
    }
}

void WavWriter::flush() {
    const auto frames = static_cast<sf_count_t>(buffered_);
    if (sf_writef_float(sound_, interleaved_.get(), frames) != frames)
        throw cannotWrite(path_, QString::fromUtf8(sf_strerror(sound_)));
    buffered_ = 0;
}

void WavWriter::commit() {
    flush();
    const int closed = sf_close(std::exchange(sound_, nullptr));
    if (closed != 0) throw cannotWrite(path_, QString::fromUtf8(sf_error_number(closed)));
    file_.commit();
}

} // namespace q27::host
