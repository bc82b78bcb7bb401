#include "Q27AU/engine/realtime/PadSamplerKernel.h"

#include "platform/rt/FlushToZero.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <mutex>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace q27 {

namespace {

// Brings a position at or past the last frame back into the loop [0, last). One subtraction covers
// every step shorter than the loop; a larger step (a tiny loop at a high rate ratio) needs the rest.
double wrapped(double pos, double last) noexcept {
    pos -= last;
    return pos < last ? pos : std::fmod(pos, last);
}

// Adds one interpolated frame. The caller guarantees pos < last, so i + 1 never passes the last frame.
inline void mixFrame(const float* l, const float* r, double pos, float amplitude, float& left,
                     float& right) noexcept {
    const auto i = static_cast<std::int64_t>(pos);
    const auto frac = static_cast<float>(pos - static_cast<double>(i));
    left += (l[i + 1] * frac + l[i] * (1 - frac)) * amplitude;
    right += (r[i + 1] * frac + r[i] * (1 - frac)) * amplitude;
}

// A stretch of frames whose positions pos + j * stride are exactly the values the frame-by-frame sum
// pos += step produces, so the frames can be computed independently of each other (and vectorised).
struct ExactRun {
    double stride = 0;
    std::uint32_t count = 0;
};

// Inside the binade [2^e, 2^(e+1)) every double is a multiple of the grid 2^(e-52), so adding `step`
// and rounding to that grid adds the same `stride` (step rounded to the grid) every time, as long as
// the sum stays inside the binade and step is not exactly halfway between two grid points (where
// round-half-even alternates). The run ends before the binade's top, before `last`, or after
// maxCount frames; it is empty where that reasoning does not apply.
ExactRun exactRun(double pos, double step, double last, std::uint32_t maxCount) noexcept {
    constexpr double kIndexLimit = 2147483647.0; // frame indexes are computed as int
    if (!(pos >= 1) || !(last < kIndexLimit)) return {};
    // pos is a normal positive double: its biased exponent gives the binade and its grid directly.
    const auto exponent = std::bit_cast<std::uint64_t>(pos) >> 52;
    const double grid = std::bit_cast<double>((exponent - 52) << 52);
    const double gridsPerFrame = std::bit_cast<double>((2098 - exponent) << 52); // 1 / grid, exactly
    const double top = std::bit_cast<double>((exponent + 1) << 52);
    const double units = step * gridsPerFrame;
    if (!(units < 0x1p53)) return {};
    const auto whole = static_cast<std::int64_t>(units);
    const double fraction = units - static_cast<double>(whole);
    if (fraction == 0.5) return {};
    const double stride = static_cast<double>(whole + (fraction > 0.5 ? 1 : 0)) * grid;
    const double bound = std::min(last, top);
    maxCount = std::min<std::uint32_t>(maxCount, kIndexLimit);
    if (stride == 0) return {0, maxCount};
    // An estimate, then corrected to the exact count: positions below the bound are exact.
    const double estimate = (bound - pos) / stride;
    auto count = estimate < maxCount ? static_cast<std::uint32_t>(estimate) : maxCount;
    while (count > 0 && pos + (count - 1) * stride >= bound)
        --count;
    while (count < maxCount && pos + count * stride < bound)
        ++count;
    return {stride, count};
}

// The steady (not fading) frames j = from ... count - 1 of a run, one by one.
void mixRunFrames(const float* l, const float* r, double pos, double stride, float amplitude, float* left,
                  float* right, int from, int count) noexcept {
    for (int j = from; j < count; ++j) {
        const double p = pos + static_cast<double>(j) * stride;
        const int i = static_cast<int>(p);
        const auto frac = static_cast<float>(p - static_cast<double>(i));
        left[j] += (l[i + 1] * frac + l[i] * (1 - frac)) * amplitude;
        right[j] += (r[i + 1] * frac + r[i] * (1 - frac)) * amplitude;
    }
}

// Step 1 from a whole position: frame j reads sample j as it is. The interpolation would weigh the
// next sample by 0 and this one by 1, which changes no finite sample, so this is the same to the bit.
void mixUnitStepFrames(const float* l, const float* r, float amplitude, float* left, float* right,
                       std::uint32_t from, std::uint32_t count) noexcept {
    for (std::uint32_t j = from; j < count; ++j) {
        left[j] += l[j] * amplitude;
        right[j] += r[j] * amplitude;
    }
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void mixUnitStepAvx2(const float* l, const float* r, float amplitude, float* left,
                                             float* right, std::uint32_t count) noexcept {
    const __m256 gain = _mm256_set1_ps(amplitude);
    std::uint32_t j = 0;
    for (; count - j >= 8; j += 8) {
        _mm256_storeu_ps(
            left + j, _mm256_add_ps(_mm256_loadu_ps(left + j), _mm256_mul_ps(_mm256_loadu_ps(l + j), gain)));
        _mm256_storeu_ps(right + j, _mm256_add_ps(_mm256_loadu_ps(right + j),
                                                  _mm256_mul_ps(_mm256_loadu_ps(r + j), gain)));
    }
    mixUnitStepFrames(l, r, amplitude, left, right, j, count);
}
#endif

#if defined(__x86_64__)
// The frames at i and i + 1 of eight consecutive positions, permuted out of a window that starts at the
// first position's frame. Eight positions at a stride of at most 1 span at most 7 frames (a window of
// 8 + 1 frames); at a stride of at most 2, at most 14 (a window of 16 + 1).
struct Neighbours {
    __m256 at;
    __m256 next;
};
template <bool kWide>
[[gnu::target("avx2")]] inline Neighbours neighbours(const float* window, __m256i offset,
                                                     __m256 upperHalf) noexcept {
    if constexpr (kWide) {
        return {_mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(window), offset),
                                 _mm256_permutevar8x32_ps(_mm256_loadu_ps(window + 8), offset), upperHalf),
                _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(window + 1), offset),
                                 _mm256_permutevar8x32_ps(_mm256_loadu_ps(window + 9), offset), upperHalf)};
    } else {
        return {_mm256_permutevar8x32_ps(_mm256_loadu_ps(window), offset),
                _mm256_permutevar8x32_ps(_mm256_loadu_ps(window + 1), offset)};
    }
}

