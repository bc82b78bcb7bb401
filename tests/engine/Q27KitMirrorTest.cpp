/*
 * Runs Q27KitMirror against a kit folder on disk and checks which tables it hands to its apply
 * callback and which lines it logs. A test writes samples and kit.json through KitContainer,
 * builds a mirror with a callback and a pair of intervals, and lets a tick, a kitChanged() call or
 * a posted notification start a pass. Tests about ticks step a ManualTimerClock and read the
 * result straight after; the others run in real time and wait, mostly through Tables. Whatever the
 * callback captures is declared before the mirror, so it is destroyed after it. The last two tests
 * drop mirrors while work is under way and check what still arrives.
 */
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
#include <poll.h>
#include <random>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace q27;
using namespace std::chrono_literals;

namespace {

// Collects the tables a mirror applies.
class Tables {
public:
    // The callback holds a bare pointer to this object, so a Tables must outlive the mirror it is
    // given to. It may run on another thread than the test's, hence the lock around the vector.
    Q27KitMirror::Apply apply() {
        return [this](std::shared_ptr<const PadTable> table, const QString&) {
            std::lock_guard lock(mutex_);
            tables_.push_back(std::move(table));
            changed_.notify_all();
        };
    }
    // The condition is checked before any waiting, so a table that came earlier counts too.
    // Returns false once the limit passes with fewer than count tables.
    bool waitFor(std::size_t count, std::chrono::milliseconds limit = 60s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return tables_.size() >= count; });
    }
    // Waits for a table of that name (a notification may bring more than one pass).
    bool waitForName(const std::string& name, std::chrono::milliseconds limit = 60s) {
        // Only the newest table is compared: a name that another table has already followed is not
        // found.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit,
                                 [&] { return !tables_.empty() && tables_.back()->name == name; });
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return tables_.size();
    }
    // Null while nothing has been applied. The returned pointer shares ownership, so the table
    // stays valid after later ones arrive.
    std::shared_ptr<const PadTable> last() {
        std::lock_guard lock(mutex_);
        return tables_.empty() ? nullptr : tables_.back();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<const PadTable>> tables_;
};

// The strings are pasted in without escaping, so file and name must hold no quotes or backslashes.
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

// Reaches a mirror by way of the system notification, where kitChanged() calls one mirror
// directly. Delivery is not tied to the manual clock, so a test has to wait for the result.
void postKitChanged() {
    crossprocess::post(paths::productId() + ".kit.changed");
}

// Counts lines equal to the whole text; a line that merely contains it is not counted.
std::size_t countOf(const LogCapture& log, const std::string& text) {
    const auto texts = log.texts();
    return std::size_t(std::count(texts.begin(), texts.end(), text));
}

const std::string kUnreadable = "mirror: kit.json is there but cannot be read";
const std::string kMissing = "mirror: no kit.json";

// The mirror's ticks come from a clock the test moves; advance() returns once what fell due has run.
TEST(KitMirror, FirstTableComesWithTheFirstTickNotAtCreation) {
    test::KitContainer container;
    container.writeSample("kick.wav", 480);
    container.writeKit(kitJSON("Kit", 1, {padJSON(0, "kick.wav", "KICK")}));
    Tables tables;
    ManualTimerClock clock;
    Q27KitMirror mirror(tables.apply(), {1, 1});
    // Stops just short of the interval of 1; the further 0.001 below completes it and brings the
    // first tick.
    clock.advance(0.999);
    EXPECT_EQ(tables.count(), 0u) << "nothing is read at creation";
    clock.advance(0.001);
    ASSERT_EQ(tables.count(), 1u);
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
    ManualTimerClock clock;
    Q27KitMirror mirror(tables.apply(), {1, 1});
    clock.advance(1);
    ASSERT_EQ(tables.count(), 1u);

    // The content changes but the revision stays at 1, so the name tells whether the file was
    // baked again.
    container.writeKit(kitJSON("Same revision", 1, {padJSON(0, "kick.wav", "KICK")}));
    clock.advance(5);
    EXPECT_EQ(tables.count(), 1u) << "five ticks skip a revision already baked";

    // The kit on disk still has revision 1, the one already baked, so only the notification can
    // bring this table.
    postKitChanged();
    EXPECT_TRUE(tables.waitForName("Same revision"));

    container.writeKit(kitJSON("Second", 2, {padJSON(0, "kick.wav", "KICK")}));
    clock.advance(1);
    // Checks the name and not the count, as the notification above may have brought more than one
    // table.
    EXPECT_EQ(tables.last()->name, "Second");
}

