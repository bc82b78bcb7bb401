// The bundle as a plug-in host loads it: lilv in a process without any Qt application, as in hosts
// that have none. The metadata, MIDI on its own frames at any rate and block size, the host's
// position driving the step clock, presets and their state, an export's first block, bad input, and
// a run that allocates nothing.
#include "plugin/lv2/TransportPosition.h"
#include "tests/lv2/Lv2TestHost.h"
#include "tests/support/AllocationCounter.h"

#include <lv2/port-groups/port-groups.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

namespace q27::test {
namespace {

// No companion kit, settings or documents from the real home folder; resources only from the bundle.
class IsolatedHome : public ::testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/q27-lv2-test-XXXXXX";
        home_ = ::mkdtemp(pattern);
        for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            const std::string dir = home_ + "/" + variable;
            std::filesystem::create_directories(dir);
            std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
            ::setenv(variable, dir.c_str(), 1);
        }
        ::unsetenv("Q27_RESOURCES_DIR");
    }
    void TearDown() override { std::filesystem::remove_all(home_); }

private:
    std::string home_;
};
const auto* const isolatedHome = ::testing::AddGlobalTestEnvironment(new IsolatedHome);

std::optional<std::size_t> firstSound(const std::vector<float>& samples, std::size_t from = 0) {
    for (std::size_t i = from; i < samples.size(); ++i)
        if (samples[i] != 0.0f) return i;
    return std::nullopt;
}

std::optional<std::size_t> lastSound(const std::vector<float>& samples) {
    for (std::size_t i = samples.size(); i-- > 0;)
        if (samples[i] != 0.0f) return i;
    return std::nullopt;
}

// What the plug-in stores through its state interface: each key with its number (every value it stores
// is an atom:Int).
std::vector<std::pair<std::string, std::int32_t>> savedState(Lv2World& world, Lv2Instance& plugin) {
    struct Saved {
        Lv2World* world;
        std::vector<std::pair<std::string, std::int32_t>> entries;
        bool allInts = true;
    } saved{&world, {}};
    const auto* state = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(plugin.instance, LV2_STATE__interface));
    const LV2_State_Store_Function store = [](LV2_State_Handle handle, std::uint32_t key, const void* value,
                                              std::size_t size, std::uint32_t type, std::uint32_t) {
        auto& into = *static_cast<Saved*>(handle);
        std::int32_t number = 0;
        into.allInts = into.allInts && size == sizeof(number) && type == into.world->urids.map(LV2_ATOM__Int);
        if (size == sizeof(number)) std::memcpy(&number, value, sizeof(number));
        into.entries.emplace_back(into.world->urids.unmap(key), number);
        return LV2_STATE_SUCCESS;
    };
    EXPECT_EQ(state->save(lilv_instance_get_handle(plugin.instance), store, &saved, LV2_STATE_IS_POD, nullptr),
              LV2_STATE_SUCCESS);
    EXPECT_TRUE(saved.allInts);
    return saved.entries;
}

