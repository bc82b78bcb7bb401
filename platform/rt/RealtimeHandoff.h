#pragma once
#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace q27 {

// Hands an immutable shared value (a pad table, a step handler) to the render thread and takes it
// back without ever freeing anything there.
//
// The render thread reads through a Reader: one load of the current pointer, published in a hazard
// slot and checked again, so an installer that replaces the value in between is seen. Other threads
// install and load under a mutex of their own. A replaced value is kept in a retire list and freed on
// an installing or collecting thread once the hazard slot no longer names it.
//
// One render thread reads at a time; any number of other threads install, load and collect.
template <class T> class RealtimeHandoff {
public:
    explicit RealtimeHandoff(std::shared_ptr<const T> initial = nullptr)
        : owner_(std::move(initial)), current_(owner_.get()) {}

    // Must not be destroyed while a Reader is alive.
    ~RealtimeHandoff() = default;
    RealtimeHandoff(const RealtimeHandoff&) = delete;
    RealtimeHandoff& operator=(const RealtimeHandoff&) = delete;

    // The render thread's view of the value, valid until the Reader is destroyed. Realtime-safe.
    class Reader {
    public:
        ~Reader() { slot_.store(nullptr, std::memory_order_release); }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        const T* get() const noexcept { return value_; }
        const T& operator*() const noexcept { return *value_; }
        const T* operator->() const noexcept { return value_; }
        explicit operator bool() const noexcept { return value_ != nullptr; }

    private:
        friend class RealtimeHandoff;
        Reader(std::atomic<const T*>& slot, const T* value) noexcept : slot_(slot), value_(value) {}
        std::atomic<const T*>& slot_;
        const T* value_;
    };

    // Render thread only; lock-free (retries only while an install lands in between).
    Reader read() noexcept {
        const T* value = current_.load(std::memory_order_seq_cst);
        for (;;) {
            inUse_.store(value, std::memory_order_seq_cst);
            const T* now = current_.load(std::memory_order_seq_cst);
            if (now == value) return Reader(inUse_, value);
            value = now;
        }
    }

    // Any thread but the render thread. Replaced values are freed here, or by a later install or
    // collect() once the render thread has let go of them.
    void install(std::shared_ptr<const T> next) {
        std::vector<std::shared_ptr<const T>> released;
        {
            std::lock_guard guard(mutex_);
            if (auto replaced = std::exchange(owner_, std::move(next)))
                retired_.push_back(std::move(replaced));
            current_.store(owner_.get(), std::memory_order_seq_cst);
            released = takeReleasable();
        }
        // `released` is destroyed here, outside the lock.
    }

    // Any thread but the render thread: frees replaced values the render thread no longer reads.
    void collect() {
        std::vector<std::shared_ptr<const T>> released;
        {
            std::lock_guard guard(mutex_);
            released = takeReleasable();
        }
    }

    // Any thread but the render thread: returns once the render thread no longer reads any value
    // replaced before this call (at most until its current read ends), and frees them. For values whose
    // captures must not be used after they are replaced, such as a step handler.
    void awaitRetired() {
        for (;;) {
            collect();
            {
                std::lock_guard guard(mutex_);
                if (retired_.empty()) return;
            }
            std::this_thread::yield();
        }
    }

    // Any thread but the render thread: a counted reference to the current value.
    std::shared_ptr<const T> load() const {
        std::lock_guard guard(mutex_);
        return owner_;
    }

private:
    // Called with mutex_ held. Moves out every retired value the hazard slot does not name (and copies
    // of the current value, which owner_ keeps alive). The seq_cst store of current_ before this load
    // pairs with the reader's store-then-check: either the reader sees the new value, or this load
    // sees the reader's hazard.
    std::vector<std::shared_ptr<const T>> takeReleasable() {
        const T* held = inUse_.load(std::memory_order_seq_cst);
        const auto releasable = std::partition(retired_.begin(), retired_.end(), [&](const auto& value) {
            return value.get() == held && value != owner_;
        });
        std::vector<std::shared_ptr<const T>> released(std::make_move_iterator(releasable),
                                                       std::make_move_iterator(retired_.end()));
        retired_.erase(releasable, retired_.end());
        return released;
    }

    mutable std::mutex mutex_; // guards owner_ and retired_; never taken by the render thread
    std::shared_ptr<const T> owner_;
    std::vector<std::shared_ptr<const T>> retired_;
    std::atomic<const T*> current_;
    std::atomic<const T*> inUse_{nullptr}; // the hazard slot, written by the render thread
};

} // namespace q27
