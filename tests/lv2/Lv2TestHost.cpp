/*
 * Drives the plug-in through lilv so that tests can feed it blocks and read back its sound. An
 * Lv2World loads the bundle and holds the URID map; an Lv2Instance keeps a reference to that
 * world, so the world must outlive it. Each run forges its messages into the control buffer, lets
 * the plug-in render and appends the block to the recordings. installImpulses and impulses form a
 * pair: the first encodes a pad as a gain, the second decodes it from a recording.
 */
#include "tests/lv2/Lv2TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace q27::test {

LV2_URID UridMap::map(const char* uri) {
    std::lock_guard lock(mutex_);
    // The id is the index plus one, so the first URI gets 1 and 0 stays free to mean "no URID".
    // Entries are never removed, which keeps ids stable.
    for (std::size_t i = 0; i < uris_.size(); ++i)
        if (uris_[i] == uri) return static_cast<LV2_URID>(i + 1);
    uris_.emplace_back(uri);
    return static_cast<LV2_URID>(uris_.size());
}

const char* UridMap::unmap(LV2_URID urid) {
    std::lock_guard lock(mutex_);
    return urid > 0 && urid <= uris_.size() ? uris_[urid - 1].c_str() : nullptr;
}

Lv2World::Lv2World() {
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, Q27_LV2_BUNDLE);
    lilv_world_load_bundle(world, bundle);
    lilv_node_free(bundle);
    // Unlike the bundle node, this one stays in nodes until the destructor, which frees the nodes
    // before the world they belong to.
    LilvNode* pluginUri = uri(Q27_LV2_URI);
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
}

Lv2World::~Lv2World() {
    for (LilvNode* node : nodes)
        lilv_node_free(node);
    lilv_world_free(world);
}

Lv2Instance::Lv2Instance(Lv2World& world, double rate, bool activated) : world(world) {
    lv2_atom_forge_init(&forge_, &world.urids.feature);
    instance = lilv_plugin_instantiate(world.plugin, rate, world.features);
    if (!instance) return;
    // The control port gets a valid empty sequence before it is connected. The output ports are
    // connected only in run().
    writeMessages({});
    lilv_instance_connect_port(instance, lv2::Instrument::control, controlBuffer());
    lilv_instance_connect_port(instance, lv2::Instrument::freeWheel, &freewheel);
    if (activated) lilv_instance_activate(instance);
}

Lv2Instance::~Lv2Instance() {
    if (!instance) return;
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
}

std::uint8_t* Lv2Instance::controlBuffer() {
    return reinterpret_cast<std::uint8_t*>(control_.data()) + 4;
}

void Lv2Instance::writeMessages(const std::vector<Message>& messages) {
    const auto& urids = world.urids.feature;
    const auto urid = [&](const char* uri) { return urids.map(urids.handle, uri); };
    // The 4-byte offset comes off the capacity: 8192 * 8 - 4 = 65532 bytes.
    lv2_atom_forge_set_buffer(&forge_, controlBuffer(), control_.size() * sizeof(std::uint64_t) - 4);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&forge_, &sequence, 0);
    for (const Message& message : messages) {
        lv2_atom_forge_frame_time(&forge_, message.frame);
        if (!message.midi.empty()) {
            // This writes only the header; the write below adds the body and pads it to 8 bytes. A
            // 3-byte note takes 8 (time) + 8 (header) + 8 = 24 bytes.
            lv2_atom_forge_atom(&forge_, static_cast<std::uint32_t>(message.midi.size()),
                                urid(LV2_MIDI__MidiEvent));
            lv2_atom_forge_write(&forge_, message.midi.data(),
                                 static_cast<std::uint32_t>(message.midi.size()));
            continue;
        }
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object(&forge_, &object, 0, urid(LV2_TIME__Position));
        const Message::Position& p = message.position;
        const auto addFloat = [&](const char* key, std::optional<float> value) {
            // An absent value leaves out its key as well, so a test can send a partial position.
            if (!value) return;
            lv2_atom_forge_key(&forge_, urid(key));
            lv2_atom_forge_float(&forge_, *value);
        };
        addFloat(LV2_TIME__speed, p.speed);
        if (p.bar) {
            lv2_atom_forge_key(&forge_, urid(LV2_TIME__bar));
            lv2_atom_forge_long(&forge_, *p.bar);
        }
        addFloat(LV2_TIME__barBeat, p.barBeat);
        if (p.beatUnit) {
            lv2_atom_forge_key(&forge_, urid(LV2_TIME__beatUnit));
            lv2_atom_forge_int(&forge_, *p.beatUnit);
        }
        addFloat(LV2_TIME__beatsPerBar, p.beatsPerBar);
        addFloat(LV2_TIME__beatsPerMinute, p.beatsPerMinute);
        // Closes the object so that the next event lands in the sequence and not inside this
        // object.
        lv2_atom_forge_pop(&forge_, &object);
    }
    lv2_atom_forge_pop(&forge_, &sequence);
}

void Lv2Instance::run(std::uint32_t frames, const std::vector<Message>& messages, bool freewheeling) {
    writeMessages(messages);
    freewheel = freewheeling ? 1.0f : 0.0f;
    // A frame the plug-in leaves unwritten keeps 777, which impulses() would report as pad 776.
    left.assign(frames, 777.0f);
    right.assign(frames, 777.0f);
    // Reconnected for each block because assign may have moved the samples.
    lilv_instance_connect_port(instance, lv2::Instrument::outLeft, left.data());
    lilv_instance_connect_port(instance, lv2::Instrument::outRight, right.data());
    lilv_instance_run(instance, frames);
    recordedLeft.insert(recordedLeft.end(), left.begin(), left.end());
    recordedRight.insert(recordedRight.end(), right.begin(), right.end());
}

void Lv2Instance::runAgain(std::uint32_t frames) {
    // Needs an earlier run() with at least as many frames, whose output buffers it overwrites. The
    // recordings stay as they are.
    lilv_instance_run(instance, frames);
}

void Lv2Instance::restore(const LilvState* state) {
    lilv_state_restore(state, instance, nullptr, nullptr, 0, world.features);
}

void awaitFirstKit(Lv2Instance& plugin) {
    plugin.run(64, {}, true);
    ASSERT_TRUE(plugin.unit().table()->hasAnyPad()) << "no kit within 30 s";
    // Frame numbers in the recordings then count from the block after this one.
    plugin.recordedLeft.clear();
    plugin.recordedRight.clear();
}

void installImpulses(Lv2Instance& plugin) {
    auto table = std::make_shared<PadTable>();
    table->name = "IMPULSES";
    for (int pad = 0; pad < kPadCount; ++pad) {
        auto buffer = std::make_shared<PadBuffer>();
        buffer->l = {1.0f, 1.0f};
        buffer->r = {1.0f, 1.0f};
        buffer->gain = static_cast<float>(pad + 1);
        table->pads[static_cast<std::size_t>(pad)] = std::move(buffer);
    }
    plugin.unit().install(std::move(table));
}

std::vector<std::pair<std::size_t, int>> impulses(const std::vector<float>& samples) {
    std::vector<std::pair<std::size_t, int>> found;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0.0f) found.emplace_back(i, static_cast<int>(std::lround(samples[i])) - 1);
    return found;
}

} // namespace q27::test