TEST(Lv2Bundle, DescribesTheInstrumentItsPresetsAndItsFace) {
    Lv2World world;
    ASSERT_NE(world.plugin, nullptr);
    const LilvPlugin* plugin = world.plugin;
    LilvNode* name = lilv_plugin_get_name(plugin);
    EXPECT_STREQ(lilv_node_as_string(name), "Q-27");
    lilv_node_free(name);
    EXPECT_TRUE(lilv_world_ask(world.world, lilv_plugin_get_uri(plugin), world.uri(LILV_NS_RDF "type"),
                               world.uri(LV2_CORE__InstrumentPlugin)));

    // Who makes it, under which license, and which version: the project's minor and patch numbers.
    LilvNode* author = lilv_plugin_get_author_name(plugin);
    LilvNode* homepage = lilv_plugin_get_author_homepage(plugin);
    EXPECT_STREQ(author ? lilv_node_as_string(author) : "", "The Q-27 developers");
    EXPECT_STREQ(homepage ? lilv_node_as_uri(homepage) : "", "https://q27.org/");
    lilv_node_free(author);
    lilv_node_free(homepage);
    EXPECT_TRUE(lilv_world_ask(world.world, lilv_plugin_get_uri(plugin), world.uri(LILV_NS_DOAP "license"),
                               world.uri("https://spdx.org/licenses/GPL-2.0-or-later")));
    std::vector<std::string> version;
    for (const char* part : {LV2_CORE__minorVersion, LV2_CORE__microVersion}) {
        LilvNode* number = lilv_world_get(world.world, lilv_plugin_get_uri(plugin), world.uri(part), nullptr);
        version.push_back(number ? std::to_string(lilv_node_as_int(number)) : "none");
        lilv_node_free(number);
    }
    const std::string project = Q27_VERSION; // major.minor.patch
    EXPECT_EQ(version[0] + "." + version[1], project.substr(project.find('.') + 1));

    // Ports.
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), 4u);
    const LilvPort* control = lilv_plugin_get_port_by_index(plugin, lv2::Instrument::control);
    EXPECT_TRUE(lilv_port_is_a(plugin, control, world.uri(LV2_CORE__InputPort)));
    EXPECT_TRUE(lilv_port_is_a(plugin, control, world.uri(LV2_ATOM__AtomPort)));
    EXPECT_TRUE(lilv_port_supports_event(plugin, control, world.uri(LV2_MIDI__MidiEvent)));
    EXPECT_TRUE(lilv_port_supports_event(plugin, control, world.uri(LV2_TIME__Position)));
    EXPECT_EQ(lilv_plugin_get_port_by_designation(plugin, world.uri(LV2_CORE__InputPort),
                                                  world.uri(LV2_CORE__control)),
              control);
    const LilvNode* group = nullptr;
    for (const auto& [index, side] : {std::pair{lv2::Instrument::outLeft, LV2_PORT_GROUPS__left},
                                      std::pair{lv2::Instrument::outRight, LV2_PORT_GROUPS__right}}) {
        const LilvPort* out = lilv_plugin_get_port_by_index(plugin, index);
        EXPECT_TRUE(lilv_port_is_a(plugin, out, world.uri(LV2_CORE__OutputPort)));
        EXPECT_TRUE(lilv_port_is_a(plugin, out, world.uri(LV2_CORE__AudioPort)));
        EXPECT_EQ(lilv_plugin_get_port_by_designation(plugin, world.uri(LV2_CORE__OutputPort), world.uri(side)),
                  out);
        LilvNode* portGroup = lilv_port_get(plugin, out, world.uri(LV2_PORT_GROUPS__group));
        ASSERT_NE(portGroup, nullptr);
        if (group) {
            EXPECT_TRUE(lilv_node_equals(group, portGroup));
        }
        group = world.nodes.emplace_back(portGroup);
    }
    LilvNodes* groupTypes = lilv_world_find_nodes(world.world, group, world.uri(LILV_NS_RDF "type"), nullptr);
    EXPECT_TRUE(lilv_nodes_contains(groupTypes, world.uri(LV2_PORT_GROUPS__StereoGroup)));
    lilv_nodes_free(groupTypes);
    const LilvPort* freewheel = lilv_plugin_get_port_by_index(plugin, lv2::Instrument::freeWheel);
    EXPECT_TRUE(lilv_port_is_a(plugin, freewheel, world.uri(LV2_CORE__ControlPort)));
    EXPECT_EQ(lilv_plugin_get_port_by_designation(plugin, world.uri(LV2_CORE__InputPort),
                                                  world.uri(LV2_CORE__freeWheeling)),
              freewheel);

    // urid:map is all it needs: no worker.
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    EXPECT_EQ(lilv_nodes_size(required), 1u);
    EXPECT_TRUE(lilv_nodes_contains(required, world.uri(LV2_URID__map)));
    lilv_nodes_free(required);
    EXPECT_TRUE(lilv_plugin_has_extension_data(plugin, world.uri(LV2_STATE__interface)));

    // Eight presets, the stock kits by name.
    LilvNodes* presets = lilv_plugin_get_related(plugin, world.uri(LV2_PRESETS__Preset));
    std::map<std::string, std::string> labels;
    LILV_FOREACH (nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        lilv_world_load_resource(world.world, preset);
        LilvNodes* label = lilv_world_find_nodes(world.world, preset, world.uri(LILV_NS_RDFS "label"), nullptr);
        labels[lilv_node_as_uri(preset)] = label ? lilv_node_as_string(lilv_nodes_get_first(label)) : "";
        lilv_nodes_free(label);
    }
    lilv_nodes_free(presets);
    std::map<std::string, std::string> expected;
    for (std::size_t i = 0; i < Q27AudioUnit::stockKitFolders.size(); ++i)
        expected[Q27_LV2_URI "#preset" + std::to_string(i + 1)] = Q27AudioUnit::stockKitFolders[i].name;
    EXPECT_EQ(labels, expected);

    // One face, an X11 one.
    LilvUIs* uis = lilv_plugin_get_uis(plugin);
    ASSERT_EQ(lilv_uis_size(uis), 1u);
    const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
    EXPECT_STREQ(lilv_node_as_uri(lilv_ui_get_uri(ui)), Q27_LV2_UI_URI);
    EXPECT_TRUE(lilv_ui_is_a(ui, world.uri(LV2_UI__X11UI)));
    lilv_uis_free(uis);
}

