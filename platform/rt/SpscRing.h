#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <new>
#include <optional>
#include <type_traits>

namespace q27 {

// A bounded single-producer, single-consumer queue without locks: one thread pushes (the render
// thread, say), one other thread pops. push() and pop() never block and never allocate, so both are
// realtime-safe. When the ring is full, push() refuses the value and the consumer keeps what it had.
template <class T, std::size_t Capacity> class SpscRing {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");
    static_assert(std::is_trivially_copyable_v<T>, "values are copied in and out of the slots");

public:
    static constexpr std::size_t capacity() noexcept { return Capacity; }

    // Producer thread only. False when the ring is full (the value is dropped).
    bool push(const T& value) noexcept {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) == Capacity) return false;
        slots_[head & (Capacity - 1)] = value;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // Consumer thread only. The oldest value, or nothing when the ring is empty.
    std::optional<T> pop() noexcept {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return std::nullopt;
        const T value = slots_[tail & (Capacity - 1)];
        tail_.store(tail + 1, std::memory_order_release);
        return value;
    }

private:
    // The two counters only grow (wrapping at the integer's size is harmless for a power-of-two
    // capacity); they sit on separate cache lines so producer and consumer do not contend.
    alignas(64) std::atomic<std::size_t> head_{0}; // next slot to write
    alignas(64) std::atomic<std::size_t> tail_{0}; // next slot to read
    alignas(64) std::array<T, Capacity> slots_{};
};

} // namespace q27