// The same arithmetic as mixRunFrames, eight frames at a time and in the same order of operations, so
// the results are the same to the bit. Near the buffer's end, where the window would reach past the
// last frame, the remaining frames go one by one.
template <bool kWide>
[[gnu::target("avx2")]] void mixRunAvx2(const float* l, const float* r, int lastFrame, double pos,
                                        double stride, float amplitude, float* left, float* right,
                                        int count) noexcept {
    constexpr int kWindow = kWide ? 16 : 8;
    // Positions advance by adding 8 strides: every sum is a position of the run, which the double
    // holds exactly, so the addition is exact and equals pos + j * stride.
    const __m256d advance = _mm256_set1_pd(8 * stride);
    const __m256d strides = _mm256_set1_pd(stride);
    const __m256 gain = _mm256_set1_ps(amplitude);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256i seven = _mm256_set1_epi32(7);
    __m256d lowPos = _mm256_add_pd(_mm256_set1_pd(pos), _mm256_mul_pd(_mm256_setr_pd(0, 1, 2, 3), strides));
    __m256d highPos = _mm256_add_pd(_mm256_set1_pd(pos), _mm256_mul_pd(_mm256_setr_pd(4, 5, 6, 7), strides));
    int j = 0;
    for (; j + 8 <= count;
         j += 8, lowPos = _mm256_add_pd(lowPos, advance), highPos = _mm256_add_pd(highPos, advance)) {
        const __m128i lowIndex = _mm256_cvttpd_epi32(lowPos);
        const __m128i highIndex = _mm256_cvttpd_epi32(highPos);
        const int first = _mm_cvtsi128_si32(lowIndex);
        if (first + kWindow > lastFrame) break;

        // Positions are positive: truncation is the whole part the index holds.
        const __m256 frac = _mm256_set_m128(
            _mm256_cvtpd_ps(
                _mm256_sub_pd(highPos, _mm256_round_pd(highPos, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC))),
            _mm256_cvtpd_ps(
                _mm256_sub_pd(lowPos, _mm256_round_pd(lowPos, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC))));
        const __m256 rest = _mm256_sub_ps(one, frac);
        const __m256i offset =
            _mm256_sub_epi32(_mm256_set_m128i(highIndex, lowIndex), _mm256_set1_epi32(first));
        const __m256 upperHalf = _mm256_castsi256_ps(_mm256_cmpgt_epi32(offset, seven));

        const Neighbours ls = neighbours<kWide>(l + first, offset, upperHalf);
        const __m256 leftFrame =
            _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(ls.next, frac), _mm256_mul_ps(ls.at, rest)), gain);
        _mm256_storeu_ps(left + j, _mm256_add_ps(_mm256_loadu_ps(left + j), leftFrame));
        const Neighbours rs = neighbours<kWide>(r + first, offset, upperHalf);
        const __m256 rightFrame =
            _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(rs.next, frac), _mm256_mul_ps(rs.at, rest)), gain);
        _mm256_storeu_ps(right + j, _mm256_add_ps(_mm256_loadu_ps(right + j), rightFrame));
    }
    mixRunFrames(l, r, pos, stride, amplitude, left, right, j, count);
}

