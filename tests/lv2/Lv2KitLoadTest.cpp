// The kits the plug-in loads while a host runs it: an export's first block waits for the kit asked
// for only while that kit can still come, and a kit loaded before the host's face exists leaves Qt's
// main thread to the face.
#include "tests/lv2/Lv2TestHost.h"
#include "tests/support/AudioFixtures.h"

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>

namespace q27::test {
namespace {

using namespace std::chrono_literals;

// Resources whose stock kits all fail to load: without any kit folder, as a bundle whose resources
// folder is gone, or with kit folders whose every file is not audio, or is audio of one frame (too
// short to play).
class FailingStockKits {
public:
    enum class Kits { missing, notAudio, oneFrame };
    explicit FailingStockKits(Kits kits = Kits::missing) {
        char pattern[] = "/tmp/q27-lv2-no-kits-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        ::setenv("Q27_RESOURCES_DIR", dir_.c_str(), 1);
        if (kits == Kits::missing) return;
        for (const Q27AudioUnit::StockKit& kit : Q27AudioUnit::stockKitFolders) {
            const std::filesystem::path folder = std::filesystem::path(dir_) / "StockKits" / kit.folder;
            std::filesystem::create_directories(folder);
            for (const char* file : {"1 kick.wav", "2 snare.wav"}) {
                if (kits == Kits::notAudio)
                    std::ofstream(folder / file) << "RIFF and then nothing a reader knows";
                else
                    writeAudioFile(QString::fromStdString((folder / file).string()), {{0.5f}}, 48000);
            }
        }
    }
    ~FailingStockKits() {
        ::unsetenv("Q27_RESOURCES_DIR");
        std::filesystem::remove_all(dir_);
    }
    FailingStockKits(const FailingStockKits&) = delete;
    FailingStockKits& operator=(const FailingStockKits&) = delete;

private:
    std::string dir_;
};

// Every line the plug-in logs while it lives, as Qt hands them to the host's process: the plug-in
// keeps its own copy of this program's logging, so only Qt's message handler, which both share,
// hears its lines.
class PluginLog {
public:
    PluginLog() : previous_(qInstallMessageHandler(&PluginLog::take)) {}
    ~PluginLog() {
        qInstallMessageHandler(previous_);
        const std::lock_guard lock(mutex());
        lines().clear();
    }
    PluginLog(const PluginLog&) = delete;
    PluginLog& operator=(const PluginLog&) = delete;