// The features a host offers are read whatever they hold: one without a URI is passed over.
TEST(Lv2Plugin, AnInstanceNeedsAUridMapAmongTheFeatures) {
    Lv2World world;
    LV2_Feature withoutUri{nullptr, &world.urids.feature};
    LV2_Feature mapWithoutData{LV2_URID__map, nullptr};
    struct Case {
        const char* what;
        std::vector<const LV2_Feature*> features; // ends with the null the host puts last
        bool instance;
    };
    const std::vector<Case> cases{
        {"none", {nullptr}, false},
        {"one without a URI", {&withoutUri, nullptr}, false},
        {"a map without data", {&mapWithoutData, nullptr}, false},
        {"the map after one without a URI", {&withoutUri, &world.mapFeature, nullptr}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LilvInstance* instance = lilv_plugin_instantiate(world.plugin, 48000, c.features.data());
        EXPECT_EQ(instance != nullptr, c.instance);
        if (instance) lilv_instance_free(instance);
    }
    EXPECT_EQ(lilv_plugin_instantiate(world.plugin, 48000, nullptr), nullptr);

    Lv2Instance plugin(world, 48000, false);
    EXPECT_EQ(lilv_instance_get_descriptor(plugin.instance)->extension_data(nullptr), nullptr);
}

// A hit at frame 100 of a block is the hit at frame 0 moved by 100 frames, sample for sample, and
// lasts as long in time at every rate (the pad's 48 kHz samples are read at the rate's pace).
TEST(Lv2Plugin, ANoteSoundsFromItsOwnFrameAtEveryRate) {
    Lv2World world;
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        Lv2Instance plugin(world, rate);
        ASSERT_NE(plugin.instance, nullptr);
        ASSERT_NO_FATAL_FAILURE(awaitFirstKit(plugin));
        const std::vector<float>& samples = plugin.unit().table()->pads[kPad]->l;
        const auto heard = static_cast<std::size_t>(*lastSound(samples) * rate / 48000);

        const auto hit = [&](std::int64_t frame) {
            plugin.recordedLeft.clear();
            plugin.run(512, {Message::note(frame)});
            while (plugin.recordedLeft.size() < heard + 2048)
                plugin.run(512);
            return plugin.recordedLeft;
        };
        const std::vector<float> atStart = hit(0);
        const std::vector<float> at100 = hit(100);
        ASSERT_TRUE(firstSound(atStart).has_value());
        EXPECT_EQ(firstSound(at100), *firstSound(atStart) + 100);
        EXPECT_TRUE(std::equal(atStart.begin(), atStart.end() - 100, at100.begin() + 100));
        EXPECT_NEAR(static_cast<double>(*lastSound(atStart)), static_cast<double>(heard), 2.0);
    }
}