// GCC 12's AVX-512 headers start some results from a deliberately undefined register, which its
// inliner reports as maybe uninitialized.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The AVX-512 form of the above, sixteen frames at a time. Sixteen positions at a stride of at most 1
// span at most 15 frames (a window of 16 + 1); at a stride of at most 2, at most 30 (a window of
// 32 + 1), of which one two-table permute picks both neighbours from the same 32 frames.
template <bool kWide>
[[gnu::target("avx512f")]] inline void neighbourFrames(const float* window, __m512i offset, __m512& at,
                                                       __m512& next) noexcept {
    if constexpr (kWide) {
        const __m512 low = _mm512_loadu_ps(window);
        const __m512 high = _mm512_loadu_ps(window + 16);
        at = _mm512_permutex2var_ps(low, offset, high);
        next = _mm512_permutex2var_ps(low, _mm512_add_epi32(offset, _mm512_set1_epi32(1)), high);
    } else {
        at = _mm512_permutexvar_ps(offset, _mm512_loadu_ps(window));
        next = _mm512_permutexvar_ps(offset, _mm512_loadu_ps(window + 1));
    }
}

[[gnu::target("avx512f")]] inline __m512 joined(__m256 low, __m256 high) noexcept {
    return _mm512_castpd_ps(
        _mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(low)), _mm256_castps_pd(high), 1));
}

[[gnu::target("avx512f")]] inline __m256 fractionalParts(__m512d positions) noexcept {
    return _mm512_cvtpd_ps(
        _mm512_sub_pd(positions, _mm512_roundscale_pd(positions, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)));
}

// The same arithmetic as mixRunFrames in the same order, so the same to the bit. The last frames of
// the run, fewer than sixteen, go through the same loop with the outputs masked to them; near the
// buffer's end, where the window would reach past the last frame, the remaining frames go one by one.
template <bool kWide>
[[gnu::target("avx512f")]] void mixRunAvx512(const float* l, const float* r, int lastFrame, double pos,
                                             double stride, float amplitude, float* left, float* right,
                                             int count) noexcept {
    constexpr int kWindow = kWide ? 32 : 16;
    // As in mixRunAvx2: every sum is a position of the run, held exactly, so adding 16 strides is exact.
    const __m512d advance = _mm512_set1_pd(16 * stride);
    const __m512d strides = _mm512_set1_pd(stride);
    const __m512 gain = _mm512_set1_ps(amplitude);
    const __m512 one = _mm512_set1_ps(1.0f);
    __m512d lowPos =
        _mm512_add_pd(_mm512_set1_pd(pos), _mm512_mul_pd(_mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), strides));
    __m512d highPos = _mm512_add_pd(_mm512_set1_pd(pos),
                                    _mm512_mul_pd(_mm512_setr_pd(8, 9, 10, 11, 12, 13, 14, 15), strides));
    int j = 0;
    for (; j < count;
         j += 16, lowPos = _mm512_add_pd(lowPos, advance), highPos = _mm512_add_pd(highPos, advance)) {
        const __m256i lowIndex = _mm512_cvttpd_epi32(lowPos);
        const int first = _mm_cvtsi128_si32(_mm256_castsi256_si128(lowIndex));
        if (first + kWindow > lastFrame) break;
        const __mmask16 lanes = count - j >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (count - j)) - 1);

        // Positions are positive: truncation is the whole part the index holds. Lanes past the run's
        // end compute from positions outside it, but their results are never stored.
        const __m512 frac = joined(fractionalParts(lowPos), fractionalParts(highPos));
        const __m512 rest = _mm512_sub_ps(one, frac);
        const __m512i offset = _mm512_sub_epi32(
            _mm512_inserti64x4(_mm512_castsi256_si512(lowIndex), _mm512_cvttpd_epi32(highPos), 1),
            _mm512_set1_epi32(first));

        __m512 at, next;
        neighbourFrames<kWide>(l + first, offset, at, next);
        const __m512 leftFrame =
            _mm512_mul_ps(_mm512_add_ps(_mm512_mul_ps(next, frac), _mm512_mul_ps(at, rest)), gain);
        _mm512_mask_storeu_ps(left + j, lanes,
                              _mm512_add_ps(_mm512_maskz_loadu_ps(lanes, left + j), leftFrame));
        neighbourFrames<kWide>(r + first, offset, at, next);
        const __m512 rightFrame =
            _mm512_mul_ps(_mm512_add_ps(_mm512_mul_ps(next, frac), _mm512_mul_ps(at, rest)), gain);
        _mm512_mask_storeu_ps(right + j, lanes,
                              _mm512_add_ps(_mm512_maskz_loadu_ps(lanes, right + j), rightFrame));
    }
    if (j < count) mixRunFrames(l, r, pos, stride, amplitude, left, right, j, count);
}
#pragma GCC diagnostic pop
#endif