TEST(KitMirror, RevisionMinusOneWaitsForANotification) {
    test::KitContainer container;
    container.writeKit(kitJSON("Kit", -1, {}));
    Tables tables;
    LogCapture log;
    ManualTimerClock clock;
    Q27KitMirror mirror(tables.apply(), {1, 1});
    clock.advance(10);
    EXPECT_EQ(tables.count(), 0u);
    // Ticks that pass over revision -1 leave no log line either.
    EXPECT_TRUE(log.texts().empty());

    // A direct call bakes the same revision that ten ticks left alone.
    mirror.kitChanged();
    clock.advance(0); // what was queued on the mirror has run
    ASSERT_EQ(tables.count(), 1u);
    EXPECT_FALSE(tables.last()->hasAnyPad());
    EXPECT_TRUE(log.contains("mirror: Kit — baked 0/0"));
}

TEST(KitMirror, AMissingOrUnreadableKitIsReportedOncePerRunAsWhatItIs) {
    test::KitContainer container;
    Tables tables;
    LogCapture log;
    ManualTimerClock clock;
    Q27KitMirror mirror(tables.apply(), {1, 1});
    clock.advance(10); // ten ticks without a kit.json
    // Comparing the whole list also proves that nothing else was logged during the ten ticks.
    EXPECT_EQ(log.texts(), std::vector<std::string>{kMissing});
    ASSERT_EQ(log.lines().front().error, true);

    container.writeKit(kitJSON("Kit", 1, {}));
    clock.advance(1);
    ASSERT_EQ(tables.count(), 1u);
    // Well-formed JSON, but 3.5 is no pad number: one such entry makes the whole kit count as
    // unreadable instead of being dropped by itself.
    container.writeKit(R"({"name": "Kit", "revision": 2, "pads": [{"pad": 3.5}]})");
    clock.advance(10);
    EXPECT_EQ(countOf(log, kUnreadable), 1u) << "a good read starts a new run";
    // Still the one line from the start: a file that is there but unreadable is not reported as
    // missing.
    EXPECT_EQ(countOf(log, kMissing), 1u);
    EXPECT_EQ(tables.count(), 1u) << "the current table stays";
}

TEST(KitMirror, LaterEntriesWinAndTheLineCountsEveryEntry) {
    test::KitContainer container;
    container.writeSample("a.wav", 100);
    container.writeSample("b.wav", 200);
    container.writeSample("c.wav", 300);
    // Two entries compete for pad 3, and pad 20 lies beyond the sixteen pads of a table. The line
    // therefore reads 1/3: b.wav is baked, while all three entries are counted.
    container.writeKit(
        kitJSON("Kit", 1, {padJSON(3, "a.wav", "A"), padJSON(3, "b.wav", "B"), padJSON(20, "c.wav", "C")}));
    Tables tables;
    LogCapture log;
    // No manual clock here: the long intervals keep ticks out of the way, so the pass comes from
    // kitChanged().
    Q27KitMirror mirror(tables.apply(), {60, 60});
    mirror.kitChanged();
    ASSERT_TRUE(tables.waitFor(1));
    const auto table = tables.last();
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(bool(table->pads[i]), i == 3) << i;
        EXPECT_EQ(table->names[i], i == 3 ? "B" : "") << i;
    }
    // The sample lengths differ, so 200 frames show that b.wav was loaded and not a.wav.
    EXPECT_EQ(table->pads[3]->frames(), 200u);
    EXPECT_TRUE(log.contains("mirror: Kit — baked 1/3")) << "only the entry that plays is baked";
}

