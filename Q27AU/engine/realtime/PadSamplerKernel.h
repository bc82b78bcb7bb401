#pragma once
#include "Q27AU/engine/realtime/PadBuffer.h"
#include "Q27AU/engine/realtime/PadGrid.h"
#include "platform/rt/RealtimeHandoff.h"
#include "platform/rt/RenderThread.h"
#include "platform/rt/UnfairLock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace q27 {

// Sixteen voices, one per pad, playing the buffers of one PadTable additively into a stereo pair.
// Producers on other threads append events under a short lock; the render thread adds its own (MIDI,
// pattern hits) without one. Each render call applies both lists at its start, without waiting, and
// renders one stretch of the host's buffers.
class PadSamplerKernel {
public:
    // How many events each list holds until the next render call; beyond it events are dropped and
    // counted, so the lists never grow (a face tapping while nothing renders cannot exhaust memory).
    static constexpr std::size_t kEventCapacity = 1024;

    struct Event {
        static constexpr std::uint8_t kRelease = 0;
        static constexpr std::uint8_t kTrigger = 1;
        static constexpr std::uint8_t kStopAll = 2;

        std::uint8_t kind = kRelease; // any other kind is ignored
        std::int32_t pad = 0;         // 0-15 (stop-all carries 0)
        float vel = 0;                // level of a trigger, not clamped
    };

    struct Voice {
        bool active = false;
        double pos = 0; // read position in frames of the pad's buffer
        float vel = 1;
        bool fading = false;
        float fade = 1;
    };

    // The vector instructions the interpolating and step-1 loops use: the widest the machine has,
    // unless limited. Every level gives the same samples to the bit.
    enum class Vectorisation { None, Avx2, Avx512 };
    static Vectorisation vectorisation() noexcept;
    // Uses at most `highest` (never more than the machine has) in every kernel from now on and
    // returns the level now in use. Only while no render call runs; for comparing the levels.
    static Vectorisation limitVectorisation(Vectorisation highest) noexcept;

    PadSamplerKernel();

    // Any thread, never from inside a render call: one append under a short blocking lock, which can
    // only wait for another producer's append. Allocates nothing; with kEventCapacity events waiting the
    // event is dropped (false).
    bool enqueue(const Event& event) noexcept;
    // Render thread only: one of its own events, taken without any lock and applied at the start of
    // the next render call, after the other threads' events. Realtime-safe; with kEventCapacity events
    // waiting the event is dropped (false).
    bool enqueueOnRenderThread(const Event& event) noexcept;
    // Any thread: events dropped so far because their list was full.
    std::uint64_t droppedEvents() const noexcept { return dropped_.load(std::memory_order_relaxed); }

    // Silences every voice and forgets every waiting event, so taps made while nothing rendered never
    // all fire at once later. Only while no render call runs; the next may come from another thread.
    void reset() noexcept;
    // Stores the output rate and resets. Only while no render call runs. A rate that is not a positive
    // number is refused (false) and the previous rate kept.
    bool setRenderRate(double rate) noexcept;
    double renderRate() const noexcept { return renderRate_; }

    // Render thread only; realtime-safe (no allocation, no waiting). Applies the waiting events, then
    // overwrites `frames` samples of both outputs with the sum of the voices.
    void render(float* left, float* right, std::uint32_t frames) noexcept;

    // Any thread, never from inside a render call. A null table installs PadTable::empty(). Returns
    // once no render call reads the replaced table (at most one call later) and frees it here, never on
    // the render thread.
    void setTable(std::shared_ptr<const PadTable> table);
    // Any thread, never from inside a render call.
    std::shared_ptr<const PadTable> table() const {
        Q27_ASSERT_OUTSIDE_RENDER();
        return table_.load();
    }

    // Guards the pending list. Producers hold it for one append; the render thread only tries it.
    UnfairLock& pendingLock() noexcept { return lock_; }

private:
    void apply(const Event& event, const PadTable& table) noexcept;
    void renderVoice(Voice& voice, const PadBuffer& buffer, float* left, float* right, std::uint32_t frames,
                     float fadeStep) const noexcept;

    RealtimeHandoff<PadTable> table_;
    std::array<Voice, kPadCount> voices_{};
    UnfairLock lock_;
    std::vector<Event> pending_;  // guarded by lock_; other threads' events
    std::vector<Event> drainBuf_; // render thread: the list exchanged for pending_
    std::vector<Event> own_;      // render thread: its own events
    std::atomic<std::uint64_t> dropped_{0};
    double renderRate_ = 48000;
    RenderThread renderThread_;
};

} // namespace q27
