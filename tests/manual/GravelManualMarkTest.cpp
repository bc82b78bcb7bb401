/*
 * Checks that a GravelManualMark stores its found flag when it turns open and calls its open
 * callback a fixed delay after each notification, then checks the version line built from bundle
 * values. The fixture gives each test its own defaults file. Two tests swap the main scheduler for
 * a manual clock, so time passes only where they say; the thread test keeps the real one and
 * waits.
 */
#include "Q27AU/manual/GravelManualMark.h"
#include "Q27AU/manual/BundleInfo.h"
#include "platform/Dispatch.h"
#include "tests/support/QtPrinters.h"

#include <QTemporaryDir>
#include "tests/support/Wait.h"
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

namespace q27 {
namespace {

struct MarkFixture : ::testing::Test {
    // Declared before defaults, which takes its path from it. Members are destroyed in reverse, so
    // the defaults are released before the directory is removed.
    QTemporaryDir dir;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(dir.filePath("defaults.json"));
    // An empty optional means the key was never written, which the tests tell apart from a stored
    // false.
    std::optional<bool> found() const { return defaults->boolValue(GravelManualMark::kFoundKey); }
    static void postOpen() { inprocess::post(GravelManualMark::kOpenNotification); }
};

TEST_F(MarkFixture, FoundOnlyWhenOpenedTurnsTrue) {
    GravelManualMark alreadyOpen(true, {}, nullptr, defaults);
    EXPECT_EQ(found(), std::nullopt); // an initial true is no change

    GravelManualMark mark(false, {}, nullptr, defaults);
    mark.setOpened(false);
    EXPECT_EQ(found(), std::nullopt);
    mark.setOpened(true);
    EXPECT_EQ(found(), true);
    mark.setOpened(false);
    EXPECT_EQ(found(), true); // never set back
}

// With the first post at 0 and the second at 0.15 s, the opens fall due at 0.3 and 0.45 s. The
// clock stops just before and after each: 0.299, 0.301, 0.449 and 0.451 s.
TEST_F(MarkFixture, EachNotificationOpensOnceAfterTheDelay) {
    ManualScheduler clock;
    ScopedMainScheduler scoped(clock);
    int opened = 0;
    auto mark = std::make_unique<GravelManualMark>(
        false, [&] { ++opened; }, nullptr, defaults);

    postOpen();
    // Lets the posted notification arrive before the clock moves, so the delay counts from the
    // time of the post.
    clock.runPending();
    clock.advance(0.15);
    postOpen(); // a second one 0.15 s later: no merging
    clock.runPending();
    clock.advance(0.149);
    EXPECT_EQ(opened, 0);
    clock.advance(0.002); // 0.301 s after the first
    EXPECT_EQ(opened, 1);
    mark.reset(); // the open already scheduled still runs
    clock.advance(0.148);
    EXPECT_EQ(opened, 1);
    clock.advance(0.002);
    EXPECT_EQ(opened, 2);
    postOpen(); // a mark that is gone no longer listens
    clock.advance(1);
    EXPECT_EQ(opened, 2);
}

// Two marks hear the same post. One loses its context during the delay and must not call back; the
// other has no callback and must get through the delay without one.
TEST_F(MarkFixture, DelayedOpenNeverOutlivesItsContextAndMayBeAbsent) {
    ManualScheduler clock;
    ScopedMainScheduler scoped(clock);
    int opened = 0;
    auto context = std::make_unique<QObject>();
    GravelManualMark guarded(
        false, [&] { ++opened; }, context.get(), defaults);
    GravelManualMark withoutOpen(false, {}, nullptr, defaults);
    postOpen();
    clock.runPending();
    context.reset();
    clock.advance(1);
    EXPECT_EQ(opened, 0);
}

// Named for the thread-sanitizer run.
using GravelManualMarkThreads = MarkFixture;
// The counters need no lock as long as the callback runs on this thread, inside waitUntil(), and
// that is what the last check confirms.
TEST_F(GravelManualMarkThreads, APostFromAnotherThreadOpensOnTheMainThread) {
    Qt::HANDLE openedOn = nullptr;
    int opened = 0;
    GravelManualMark mark(
        false, [&] { openedOn = QThread::currentThreadId(), ++opened; }, nullptr, defaults);
    std::thread([] { postOpen(); }).join();
    ASSERT_TRUE(test::waitUntil([&] { return opened == 1; }));
    EXPECT_EQ(openedOn, QThread::currentThreadId());
}

// A value that is missing or is not text shows as a question mark: the number 1.4 is not taken for
// "1.4". The two values fail independently.
TEST(BundleInfo, VersionTextTable) {
    const QString s = "CFBundleShortVersionString", b = "CFBundleVersion";
    const std::pair<BundleInfo, const char*> rows[] = {
        {{{s, "1.4"}, {b, "212"}}, "VERSION 1.4 · BUILD 212"},
        {{{s, "1.4"}}, "VERSION 1.4 · BUILD ?"},
        {{{s, 1.4}, {b, "212"}}, "VERSION ? · BUILD 212"},
        {{}, "VERSION ? · BUILD ?"},
    };
    for (const auto& [info, text] : rows)
        EXPECT_EQ(versionText(info), QString::fromUtf8(text));
    // The running program must carry the version it was compiled with and a known build number.
    const QString built = versionText(mainBundleInfo());
    EXPECT_TRUE(built.startsWith(QStringLiteral("VERSION " Q27_VERSION " · BUILD "))) << built.toStdString();
    EXPECT_FALSE(built.endsWith(QLatin1Char('?')));
}

} // namespace
} // namespace q27