// Notes, a release and a stop on and around block edges: one run of 10,000 frames (longer than the
// unit takes in one call) and forty of 250 give the same bits.
TEST(Lv2Plugin, OneLongRunIsBitIdenticalToManyShortOnes) {
    Lv2World world;
    Lv2Instance whole(world, 48000), pieces(world, 48000);
    ASSERT_NO_FATAL_FAILURE(awaitFirstKit(whole));
    ASSERT_NO_FATAL_FAILURE(awaitFirstKit(pieces));
    std::vector<Message> messages;
    int note = 36;
    for (const std::int64_t frame : {0, 1, 249, 250, 251, 777, 2500, 4095, 4096, 4097, 6000, 8191, 9999})
        messages.push_back(Message::note(frame, static_cast<std::uint8_t>(note++), 100));
    messages.push_back({3000, {0x80, 37, 0}});
    messages.push_back({7000, {0xB0, 120, 0}});
    std::stable_sort(messages.begin(), messages.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });

    whole.run(10000, messages);
    for (std::int64_t start = 0; start < 10000; start += 250) {
        std::vector<Message> block;
        for (Message message : messages)
            if (message.frame >= start && message.frame < start + 250) {
                message.frame -= start;
                block.push_back(message);
            }
        pieces.run(250, block);
    }
    ASSERT_TRUE(firstSound(whole.recordedLeft).has_value());
    EXPECT_EQ(0, std::memcmp(whole.recordedLeft.data(), pieces.recordedLeft.data(), 10000 * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(whole.recordedRight.data(), pieces.recordedRight.data(), 10000 * sizeof(float)));
}