    int count(const QString& line) const {
        const std::lock_guard lock(mutex());
        return static_cast<int>(lines().count(line));
    }

private:
    static void take(QtMsgType, const QMessageLogContext&, const QString& message) {
        const std::lock_guard lock(mutex());
        lines().push_back(message);
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    QtMessageHandler previous_;
};

void restorePreset(Lv2World& world, Lv2Instance& plugin, std::size_t preset) {
    LilvNode* uri = world.uri((Q27_LV2_URI "#preset" + std::to_string(preset + 1)).c_str());
    lilv_world_load_resource(world.world, uri);
    LilvState* state = lilv_state_new_from_world(world.world, &world.urids.feature, uri);
    ASSERT_NE(state, nullptr);
    plugin.restore(state);
    lilv_state_free(state);
}

// The unit's load of the kit has failed, its folder or every file of it: a freewheeling block no
// longer waits for it, whether the failure came before the block or while it waited. It renders
// silence at once rather than after the 30 s a stalled load is given; the bound below only ends a
// test that would otherwise wait them out. The plug-in's log says why, in the unit's words, once.
TEST(Lv2KitLoad, AnExportDoesNotWaitForAKitWhoseLoadFailed) {
    Lv2World world;
    struct Failure {
        const char* label;
        FailingStockKits::Kits kits;
        QString problem; // how the unit's word for it starts
        QString why;     // and how it ends
    };
    const Failure failures[] = {
        {"no kit folder", FailingStockKits::Kits::missing, "the folder of the kit \"", ""},
        {"no file of the kit is audio", FailingStockKits::Kits::notAudio, "no audio file of the kit \"", ""},
        {"every file of the kit is one frame", FailingStockKits::Kits::oneFrame,
         "no audio file of the kit \"", ": fewer than 2 frames left to play"},
    };
    for (const Failure& failure : failures) {
        FailingStockKits resources(failure.kits);
        for (const bool preset : {false, true}) {
            for (const bool failedFirst : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << failure.label << (preset ? ", a restored preset" : ", the unit's first kit")
                             << (failedFirst ? ", failed before the block" : ", asked for at once"));
                const PluginLog log;
                Lv2Instance plugin(world, 48000, false);
                const Q27AudioUnit::KitMark beforeAsking = plugin.unit().kitMark();
                if (preset) {
                    ASSERT_NO_FATAL_FAILURE(restorePreset(world, plugin, 5));
                }
                lilv_instance_activate(plugin.instance);
                const auto failed = [&] {
                    return plugin.unit().kitMark().failedLoads > beforeAsking.failedLoads;
                };
                if (failedFirst) {
                    const QString problem = plugin.unit().waitForKit(beforeAsking, 60s).problem;
                    ASSERT_TRUE(problem.startsWith(failure.problem)) << problem.toStdString();
                }

                auto block =
                    std::async(std::launch::async, [&] { plugin.run(256, {Message::note(0)}, true); });
                ASSERT_EQ(block.wait_for(10s), std::future_status::ready)
                    << "the block waited for a failed kit";
                EXPECT_TRUE(failed()) << "the block ended before the kit's load did";
                EXPECT_FALSE(plugin.unit().table()->hasAnyPad());
                EXPECT_TRUE(
                    std::all_of(plugin.left.begin(), plugin.left.end(), [](float s) { return s == 0.0f; }));
                const QString problem = plugin.unit().waitForKit(beforeAsking, 60s).problem;
                EXPECT_TRUE(problem.startsWith(failure.problem) && problem.endsWith(failure.why))
                    << problem.toStdString();
                EXPECT_EQ(log.count("kit failed: " + problem), 1);
            }
        }
    }
}

// As `jalv -p PRESET` does: restores a preset before the host's face makes its application, lets the
// kit load (or fail to) meanwhile, then makes the application on this thread. Exits with 0 when Qt
// takes this thread for its main thread, else with 1.
[[noreturn]] void makeAnApplicationAfterAPresetLoad(bool kitsReadable) {
    std::optional<FailingStockKits> withoutKits;
    if (!kitsReadable) withoutKits.emplace();
    Lv2World world;
    Lv2Instance plugin(world, 48000, false);
    restorePreset(world, plugin, 2);
    lilv_instance_activate(plugin.instance);
    plugin.run(64, {}, true); // the load has ended once an export's block returns

    static bool misplaced = false;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (message.contains("not created in the main() thread")) misplaced = true;
    });
    int argc = 1;
    char name[] = "host";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    if (misplaced) std::fputs("Qt took another thread for its main thread\n", stderr);
    withoutKits.reset(); // std::exit unwinds no stack: its folder would stay behind
    std::exit(misplaced ? 1 : 0);
}

// The application a face makes on the host's thread is Qt's main application, not one on a thread Qt
// took a load thread for. Each case runs in a process of its own, which no Qt thread data of an
// earlier test reaches.
TEST(Lv2KitLoad, AnApplicationMadeAfterAPresetLoadHasTheHostsThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool kitsReadable : {true, false}) {
        SCOPED_TRACE(kitsReadable ? "a stock kit" : "a kit that cannot be read");
        EXPECT_EXIT(makeAnApplicationAfterAPresetLoad(kitsReadable), testing::ExitedWithCode(0), "");
    }
}

} // namespace
} // namespace q27::test
