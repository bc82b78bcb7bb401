#pragma once
// A plug-in host for tests: lilv over the build's bundle, a URID map of its own, and instances whose
// ports are connected to buffers the test fills with MIDI and position messages.
#include "plugin/lv2/Instrument.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace q27::test {

// Thread-safe, as the map feature must be.
class UridMap {
public:
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid);
    LV2_URID_Map feature{this, [](LV2_URID_Map_Handle self, const char* uri) {
                             return static_cast<UridMap*>(self)->map(uri);
                         }};

private:
    std::mutex mutex_;
    std::vector<std::string> uris_; // urid - 1
};

// The world with the build's bundle loaded, and the plug-in in it.
struct Lv2World {
    Lv2World();
    ~Lv2World();
    Lv2World(const Lv2World&) = delete;
    Lv2World& operator=(const Lv2World&) = delete;

    LilvNode* uri(const char* text) { return nodes.emplace_back(lilv_new_uri(world, text)); }

    UridMap urids;
    LV2_Feature mapFeature{LV2_URID__map, &urids.feature};
    const LV2_Feature* features[2] = {&mapFeature, nullptr};
    LilvWorld* world = lilv_world_new();
    std::vector<LilvNode*> nodes;
    const LilvPlugin* plugin = nullptr;
};

// One message for a run: a MIDI message, or a position.
struct Message {
    std::int64_t frame;
    std::vector<std::uint8_t> midi; // empty: a position
    struct Position {
        std::optional<float> speed, barBeat, beatsPerBar, beatsPerMinute;
        std::optional<std::int64_t> bar;
        std::optional<std::int32_t> beatUnit;
    } position{};

    static Message note(std::int64_t frame, std::uint8_t note = 36, std::uint8_t velocity = 127) {
        return {frame, {0x90, note, velocity}};
    }
};

// An instance with its ports connected, activated; the plug-in's handle is its Instrument.
class Lv2Instance {
public:
    Lv2Instance(Lv2World& world, double rate, bool activated = true);
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    // Runs one block with the messages (in the given order) into left and right; appends both to the
    // recording.
    void run(std::uint32_t frames, const std::vector<Message>& messages = {}, bool freewheel = false);
    // The same without building anything: the control buffer as it is (for the allocation count).
    void runAgain(std::uint32_t frames);
    void writeMessages(const std::vector<Message>& messages);

    lv2::Instrument& instrument() {
        return *static_cast<lv2::Instrument*>(lilv_instance_get_handle(instance));
    }
    Q27AudioUnit& unit() { return instrument().unit(); }
    // Restores a state through the plug-in's state interface, as a host does.
    void restore(const LilvState* state);

    Lv2World& world;
    LilvInstance* instance = nullptr;
    std::vector<float> left, right; // the last block
    std::vector<float> recordedLeft, recordedRight;
    float freewheel = 0;

private:
    // The sequence starts 4 bytes off an 8-byte boundary, as jalv's does.
    std::uint8_t* controlBuffer();
    std::vector<std::uint64_t> control_ = std::vector<std::uint64_t>(8192);
    LV2_Atom_Forge forge_{};
};

constexpr int kPad = 12; // note 36

// An export's first block: the unit's first kit has been installed once it returns (a test that
// asserts on its own failure stops there).
void awaitFirstKit(Lv2Instance& plugin);

// Pad p holds two frames at gain p + 1, which sound for exactly one frame at 48 kHz: each hit shows
// as one impulse whose height names the pad.
void installImpulses(Lv2Instance& plugin);

// Frame and pad of every impulse in a recording.
std::vector<std::pair<std::size_t, int>> impulses(const std::vector<float>& samples);

} // namespace q27::test
