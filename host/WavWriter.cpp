#include "host/WavWriter.h"

#include "host/HostFailure.h"
#include "platform/HugePages.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace q27::host {

namespace {

// The samples go to the file as they lie in memory: WAV is little-endian.
static_assert(std::endian::native == std::endian::little, "WAV samples are written as they lie in memory");

// Frames gathered before one write: 512 KiB of float stereo. Each write to a file costs a fixed
// amount on top of its bytes, and a long render makes thousands; writes of 2 MiB made hour-long renders
// slower again once memory filled with cached files. On a huge page the buffer costs one page fault.
constexpr std::size_t kBufferFrames = 65536;

constexpr std::uint32_t kFormatPcm = 1;
constexpr std::uint32_t kFormatIeeeFloat = 3;
constexpr std::uint64_t kSizeInDs64 = 0xFFFFFFFF; // an RF64 size field whose value is in the ds64 chunk

std::uint32_t bytesPerFrame(SampleFormat format) {
    return format == SampleFormat::pcm16 ? 4 : 8;
}

// The fields of a RIFF header, little-endian.
class RiffBytes {
public:
    void tag(const char (&fourcc)[5]) { bytes_.insert(bytes_.end(), fourcc, fourcc + 4); }
    void u16(std::uint64_t value) { put(value, 2); }
    void u32(std::uint64_t value) { put(value, 4); }
    void u64(std::uint64_t value) { put(value, 8); }
    const std::vector<char>& bytes() const { return bytes_; }

private:
    void put(std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    std::vector<char> bytes_;
};

// Everything before the samples of `frames` stereo frames. libsndfile cannot write a float file's
// `fmt ` chunk with its cbSize, which readers such as sox expect of any format but PCM, hence our own.
// The length depends on the format alone, so the final header overwrites the first in place.
std::vector<char> wavHeader(SampleFormat format, int sampleRate, bool rf64, std::int64_t frames) {
    const bool isFloat = format == SampleFormat::float32;
    const std::uint64_t blockAlign = bytesPerFrame(format);
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(frames) * blockAlign;
    const auto build = [&](std::uint64_t riffBytes) {
        RiffBytes h;
        h.tag(rf64 ? "RF64" : "RIFF");
        h.u32(rf64 ? kSizeInDs64 : riffBytes);
        h.tag("WAVE");
        if (rf64) {
            h.tag("ds64");
            h.u32(28);
            h.u64(riffBytes);
            h.u64(dataBytes);
            h.u64(static_cast<std::uint64_t>(frames));
            h.u32(0); // no table of other chunk sizes
        }
        h.tag("fmt ");
        h.u32(isFloat ? 18 : 16);
        h.u16(isFloat ? kFormatIeeeFloat : kFormatPcm);
        h.u16(2);
        h.u32(static_cast<std::uint64_t>(sampleRate));
        h.u32(static_cast<std::uint64_t>(sampleRate) * blockAlign);
        h.u16(blockAlign);
        h.u16(blockAlign / 2 * 8); // bits per sample
        if (isFloat) {
            h.u16(0); // cbSize: no extension follows
            h.tag("fact");
            h.u32(4);
            h.u32(std::min<std::uint64_t>(static_cast<std::uint64_t>(frames), kSizeInDs64));
        }
        h.tag("data");
        h.u32(rf64 ? kSizeInDs64 : dataBytes);
        return h.bytes();
    };
    // The RIFF size counts everything after its own field.
    return build(build(0).size() - 8 + dataBytes);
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

// As libsndfile converts with clipping on, so 16-bit files keep the samples they always had: 32768
// steps to full scale, rounded down; levels past it clip instead of wrapping round, and a NaN is
// silence.
std::int16_t toPcm16(float sample) noexcept {
    const float scaled = sample * 2147483648.0f; // exact: a power of two
    if (scaled >= 2147483648.0f) return 32767;
    if (scaled <= -2147483648.0f) return -32768;
    if (std::isnan(scaled)) return 0;
    return static_cast<std::int16_t>(std::lrint(scaled) >> 16);
}

} // namespace

WavWriter::WavWriter(const NativePath& path, int sampleRate, SampleFormat format, std::int64_t frames)
    : path_(path), file_(path), sampleRate_(sampleRate), format_(format),
      // WAV counts its data in 32 bits; leave room for the header.
      rf64_(frames >= (std::int64_t{1} << 32) / bytesPerFrame(format) - 1024),
      interleaved_(huge_pages::allocate<float>(2 * kBufferFrames)) {
    if (format == SampleFormat::pcm16) pcm16_.resize(2 * kBufferFrames);
    const std::vector<char> header = wavHeader(format_, sampleRate_, rf64_, frames);
    dataOffset_ = static_cast<std::int64_t>(header.size());
    writeAt(header.data(), header.size(), 0);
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
    const std::size_t samples = 2 * buffered_;
    const std::int64_t offset = dataOffset_ + framesWritten_ * bytesPerFrame(format_);
    if (format_ == SampleFormat::pcm16) {
        std::transform(interleaved_.get(), interleaved_.get() + samples, pcm16_.begin(), toPcm16);
        writeAt(pcm16_.data(), samples * sizeof(std::int16_t), offset);
    } else {
        writeAt(interleaved_.get(), samples * sizeof(float), offset);
    }
    framesWritten_ += static_cast<std::int64_t>(buffered_);
    buffered_ = 0;
}

void WavWriter::writeAt(const void* bytes, std::size_t size, std::int64_t offset) {
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::pwrite(file_.descriptor(), at, size, offset);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) throw cannotWrite(path_, errorText(errno));
        if (written == 0) throw cannotWrite(path_, errorText(ENOSPC));
        at += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
}

void WavWriter::commit() {
    flush();
    const std::vector<char> header = wavHeader(format_, sampleRate_, rf64_, framesWritten_);
    if (!rf64_ && static_cast<std::uint64_t>(dataOffset_ + framesWritten_ * bytesPerFrame(format_)) > kSizeInDs64)
        throw cannotWrite(path_, "more frames than a WAV file can count");
    writeAt(header.data(), header.size(), 0);
    file_.commit();
}

} // namespace q27::host
