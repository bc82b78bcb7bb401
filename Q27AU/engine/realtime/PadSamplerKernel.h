#pragma once
#include "Q27AU/engine/realtime/PadBuffer.h"
#include "Q27AU/engine/realtime/PadGrid.h"
#include "platform/rt/RealtimeHandoff.h"
#include "platform/rt/UnfairLock.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace q27 {

// Sixteen voices, one per pad, playing the buffers of one PadTable additively into a stereo pair.
// Producers on any thread append events; the render thread drains them at the start of each render
// call without waiting and renders consecutive stretches of the host's buffers.
class PadSamplerKernel {
public:
    // Room for the events of a busy call; both event lists keep this capacity for their lifetime.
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

    PadSamplerKernel();

    // Any thread, including the render thread: one append under a short blocking lock. It can only
    // wait for another producer's append, and allocates nothing while fewer than kEventCapacity
    // events wait.
    void enqueue(const Event& event) noexcept;

    // Stores the output rate and silences every voice. Only while no render call runs. A rate that is
    // not a positive number is refused (false) and the previous rate kept.
    bool setRenderRate(double rate) noexcept;
    double renderRate() const noexcept { return renderRate_; }

    // Render thread only; realtime-safe (no allocation, no waiting). Drains the pending events, then
    // overwrites `frames` samples of both outputs with the sum of the voices.
    void render(float* left, float* right, std::uint32_t frames) noexcept;

    // Any thread but the render thread. A null table installs PadTable::empty(). Returns once no render
    // call reads the replaced table (at most one call later) and frees it here, never on the render thread.
    void setTable(std::shared_ptr<const PadTable> table);
    // Any thread but the render thread.
    std::shared_ptr<const PadTable> table() const { return table_.load(); }

    // Guards the pending list. Producers hold it for one append; the render thread only tries it.
    UnfairLock& pendingLock() noexcept { return lock_; }

private:
    void apply(const Event& event, const PadTable& table) noexcept;
    void renderVoice(Voice& voice, const PadBuffer& buffer, float* left, float* right, std::uint32_t frames,
                     float fadeStep) const noexcept;

    RealtimeHandoff<PadTable> table_;
    std::array<Voice, kPadCount> voices_{};
    UnfairLock lock_;
    std::vector<Event> pending_;
    std::vector<Event> drainBuf_;
    double renderRate_ = 48000;
};

} // namespace q27
