#include "Q27AU/engine/Q27KitMirror.h"

#include "tests/engine/KitContainer.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/Wait.h"

#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

using namespace q27;
using namespace std::chrono_literals;

namespace {

constexpr Q27KitMirror::Timing kFast{0.02, 0.02};

// Collects the tables a mirror applies.
class Tables {
public:
    Q27KitMirror::Apply apply() {
        return [this](std::shared_ptr<const PadTable> table) {
            std::lock_guard lock(mutex_);
            tables_.push_back(std::move(table));
            changed_.notify_all();
        };
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return tables_.size() >= count; });
    }
    // Waits for a table of that name (a notification may bring more than one pass).
    bool waitForName(const std::string& name, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit,
                                 [&] { return !tables_.empty() && tables_.back()->name == name; });
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return tables_.size();
    }
    std::shared_ptr<const PadTable> last() {
        std::lock_guard lock(mutex_);
        return tables_.empty() ? nullptr : tables_.back();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<const PadTable>> tables_;
};

std::string padJSON(int pad, const std::string& file, const std::string& name, int pitch = 0) {
    return R"({"pad": )" + std::to_string(pad) + R"(, "file": ")" + file + R"(", "name": ")" + name +
           R"(", "volume": 1, "pitch": )" + std::to_string(pitch) +
           R"(, "speed": 1, "attack": 0, "release": 0, "loop": false,
           "gate": false, "reverse": false, "start": 0, "end": 1})";
}

std::string kitJSON(const std::string& name, double revision, const std::vector<std::string>& pads) {
    std::string list;
    for (const auto& pad : pads)
        list += (list.empty() ? "" : ", ") + pad;
    return R"({"name": ")" + name + R"(", "revision": )" + std::to_string(revision) + R"(, "pads": [)" +
           list + "]}";
}

void postKitChanged() {
    crossprocess::post(paths::productId() + ".kit.changed");
}

std::size_t countOf(const LogCapture& log, const std::string& text) {
    const auto texts = log.texts();
    return std::size_t(std::count(texts.begin(), texts.end(), text));
}

const std::string kUnreadable = "mirror: kit.json is there but cannot be read";

TEST(KitMirror, FirstTableComesWithTheFirstTickNotAtCreation) {
    test::KitContainer container;
    container.writeSample("kick.wav", 480);
    container.writeKit(kitJSON("Kit", 1, {padJSON(0, "kick.wav", "KICK")}));
    Tables tables;
    Q27KitMirror mirror(tables.apply(), {0.4, 0.4});
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(tables.count(), 0u) << "nothing is read at creation";
    ASSERT_TRUE(tables.waitFor(1));
    const auto table = tables.last();
    EXPECT_EQ(table->name, "Kit");
    ASSERT_TRUE(table->pads[0]);
    EXPECT_EQ(table->pads[0]->frames(), 480u);
    EXPECT_EQ(table->names[0], "KICK");
}

TEST(KitMirror, TicksBakeNewRevisionsAndNotificationsBakeAlways) {
    test::KitContainer container;
    container.writeSample("kick.wav", 480);
    container.writeKit(kitJSON("First", 1, {padJSON(0, "kick.wav", "KICK")}));
    Tables tables;
    Q27KitMirror mirror(tables.apply(), kFast);
    ASSERT_TRUE(tables.waitFor(1));

    container.writeKit(kitJSON("Same revision", 1, {padJSON(0, "kick.wav", "KICK")}));
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(tables.count(), 1u) << "the timer skips a revision it has baked";

    postKitChanged();
    EXPECT_TRUE(tables.waitForName("Same revision"));

    container.writeKit(kitJSON("Second", 2, {padJSON(0, "kick.wav", "KICK")}));
    EXPECT_TRUE(tables.waitForName("Second"));
}

TEST(KitMirror, RevisionMinusOneWaitsForANotification) {
    test::KitContainer container;
    container.writeKit(kitJSON("Kit", -1, {}));
    Tables tables;
    LogCapture log;
    Q27KitMirror mirror(tables.apply(), kFast);
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(tables.count(), 0u);
    EXPECT_TRUE(log.texts().empty());

    mirror.kitChanged();
    ASSERT_TRUE(tables.waitFor(1));
    EXPECT_FALSE(tables.last()->hasAnyPad());
    EXPECT_TRUE(log.contains("mirror: Kit — baked 0/0"));
}

TEST(KitMirror, AnUnreadableKitIsReportedOncePerRun) {
    test::KitContainer container;
    Tables tables;
    LogCapture log;
    Q27KitMirror mirror(tables.apply(), {0.01, 0.01});
    std::this_thread::sleep_for(300ms); // many ticks without a kit.json
    EXPECT_EQ(countOf(log, kUnreadable), 1u);
    ASSERT_EQ(log.lines().front().error, true);

    container.writeKit(kitJSON("Kit", 1, {}));
    ASSERT_TRUE(tables.waitFor(1));
    container.writeKit(R"({"name": "Kit", "revision": 2, "pads": [{"pad": 3.5}]})");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(countOf(log, kUnreadable), 2u) << "a good read starts a new run";
    EXPECT_EQ(tables.count(), 1u) << "the current table stays";
}