int highestVectorisation() noexcept {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return int(PadSamplerKernel::Vectorisation::Avx512);
    if (__builtin_cpu_supports("avx2")) return int(PadSamplerKernel::Vectorisation::Avx2);
#endif
    return int(PadSamplerKernel::Vectorisation::None);
}

const int machineVectorisation = highestVectorisation();
std::atomic<int> vectorisationInUse{machineVectorisation};

void mixRun(const float* l, const float* r, int lastFrame, double pos, double stride, float amplitude,
            float* left, float* right, int count) noexcept {
#if defined(__x86_64__)
    using enum PadSamplerKernel::Vectorisation;
    const auto vectorisation =
        PadSamplerKernel::Vectorisation(vectorisationInUse.load(std::memory_order_relaxed));
    if (vectorisation == Avx512 && stride <= 1)
        return mixRunAvx512<false>(l, r, lastFrame, pos, stride, amplitude, left, right, count);
    if (vectorisation == Avx512 && stride <= 2)
        return mixRunAvx512<true>(l, r, lastFrame, pos, stride, amplitude, left, right, count);
    if (vectorisation >= Avx2 && stride <= 1)
        return mixRunAvx2<false>(l, r, lastFrame, pos, stride, amplitude, left, right, count);
    if (vectorisation >= Avx2 && stride <= 2)
        return mixRunAvx2<true>(l, r, lastFrame, pos, stride, amplitude, left, right, count);
#endif
    mixRunFrames(l, r, pos, stride, amplitude, left, right, 0, count);
}

void mixUnitStep(const float* l, const float* r, float amplitude, float* left, float* right,
                 std::uint32_t count) noexcept {
#if defined(__x86_64__)
    if (vectorisationInUse.load(std::memory_order_relaxed) >= int(PadSamplerKernel::Vectorisation::Avx2))
        return mixUnitStepAvx2(l, r, amplitude, left, right, count);
#endif
    mixUnitStepFrames(l, r, amplitude, left, right, 0, count);
}

[[maybe_unused]] bool allFinite(const float* samples, std::uint32_t frames) noexcept {
    return std::all_of(samples, samples + frames, [](float sample) { return std::isfinite(sample); });
}

} // namespace

PadSamplerKernel::Vectorisation PadSamplerKernel::vectorisation() noexcept {
    return Vectorisation(vectorisationInUse.load(std::memory_order_relaxed));
}

PadSamplerKernel::Vectorisation PadSamplerKernel::limitVectorisation(Vectorisation highest) noexcept {
    vectorisationInUse.store(std::min(int(highest), machineVectorisation), std::memory_order_relaxed);
    return vectorisation();
}

// Every list keeps the capacity reserved here: appends stop short of it, clear() keeps it, and the
// exchange hands each list's storage to the other side, so nothing is ever allocated after this.
PadSamplerKernel::PadSamplerKernel() : table_(PadTable::empty()) {
    pending_.reserve(kEventCapacity);
    drainBuf_.reserve(kEventCapacity);
    own_.reserve(kEventCapacity);
}

bool PadSamplerKernel::enqueue(const Event& event) noexcept {
    Q27_ASSERT_OUTSIDE_RENDER();
    std::lock_guard guard(lock_);
    if (pending_.size() == kEventCapacity) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    pending_.push_back(event);
    return true;
}

bool PadSamplerKernel::enqueueOnRenderThread(const Event& event) noexcept {
    Q27_ASSERT_RENDER_THREAD(renderThread_);
    if (own_.size() == kEventCapacity) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    own_.push_back(event);
    return true;
}

void PadSamplerKernel::reset() noexcept {
    renderThread_.forget();
    voices_.fill(Voice{});
    own_.clear();
    std::lock_guard guard(lock_);
    pending_.clear();
}

bool PadSamplerKernel::setRenderRate(double rate) noexcept {
    reset();
    if (!(rate > 0 && std::isfinite(rate))) return false;
    renderRate_ = rate;
    return true;
}

void PadSamplerKernel::setTable(std::shared_ptr<const PadTable> table) {
    Q27_ASSERT_OUTSIDE_RENDER();
    table_.install(table ? std::move(table) : PadTable::empty());
    table_.awaitRetired(); // so a replaced kit's buffers are freed now, on this thread
}

