#pragma once
#include <atomic>
#include <thread>

namespace q27 {

// A small lock for the realtime core. The render thread only ever calls try_lock(); producers
// hold it for one short append, so lock() spins briefly and then yields instead of sleeping in
// the kernel. Meets the Lockable requirements (usable with std::lock_guard / std::unique_lock).
class UnfairLock {
public:
    void lock() noexcept {
        for (int spins = 0; !try_lock(); ++spins) {
            if (spins > 64) std::this_thread::yield();
        }
    }
    bool try_lock() noexcept {
        return !held_.load(std::memory_order_relaxed) && !held_.exchange(true, std::memory_order_acquire);
    }
    void unlock() noexcept { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

} // namespace q27