TEST(KitMirror, LaterEntriesWinAndTheLineCountsEveryEntry) {
    test::KitContainer container;
    container.writeSample("a.wav", 100);
    container.writeSample("b.wav", 200);
    container.writeSample("c.wav", 300);
    container.writeKit(
        kitJSON("Kit", 1, {padJSON(3, "a.wav", "A"), padJSON(3, "b.wav", "B"), padJSON(20, "c.wav", "C")}));
    Tables tables;
    LogCapture log;
    Q27KitMirror mirror(tables.apply(), {60, 60});
    mirror.kitChanged();
    ASSERT_TRUE(tables.waitFor(1));
    const auto table = tables.last();
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(bool(table->pads[i]), i == 3) << i;
        EXPECT_EQ(table->names[i], i == 3 ? "B" : "") << i;
    }
    EXPECT_EQ(table->pads[3]->frames(), 200u);
    EXPECT_TRUE(log.contains("mirror: Kit — baked 2/3"));
}

TEST(KitMirror, FilesOutsideTheSamplesFolderFailToLoadButKeepTheirNames) {
    test::KitContainer container;
    const QString outside = container.path() + "/AUKit/outside.wav";
    const std::vector<float> frames(100, 0.5f);
    ASSERT_TRUE(test::writeAudioFile(outside, {frames, frames}, 48000));
    std::filesystem::create_symlink(outside.toStdString(), (container.samples() + "link.wav").toStdString());
    container.writeSample("sub/inside.wav", 100);
    container.writeKit(
        kitJSON("Kit", 1,
                {padJSON(0, "../outside.wav", "UP"), padJSON(1, outside.toStdString(), "ABSOLUTE"),
                 padJSON(2, "link.wav", "LINK"), padJSON(3, "sub/inside.wav", "INSIDE"),
                 padJSON(4, "missing.wav", "MISSING")}));
    Tables tables;
    LogCapture log;
    Q27KitMirror mirror(tables.apply(), {60, 60});
    mirror.kitChanged();
    ASSERT_TRUE(tables.waitFor(1));
    const auto table = tables.last();
    for (std::size_t i : {0u, 1u, 2u, 4u})
        EXPECT_FALSE(table->pads[i]) << i;
    ASSERT_TRUE(table->pads[3]);
    EXPECT_EQ(table->names[0], "UP");
    EXPECT_EQ(table->names[2], "LINK");
    EXPECT_EQ(table->names[4], "MISSING");
    EXPECT_TRUE(log.contains("mirror: Kit — baked 1/5"));
}

// Mirrors made and dropped while notifications keep arriving and ticks keep falling due: no table
// arrives once the mirror is gone, and nothing is touched after it (run under ASan and TSan).
TEST(KitMirrorThreads, TeardownWhileNotificationsAndTicksAreInFlight) {
    test::KitContainer container;
    container.writeSample("kick.wav", 2000);
    container.writeKit(kitJSON("Kit", 1, {padJSON(0, "kick.wav", "KICK"), padJSON(1, "kick.wav", "KICK")}));

    std::atomic<bool> posting{true};
    std::thread poster([&] {
        while (posting) {
            postKitChanged();
            std::this_thread::sleep_for(200us);
        }
    });
    std::atomic<bool> gone{false};
    std::atomic<int> applied{0}, appliedAfterTeardown{0};
    std::mt19937 random(7);
    int rounds = 0;
    for (int round = 0; round < 25; ++round) {
        gone = false;
        {
            Q27KitMirror mirror(
                [&](std::shared_ptr<const PadTable>) {
                    ++applied;
                    if (gone) ++appliedAfterTeardown;
                },
                {0.001, 0.001});
            if (round % 5 == 4) {
                // Let this one get going, so that it is dropped with passes queued behind a bake.
                const int before = applied;
                rounds += test::waitUntil([&] { return applied > before; });
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 5000));
            }
        }
        gone = true;
    }
    posting = false;
    poster.join();
    EXPECT_EQ(appliedAfterTeardown, 0);
    EXPECT_EQ(rounds, 5) << "every mirror that was given time applied a table";
}

TEST(KitMirrorThreads, DroppingTheMirrorDuringABakeStopsIt) {
    test::KitContainer container;
    std::vector<std::string> pads;
    const auto tone = test::sineWave(220, 48000, 96000);
    for (int pad = 0; pad < 16; ++pad) {
        const auto file = "tone" + std::to_string(pad) + ".wav";
        ASSERT_TRUE(
            test::writeAudioFile(container.samples() + QString::fromStdString(file), {tone, tone}, 48000));
        pads.push_back(padJSON(pad, file, "TONE", 5));
    }
    container.writeKit(kitJSON("Slow", 1, pads));
    std::atomic<bool> gone{false};
    std::atomic<int> appliedAfterTeardown{0};
    {
        Q27KitMirror mirror([&](std::shared_ptr<const PadTable>) { appliedAfterTeardown += gone; }, {60, 60});
        mirror.kitChanged();
        std::this_thread::sleep_for(50ms);
    }
    gone = true;
    EXPECT_EQ(appliedAfterTeardown, 0);
}

} // namespace