// Stamps a host should not send: each message still acts, on the nearest frame of the block it came
// in, and messages out of order act on their own frames.
TEST(Lv2Plugin, MessagesOutsideTheBlockActOnItsNearestFrame) {
    Lv2World world;
    Lv2Instance plugin(world, 48000);
    ASSERT_NO_FATAL_FAILURE(awaitFirstKit(plugin));
    installImpulses(plugin);
    struct Case {
        const char* what;
        std::vector<Message> messages;
        std::vector<std::pair<std::size_t, int>> heard;
    };
    const std::vector<Case> cases{
        {"on the last frame", {Message::note(255)}, {{255, kPad}}},
        {"at the block's end", {Message::note(256)}, {{255, kPad}}},
        {"far past it", {Message::note(1'000'000)}, {{255, kPad}}},
        {"before the block", {Message::note(-40)}, {{0, kPad}}},
        {"out of order", {Message::note(200, 36), Message::note(50, 48)}, {{50, 0}, {200, kPad}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plugin.run(256, c.messages);
        EXPECT_EQ(impulses(plugin.left), c.heard);
    }
}

// The host's preset menu, and a session reopened for an export: the first freewheeling block already
// plays the kit, whether the preset came before activation or while the first kit still loaded.
TEST(Lv2Plugin, ARestoredPresetPlaysFromTheFirstFreewheelingBlock) {
    Lv2World world;
    for (const bool beforeActivation : {true, false}) {
        for (const std::size_t preset : {3u, 6u}) {
            SCOPED_TRACE(testing::Message() << "preset " << preset << (beforeActivation ? " before" : " after")
                                            << " activation");
            Lv2Instance plugin(world, 48000, false);
            LilvNode* uri = world.uri((Q27_LV2_URI "#preset" + std::to_string(preset + 1)).c_str());
            lilv_world_load_resource(world.world, uri);
            LilvState* state = lilv_state_new_from_world(world.world, &world.urids.feature, uri);
            ASSERT_NE(state, nullptr);
            if (beforeActivation) plugin.restore(state);
            lilv_instance_activate(plugin.instance);
            if (!beforeActivation) plugin.restore(state);
            lilv_state_free(state);

            plugin.run(512, {Message::note(0)}, true);
            const std::shared_ptr<const PadTable> table = plugin.unit().table();
            EXPECT_EQ(table->name, Q27AudioUnit::stockKitFolders[preset].name);
            const std::vector<float>& samples = table->pads[kPad]->l;
            EXPECT_TRUE(std::equal(plugin.left.begin(), plugin.left.end(), samples.begin()));

            // Its state is that preset's number and nothing else.
            EXPECT_EQ(savedState(world, plugin), (std::vector<std::pair<std::string, std::int32_t>>{
                                                     {Q27_LV2_URI "#factoryPreset", std::int32_t(preset)}}));
        }
    }
}

// What a damaged session or preset file may hold: nothing of it reaches the unit.
TEST(Lv2Plugin, AStateWithoutAStockKitNumberChangesNothing) {
    Lv2World world;
    Lv2Instance plugin(world, 48000);
    ASSERT_NO_FATAL_FAILURE(awaitFirstKit(plugin));
    const auto& urids = world.urids.feature;
    const LV2_URID key = urids.map(urids.handle, Q27_LV2_URI "#factoryPreset");
    struct Stored {
        const char* what;
        bool present;
        const char* type;
        std::vector<std::uint8_t> bytes;
    };
    const auto int32 = [](std::int32_t value) {
        std::vector<std::uint8_t> bytes(4);
        std::memcpy(bytes.data(), &value, 4);
        return bytes;
    };
    const std::vector<Stored> cases{
        {"missing", false, LV2_ATOM__Int, {}},
        {"eight", true, LV2_ATOM__Int, int32(8)},
        {"negative", true, LV2_ATOM__Int, int32(-1)},
        {"a float", true, LV2_ATOM__Float, int32(0x40400000)}, // 3.0f
        {"a long", true, LV2_ATOM__Long, {3, 0, 0, 0, 0, 0, 0, 0}},
        {"a short int", true, LV2_ATOM__Int, {3, 0}},
        {"a string", true, LV2_ATOM__String, {'3', 0}},
    };
    const auto* state = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(plugin.instance, LV2_STATE__interface));
    ASSERT_NE(state, nullptr);
    for (const Stored& stored : cases) {
        SCOPED_TRACE(stored.what);
        struct Retrieval {
            const Stored* stored;
            LV2_URID key, type;
        } retrieval{&stored, key, urids.map(urids.handle, stored.type)};
        const LV2_State_Retrieve_Function retrieve = [](LV2_State_Handle handle, std::uint32_t asked,
                                                        std::size_t* size, std::uint32_t* type,
                                                        std::uint32_t* flags) -> const void* {
            const auto& r = *static_cast<const Retrieval*>(handle);
            if (asked != r.key || !r.stored->present) return nullptr;
            *size = r.stored->bytes.size();
            *type = r.type;
            *flags = LV2_STATE_IS_POD;
            return r.stored->bytes.data();
        };
        EXPECT_EQ(state->restore(lilv_instance_get_handle(plugin.instance), retrieve, &retrieval, 0, nullptr),
                  LV2_STATE_SUCCESS);
        EXPECT_EQ(plugin.unit().currentPreset(), std::nullopt);
        EXPECT_EQ(plugin.unit().table()->name, Q27AudioUnit::stockKitFolders[0].name);
    }
}

// A host may free the instrument at any moment, also while the unit's queue still holds a kit load.
TEST(Lv2Plugin, AUnitFreedWhileItsKitLoadIsQueuedGoesQuietly) {
    Lv2World world;
    for (std::size_t preset = 0; preset < 8; ++preset) {
        Lv2Instance plugin(world, 48000); // its activation asks for the first kit
        LilvNode* uri = world.uri((Q27_LV2_URI "#preset" + std::to_string(preset + 1)).c_str());
        lilv_world_load_resource(world.world, uri);
        LilvState* state = lilv_state_new_from_world(world.world, &world.urids.feature, uri);
        plugin.restore(state);
        lilv_state_free(state);
        plugin.run(64);
    }
    Lv2Instance after(world, 48000);
    ASSERT_NO_FATAL_FAILURE(awaitFirstKit(after));
}

// The pattern's hits land on the frames of the steps the host's position gives: one position
// message when the transport starts, one more in the middle of a block later, the clock moving on
// with the frames between them.
TEST(Lv2Plugin, TheStepClockFollowsTheHostsPosition) {
    struct Case {
        const char* what;
        float beatsPerMinute;
        std::int32_t beatUnit;
        float beatsPerBar;
        double framesPerStep; // at 48 kHz
    };
    const std::vector<Case> cases{
        {"120 BPM in 4/4", 120, 4, 4, 6000},
        {"90 BPM in 6/8", 90, 8, 6, 16000}, // 90 eighth notes a minute: a sixteenth lasts a third of a second
    };
    Lv2World world;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lv2Instance plugin(world, 48000);
        ASSERT_NO_FATAL_FAILURE(awaitFirstKit(plugin));
        installImpulses(plugin);
        const HostPattern::Hit everyStep{0, kPad, 1.0f};
        plugin.unit().stageHostPattern(1, std::span(&everyStep, 1));
        plugin.unit().state().restart = true;
        plugin.unit().state().following = true;

        const auto positionAt = [&](std::int64_t absolute, std::int64_t inBlock) {
            const double beats = static_cast<double>(absolute) * c.beatsPerMinute / (60 * 48000.0);
            const auto bar = static_cast<std::int64_t>(std::floor(beats / c.beatsPerBar));
            Message message{inBlock, {}};
            message.position = {1.0f, static_cast<float>(beats - static_cast<double>(bar) * c.beatsPerBar),
                                c.beatsPerBar, c.beatsPerMinute, bar, c.beatUnit};
            return message;
        };
        constexpr std::int64_t kBlock = 256;
        const auto total = static_cast<std::int64_t>(8 * c.framesPerStep + 1000);
        const std::int64_t again = 3 * static_cast<std::int64_t>(c.framesPerStep) + 1234; // mid-block
        for (std::int64_t start = 0; start < total; start += kBlock) {
            std::vector<Message> messages;
            if (start == 0) messages.push_back(positionAt(0, 0));
            if (again >= start && again < start + kBlock) messages.push_back(positionAt(again, again - start));
            plugin.run(kBlock, messages);
        }

        // The transport's first call passes without steps; the next one lands on the host's position
        // and plays the step it lands in at once; then every step on its frame.
        const auto heard = impulses(plugin.recordedLeft);
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.front(), std::make_pair(static_cast<std::size_t>(kBlock), kPad));
        std::vector<std::size_t> steps;
        for (std::size_t i = 1; i < heard.size(); ++i) {
            EXPECT_EQ(heard[i].second, kPad);
            steps.push_back(heard[i].first);
        }
        const auto expectedSteps = static_cast<std::size_t>(static_cast<double>(total - 1) / c.framesPerStep);
        ASSERT_EQ(steps.size(), expectedSteps);
        for (std::size_t k = 0; k < steps.size(); ++k)
            EXPECT_NEAR(static_cast<double>(steps[k]), static_cast<double>(k + 1) * c.framesPerStep, 1.0) << k;
    }
}