void PadSamplerKernel::render(float* left, float* right, std::uint32_t frames) noexcept {
    const RenderThread::Call call(renderThread_);
    const ScopedFlushToZero flushToZero;
    const auto table = table_.read(); // this call plays this table, whatever is installed meanwhile

    // The other threads' events waited longer than the render thread's own, which this host call made.
    drainBuf_.clear();
    if (lock_.try_lock()) {
        pending_.swap(drainBuf_);
        lock_.unlock();
    }
    for (const Event& event : drainBuf_)
        apply(event, *table);
    for (const Event& event : own_)
        apply(event, *table);
    own_.clear();

    std::fill_n(left, frames, 0.0f);
    std::fill_n(right, frames, 0.0f);

    const auto fadeStep = static_cast<float>(1.0 / (renderRate_ * 0.004)); // a linear 4 ms fade
    for (int pad = 0; pad < kPadCount; ++pad) {
        Voice& voice = voices_[pad];
        if (!voice.active) continue;
        const PadBuffer* buffer = table->pads[pad].get();
        if (!buffer || !buffer->playable()) {
            voice.active = false;
            continue;
        }
        renderVoice(voice, *buffer, left, right, frames, fadeStep);
    }
    assert(allFinite(left, frames) && allFinite(right, frames) && "rendered samples are numbers");
}

void PadSamplerKernel::apply(const Event& event, const PadTable& table) noexcept {
    const bool padInRange = event.pad >= 0 && event.pad < kPadCount;
    switch (event.kind) {
    case Event::kTrigger:
        if (padInRange && table.pads[event.pad]) voices_[event.pad] = Voice{true, 0, event.vel, false, 1};
        break;
    case Event::kRelease:
        if (padInRange && voices_[event.pad].active) {
            const PadBuffer* buffer = table.pads[event.pad].get();
            if (buffer && (buffer->gate || buffer->loop)) voices_[event.pad].fading = true;
        }
        break;
    case Event::kStopAll:
        for (Voice& voice : voices_)
            if (voice.active) voice.fading = true;
        break;
    default:
        break;
    }
}

// Per frame: end or wrap at the last frame, interpolate between the two neighbouring frames, apply
// the fade, add to both outputs, advance by step. Steady frames go in exact runs (above), or without
// interpolation at step 1 from a whole position, which is every buffer made at the render rate;
// fading frames, at most 4 ms of them, one by one, since the fade itself is a running sum.
void PadSamplerKernel::renderVoice(Voice& voice, const PadBuffer& buffer, float* left, float* right,
                                   std::uint32_t frames, float fadeStep) const noexcept {
    const float* l = buffer.l.data();
    const float* r = buffer.right();
    const auto last = static_cast<double>(buffer.frames() - 1);
    const double step = buffer.sampleRate / renderRate_;
    if (!std::isfinite(step)) { // rates too far apart to play
        voice.active = false;
        return;
    }
    const float amplitude = buffer.gain * voice.vel;

    double pos = voice.pos;
    std::uint32_t k = 0;
    while (k < frames) {
        if (pos >= last) {
            if (!buffer.loop || voice.fading) {
                voice.active = false;
                break;
            }
            pos = wrapped(pos, last);
        }
        if (voice.fading) {
            float fade = voice.fade;
            for (; k < frames && pos < last; ++k) {
                fade -= fadeStep;
                if (fade <= 0) {
                    voice.active = false;
                    break;
                }
                mixFrame(l, r, pos, amplitude * fade, left[k], right[k]);
                pos += step;
            }
            voice.fade = fade;
            if (!voice.active) break;
        } else if (step == 1 && pos == std::floor(pos)) {
            // pos < last and both are whole, so every frame up to the last is read, none past it.
            const auto count = static_cast<std::uint32_t>(std::min(double(frames - k), last - pos));
            const auto first = static_cast<std::size_t>(pos);
            mixUnitStep(l + first, r + first, amplitude, left + k, right + k, count);
            pos += count;
            k += count;
        } else if (const ExactRun run = exactRun(pos, step, last, frames - k); run.count > 0) {
            mixRun(l, r, static_cast<int>(last), pos, run.stride, amplitude, left + k, right + k,
                   static_cast<int>(run.count));
            pos += (run.count - 1) * run.stride; // the run's last position, exact
            pos += step;
            k += run.count;
        } else {
            mixFrame(l, r, pos, amplitude, left[k], right[k]);
            pos += step;
            ++k;
        }
    }
    voice.pos = pos;
}

} // namespace q27
