// The kits the plug-in loads while a host runs it: an export's first block waits for the kit asked
// for only while that kit can still come.
#include "tests/lv2/Lv2TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>

namespace q27::test {
namespace {

using namespace std::chrono_literals;

// Resources without any stock kit, as a bundle whose resources folder is gone: every stock kit's
// folder cannot be read.
class ResourcesWithoutKits {
public:
    ResourcesWithoutKits() {
        char pattern[] = "/tmp/q27-lv2-no-kits-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        ::setenv("Q27_RESOURCES_DIR", dir_.c_str(), 1);
    }
    ~ResourcesWithoutKits() {
        ::unsetenv("Q27_RESOURCES_DIR");
        std::filesystem::remove_all(dir_);
    }
    ResourcesWithoutKits(const ResourcesWithoutKits&) = delete;
    ResourcesWithoutKits& operator=(const ResourcesWithoutKits&) = delete;

private:
    std::string dir_;
};

void restorePreset(Lv2World& world, Lv2Instance& plugin, std::size_t preset) {
    LilvNode* uri = world.uri((Q27_LV2_URI "#preset" + std::to_string(preset + 1)).c_str());
    lilv_world_load_resource(world.world, uri);
    LilvState* state = lilv_state_new_from_world(world.world, &world.urids.feature, uri);
    ASSERT_NE(state, nullptr);
    plugin.restore(state);
    lilv_state_free(state);
}

// The unit's load of the kit has failed: a freewheeling block no longer waits for it, whether the
// failure came before the block or while it waited. It renders silence at once rather than after the
// 30 s a stalled load is given; the bound below only ends a test that would otherwise wait them out.
TEST(Lv2KitLoad, AnExportDoesNotWaitForAKitWhoseLoadFailed) {
    Lv2World world;
    ResourcesWithoutKits resources;
    for (const bool preset : {false, true}) {
        for (const bool failedFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << (preset ? "a restored preset" : "the unit's first kit")
                                            << (failedFirst ? ", failed before the block" : ", asked for at once"));
            Lv2Instance plugin(world, 48000, false);
            const Q27AudioUnit::KitMark beforeAsking = plugin.unit().kitMark();
            if (preset) {
                ASSERT_NO_FATAL_FAILURE(restorePreset(world, plugin, 5));
            }
            lilv_instance_activate(plugin.instance);
            const auto failed = [&] { return plugin.unit().kitMark().failedLoads > beforeAsking.failedLoads; };
            if (failedFirst) {
                const QString problem = plugin.unit().waitForKit(beforeAsking, 60s).problem;
                ASSERT_TRUE(problem.startsWith("the folder could not be read")) << problem.toStdString();
            }

            auto block = std::async(std::launch::async, [&] { plugin.run(256, {Message::note(0)}, true); });
            ASSERT_EQ(block.wait_for(10s), std::future_status::ready) << "the block waited for a failed kit";
            EXPECT_TRUE(failed()) << "the block ended before the kit's load did";
            EXPECT_FALSE(plugin.unit().table()->hasAnyPad());
            EXPECT_TRUE(std::all_of(plugin.left.begin(), plugin.left.end(), [](float s) { return s == 0.0f; }));
        }
    }
}

} // namespace
} // namespace q27::test
