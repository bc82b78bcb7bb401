#pragma once
#include "host/HostedUnit.h"
#include "platform/au/HostClock.h"
#include "platform/au/UnitDriver.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace q27::lv2 {

// The instrument as an LV2 plug-in: the view controller's unit, hosted as q27 hosts it (the host's
// rate, 4096 frames a call at most, the host's clock), behind the plug-in's ports. One instance is
// one unit; the plug-in's face finds it through instance access (the LV2 handle is this object).
class Instrument {
public:
    enum Port : std::uint32_t { control = 0, outLeft = 1, outRight = 2, freeWheel = 3 };
    static constexpr AUAudioFrameCount kMaximumFrames = 4096;

    // Null when the host maps no URIDs or the unit cannot be made. `bundlePath` holds the resources.
    static Instrument* create(double sampleRate, const char* bundlePath, const LV2_Feature* const* features);

    void connectPort(std::uint32_t port, void* data) noexcept;
    void activate();
    // Also says, once, that the host ran this instance from two threads at once, if it did.
    void deactivate();
    // Audio thread. A call that finds another call of this instance inside (a host that breaks the
    // rule that run() never overlaps itself) renders silence into its outputs and returns.
    void run(std::uint32_t frames) noexcept;

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    Q27AudioUnit& unit() { return hosted_.unit(); }
    const std::shared_ptr<Q27AudioUnit>& sharedUnit() { return hosted_.sharedUnit(); }

private:
    struct Urids {
        LV2_URID sequence, object, blank, resource, floatType, doubleType, intType, longType;
        LV2_URID midiEvent, position, speed, bar, barBeat, beatUnit, beatsPerBar, beatsPerMinute;
        LV2_URID factoryPreset;
    };
    // A kit the next freewheeling block waits for: none, any kit with a pad, or one stock kit.
    static constexpr int kNoKitWanted = -2;
    static constexpr int kAnyKitWanted = -1;

    Instrument(double sampleRate, const Urids& urids);

    void runInside(std::uint32_t frames) noexcept;
    void readEvent(std::int64_t stamp, const LV2_Atom& atom, const std::uint8_t* body, std::uint32_t frames,
                   std::uint32_t& rendered) noexcept;
    void readPosition(const std::uint8_t* properties, const std::uint8_t* end) noexcept;
    void renderUntil(std::uint32_t frame, std::uint32_t& rendered) noexcept;
    bool wantedKitPlays(int wanted) noexcept;
    void waitForWantedKit() noexcept;

    Urids urids_;
    double sampleRate_;
    HostClock clock_;
    host::HostedUnit hosted_;
    UnitDriver driver_;
    std::array<std::string, 8> stockKitNames_; // what a stock kit's table is called
    std::atomic<int> wantedKit_{kNoKitWanted};
    // The unit's count of failed loads when the kit was wished for: a failure after it ends the wait.
    std::atomic<std::uint64_t> failedLoadsBeforeWish_{0};

    const LV2_Atom_Sequence* control_ = nullptr;
    float* left_ = nullptr;
    float* right_ = nullptr;
    const float* freeWheel_ = nullptr;
    std::uint64_t runHeardAt_ = 0;        // audio thread: host time of the running block's first frame
    std::atomic<bool> running_{false};    // a call of run() is inside
    std::atomic<bool> overlapped_{false}; // a call found another inside
    bool overlapReported_ = false;        // host thread
};

} // namespace q27::lv2
