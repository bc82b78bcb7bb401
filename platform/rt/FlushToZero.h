#pragma once
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace q27 {

// Flush-to-zero and denormals-are-zero on the calling thread while it lives; the caller's mode comes
// back afterwards. A tail that decays below the smallest normal float then costs what any other
// sample costs instead of many times more, and the host's own arithmetic is left as it was.
class ScopedFlushToZero {
public:
    ScopedFlushToZero() noexcept : saved_(read()) {
        if ((saved_ & kBits) != kBits) write(saved_ | kBits);
    }
    ~ScopedFlushToZero() {
        if ((saved_ & kBits) != kBits) write(saved_);
    }
    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

private:
#if defined(__x86_64__) || defined(__i386__)
    static constexpr std::uint64_t kBits =
        0x8040; // MXCSR: flush to zero (bit 15), denormals are zero (bit 6)
    static std::uint64_t read() noexcept {
        return _mm_getcsr();
    }
    static void write(std::uint64_t mode) noexcept {
        _mm_setcsr(static_cast<unsigned>(mode));
    }
#elif defined(__aarch64__)
    static constexpr std::uint64_t kBits = 1u << 24; // FPCR.FZ: both directions in one bit
    static std::uint64_t read() noexcept {
        return __builtin_aarch64_get_fpcr64();
    }
    static void write(std::uint64_t mode) noexcept {
        __builtin_aarch64_set_fpcr64(mode);
    }
#else
    static constexpr std::uint64_t kBits = 0; // no control here: the mode stays the platform's
    static std::uint64_t read() noexcept {
        return 0;
    }
    static void write(std::uint64_t) noexcept {}
#endif
    std::uint64_t saved_;
};

} // namespace q27