TEST(Lv2TransportPosition, BarsAndBeatsBecomeQuarterNotesAsFromJack) {
    struct Case {
        const char* what;
        lv2::TransportPosition position;
        bool moving, context;
        double tempo, quarter;
    };
    const std::vector<Case> cases{
        {"4/4 rolling, bar 3 beat 2 and a half", {1.0, 2.0, 1.5, 4.0, 4.0, 100.0}, true, true, 100, 9.5},
        {"6/8 at 120 eighths a minute", {1.0, 1.0, 3.0, 8.0, 6.0, 120.0}, true, true, 60, 4.5},
        {"standing at the start", {0.0, 0.0, 0.0, 4.0, 4.0, 90.0}, false, true, 90, 0},
        {"no bar: no musical context", {1.0, std::nullopt, 1.0, 4.0, 4.0, 90.0}, true, false, 0, 0},
        {"no beat: no musical context", {1.0, 2.0, std::nullopt, 4.0, 4.0, 90.0}, true, false, 0, 0},
        {"a time signature of nothing", {1.0, 2.0, 1.0, 0.0, 4.0, 90.0}, true, false, 0, 0},
        {"no speed: the transport keeps its state", {std::nullopt, 0.0, 2.0, 4.0, 4.0, 90.0}, true, true, 90, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostClock clock;
        clock.moving = true;
        lv2::setClockFromPosition(clock, c.position);
        EXPECT_EQ(clock.moving, c.moving);
        EXPECT_EQ(clock.hasMusicalContext, c.context);
        if (!c.context) continue;
        EXPECT_DOUBLE_EQ(clock.tempo, c.tempo);
        EXPECT_DOUBLE_EQ(clock.beat, c.quarter);
    }
}

TEST(Lv2Plugin, BadPortsAndBlocksNeitherCrashNorStopIt) {
    Lv2World world;
    Lv2Instance plugin(world, 48000);
    ASSERT_NO_FATAL_FAILURE(awaitFirstKit(plugin));
    installImpulses(plugin);
    plugin.run(0, {Message::note(0)});
    Message withoutBarOrBeat{10, {}};
    withoutBarOrBeat.position.speed = 1.0f;
    withoutBarOrBeat.position.beatsPerMinute = 100.0f;
    plugin.run(128, {withoutBarOrBeat, {20, {0xF0, 0x7E, 0xF7}}, {30, {0x90}}, {40, {0x90, 36, 1, 2}}});
    EXPECT_EQ(impulses(plugin.left), (std::vector<std::pair<std::size_t, int>>{}));

    lilv_instance_connect_port(plugin.instance, lv2::Instrument::outLeft, nullptr);
    lilv_instance_run(plugin.instance, 128); // the right output still holds the last block's 128 frames
    lilv_instance_connect_port(plugin.instance, lv2::Instrument::control, nullptr);
    plugin.run(256);
    EXPECT_EQ(impulses(plugin.left), (std::vector<std::pair<std::size_t, int>>{}));
    lilv_instance_connect_port(plugin.instance, lv2::Instrument::freeWheel, nullptr);
    plugin.run(64);
}

// Everything a host may send in one block, the step clock playing: no allocation on the audio thread.
TEST(Lv2Plugin, RunAllocatesNothing) {
    Lv2World world;
    {
        AllocationScope scope; // the count reaches into the plug-in
        Lv2Instance counted(world, 48000, false);
        EXPECT_GT(scope.allocations(), 0u);
    }
    Lv2Instance plugin(world, 48000);
    ASSERT_NO_FATAL_FAILURE(awaitFirstKit(plugin));
    const HostPattern::Hit hits[] = {{0, 12, 1.0f}, {3, 13, 0.5f}};
    plugin.unit().stageHostPattern(4, hits);
    plugin.unit().state().restart = true;
    plugin.unit().state().following = true;

    Message position{0, {}};
    position.position = {1.0f, 0.5f, 4.0f, 128.0f, 2, 4};
    Message partial{3000, {}};
    partial.position.speed = 0.0f;
    const std::vector<Message> messages{
        position,         Message::note(10),  Message::note(5000, 40), {7, {0x80, 36, 0}}, {400, {0xB0, 123, 0}},
        {4500, {0xF0, 1}}, partial,           Message::note(-3, 41),   {6000, {0x99, 44, 90}},
    };
    plugin.run(5000, messages); // the kernel's lists grow to their working size
    plugin.run(5000, messages);
    AllocationScope scope;
    for (int i = 0; i < 50; ++i)
        plugin.runAgain(5000);
    EXPECT_EQ(scope.allocations(), 0u);
}

} // namespace
} // namespace q27::test