// A kit of 3,200 entries once baked every one of them (10,000 took 3.7 GB).
TEST(KitMirror, OnlyTheEntryThatPlaysOnEachPadIsBaked) {
    test::KitContainer container;
    // Lengths identify the files: 50 frames would mean an early entry won, while pad 7, for
    // example, must end up with the 107 frames of 7.wav.
    container.writeSample("early.wav", 50);
    for (int pad = 0; pad < 16; ++pad)
        container.writeSample(QString("%1.wav").arg(pad), 100 + std::size_t(pad));
    std::vector<std::string> pads;
    // 200 rounds of 16 pads make 3,200 entries. Rounds 0 to 198 name early.wav, and only the last
    // names each pad's own file, so the last 16 entries are the ones that play.
    for (int round = 0; round < 200; ++round)
        for (int pad = 0; pad < 16; ++pad)
            pads.push_back(padJSON(pad, round < 199 ? "early.wav" : std::to_string(pad) + ".wav", "P"));
    const std::string kit = kitJSON("Kit", 1, pads);
    ASSERT_LT(kit.size(), std::size_t{1} << 20) << "within what kit.json may weigh";
    container.writeKit(kit);
    Tables tables;
    LogCapture log;
    Q27KitMirror mirror(tables.apply(), {60, 60});
    mirror.kitChanged();
    ASSERT_TRUE(tables.waitFor(1));
    const auto table = tables.last();
    for (std::size_t pad = 0; pad < 16; ++pad) {
        ASSERT_TRUE(table->pads[pad]) << pad;
        EXPECT_EQ(table->pads[pad]->frames(), 100 + pad);
    }
    EXPECT_TRUE(log.contains("mirror: Kit — baked 16/3200")) << testing::PrintToString(log.texts());
}

// A FIFO among the samples once stopped the bake for good, waiting for a writer.
TEST(KitMirror, ASampleThatIsNotARegularFileLeavesOnlyItsPadEmpty) {
    test::KitContainer container;
    container.writeSample("kick.wav", 480);
    container.writeSample("snare.wav", 240);
    const QString pipe = container.samples() + "pipe.wav";
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // here ever does.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    container.writeKit(kitJSON(
        "Kit", 1,
        {padJSON(0, "kick.wav", "KICK"), padJSON(1, "pipe.wav", "PIPE"), padJSON(2, "snare.wav", "SNARE")}));
    Tables tables;
    LogCapture log;
    Q27KitMirror mirror(tables.apply(), {60, 60});
    mirror.kitChanged();
    // A bake stuck on the pipe would show here as a timeout.
    ASSERT_TRUE(tables.waitFor(1));
    const auto table = tables.last();
    EXPECT_TRUE(table->pads[0]);
    EXPECT_FALSE(table->pads[1]);
    // The name comes from kit.json, so it stays although the sample did not load.
    EXPECT_EQ(table->names[1], "PIPE");
    EXPECT_TRUE(table->pads[2]);
    EXPECT_TRUE(log.contains("load: " + pipe.toStdString() + ": not a regular file"));
    EXPECT_TRUE(log.contains("mirror: Kit — baked 2/3"));
}

TEST(KitMirror, FilesOutsideTheSamplesFolderFailToLoadButKeepTheirNames) {
    test::KitContainer container;
    // A real, readable audio file: when a pad that points to it stays empty, the path is the
    // reason and not the content.
    const QString outside = container.path() + "/AUKit/outside.wav";
    const std::vector<float> frames(100, 0.5f);
    ASSERT_TRUE(test::writeAudioFile(outside, {frames, frames}, 48000));
    // By its name this file is inside the folder; only following the link shows that it leads out.
    std::filesystem::create_symlink(outside.toStdString(), (container.samples() + "link.wav").toStdString());
    // A subfolder of the samples folder is still inside, so this is the one entry that must load.
    container.writeSample("sub/inside.wav", 100);
    const QString loop = container.samples() + "loop.wav";
    // A link to itself can never be resolved, which gives the system's error for too many levels
    // of links.
    std::filesystem::create_symlink(loop.toStdString(), loop.toStdString());
    container.writeKit(
        kitJSON("Kit", 1,
                {padJSON(0, "../outside.wav", "UP"), padJSON(1, outside.toStdString(), "ABSOLUTE"),
                 padJSON(2, "link.wav", "LINK"), padJSON(3, "sub/inside.wav", "INSIDE"),
                 padJSON(4, "missing.wav", "MISSING"), padJSON(5, "loop.wav", "LOOP")}));
    Tables tables;
    LogCapture log;
    Q27KitMirror mirror(tables.apply(), {60, 60});
    mirror.kitChanged();
    ASSERT_TRUE(tables.waitFor(1));
    const auto table = tables.last();
    for (std::size_t i : {0u, 1u, 2u, 4u, 5u})
        EXPECT_FALSE(table->pads[i]) << i;
    ASSERT_TRUE(table->pads[3]);
    EXPECT_EQ(table->names[0], "UP");
    EXPECT_EQ(table->names[2], "LINK");
    EXPECT_EQ(table->names[4], "MISSING");
    EXPECT_TRUE(log.contains("mirror: Kit — baked 1/6"));
    // Each refused path is named once, with its pad; a missing file inside is the loader's to tell,
    // and a path that cannot be followed is told by why, not as one that leads outside.
    const auto lines = log.texts();
    // True when exactly this line was logged once; none and two both fail. It also serves for the
    // loop line below, whose text is a different one.
    const auto leadsOutside = [&](const std::string& line) {
        return std::count(lines.begin(), lines.end(), line) == 1;
    };
    EXPECT_TRUE(leadsOutside("mirror: pad 0 (UP): \"../outside.wav\" leads outside the samples folder"))
        << testing::PrintToString(lines);
    EXPECT_TRUE(leadsOutside("mirror: pad 1 (ABSOLUTE): \"" + outside.toStdString() +
                             "\" leads outside the samples folder"));
    EXPECT_TRUE(leadsOutside("mirror: pad 2 (LINK): \"link.wav\" leads outside the samples folder"));
    EXPECT_TRUE(
        leadsOutside("mirror: pad 5 (LOOP): " + loop.toStdString() + ": Too many levels of symbolic links"));
    // Three such lines in all, for pads 0, 1 and 2, so neither the missing file nor the loop was
    // reported as leading outside.
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const std::string& line) { return line.find("leads outside") != std::string::npos; }),
              3);
}

// Mirrors made and dropped while notifications keep arriving and ticks keep falling due: no table
// arrives once the mirror is gone, and nothing is touched after it (run under ASan and TSan).
TEST(KitMirrorThreads, TeardownWhileNotificationsAndTicksAreInFlight) {
    test::KitContainer container;
    container.writeSample("kick.wav", 2000);
    container.writeKit(kitJSON("Kit", 1, {padJSON(0, "kick.wav", "KICK"), padJSON(1, "kick.wav", "KICK")}));

    // Read by the poster thread through a reference; it must be cleared before the join, or the
    // join would never return.
    std::atomic<bool> posting{true};
    std::thread poster([&] {
        while (posting) {
            postKitChanged();
            std::this_thread::sleep_for(200us);
        }
    });
    std::atomic<bool> gone{false};
    std::atomic<int> applied{0}, appliedAfterTeardown{0};
    // A fixed seed gives the same sequence of pauses on each run, though thread timing still
    // varies.
    std::mt19937 random(7);
    int rounds = 0;
    for (int round = 0; round < 25; ++round) {
        // Must be cleared before the next mirror exists, or its regular tables would count as late
        // ones.
        gone = false;
        {
            Q27KitMirror mirror(
                [&](std::shared_ptr<const PadTable>, const QString&) {
                    ++applied;
                    if (gone) ++appliedAfterTeardown;
                },
                {0.001, 0.001});
            // True for rounds 4, 9, 14, 19 and 24, the five that the last check expects.
            if (round % 5 == 4) {
                // Let this one get going, so that it is dropped with passes queued behind a bake.
                const int before = applied;
                // waitUntil's result is added as 0 or 1, so a mirror that applied nothing in time
                // leaves the sum below 5.
                rounds += test::waitUntil([&] { return applied > before; });
            } else {
                // Pauses of 0 to 4,999 microseconds around intervals of 0.001 let the drop fall at
                // different points of a mirror's work.
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 5000));
            }
        }
        // Set only after the scope has closed and the mirror's destructor has returned, so a table
        // counted from here on came too late.
        gone = true;
    }
    posting = false;
    poster.join();
    EXPECT_EQ(appliedAfterTeardown, 0);
    EXPECT_EQ(rounds, 5) << "every mirror that was given time applied a table";
}

// Every pad a bake starts opens the sample file once; counting the opens shows how far it got.
class SampleOpens {
public:
    // Non-blocking, so that count() can read until the queue is empty and return instead of
    // hanging on the last read.
    explicit SampleOpens(const QString& folder) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN);
    }
    ~SampleOpens() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    SampleOpens(const SampleOpens&) = delete;
    SampleOpens& operator=(const SampleOpens&) = delete;

    // Waits for the first open (at most a minute, a limit a working bake never nears).
    bool waitForFirst() {
        // poll() only reports that events are there and takes none away, so count() still sees the
        // first open. A timeout gives 0 and an error -1; both return false.
        pollfd watched{fd_, POLLIN, 0};
        return ::poll(&watched, 1, 60'000) == 1;
    }
    // The opens seen so far.
    int count() {
        // The events are read in place through a cast pointer, so the buffer needs their
        // alignment.
        alignas(inotify_event) char buffer[4096];
        // One read may return several events. With the queue empty, read() gives -1 and the loop
        // ends.
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t off = 0; off < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + off);
                if (event->len > 0) ++opens_; // a file in the folder, not the folder itself
                // Events vary in size: the fixed header is followed by len bytes of name, and the
                // next event starts after both.
                off += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return opens_;
    }

private:
    int fd_;
    // Kept between calls, since events once read are gone from the descriptor.
    int opens_ = 0;
};

TEST(KitMirrorThreads, DroppingTheMirrorDuringABakeStopsIt) {
    test::KitContainer container;
    const auto tone = test::sineWave(220, 48000, 24000);
    const QString original = container.samples() + "tone.wav";
    ASSERT_TRUE(test::writeAudioFile(original, {tone, tone}, 48000));
    // Sixteen rounds of the bake's workers, every entry pitched (a slow bake of its own) and under a
    // name of its own (inotify folds repeated events for one name).
    const int entries = 16 * int(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::string> pads;
    for (int entry = 0; entry < entries; ++entry) {
        const std::string name = "tone" + std::to_string(entry) + ".wav";
        // Hard links give the one recording many names without copying its audio.
        std::filesystem::create_hard_link(original.toStdString(),
                                          (container.samples() + name.c_str()).toStdString());
        pads.push_back(padJSON(entry % 16, name, "TONE", 5));
    }
    container.writeKit(kitJSON("Slow", 1, pads));

    // Created after the samples are written and before the mirror, so that the opens made by
    // writing are not counted and the first one of the bake is not missed.
    SampleOpens opens(container.samples());
    std::atomic<int> applied{0};
    {
        Q27KitMirror mirror([&](std::shared_ptr<const PadTable>, const QString&) { ++applied; }, {60, 60});
        mirror.kitChanged();
        // Holds the scope open until a sample has been opened; without it the mirror could be
        // dropped before its pass began.
        ASSERT_TRUE(opens.waitForFirst());
    } // dropped once the bake has begun
    EXPECT_LT(opens.count(), entries) << "the bake stopped before its last pads";
    // Read after the mirror's destructor has returned: the pass that was cut off must not have
    // handed over a table.
    EXPECT_EQ(applied, 0);
}

} // namespace
