#include "platform/Dispatch.h"
#include "platform/Notifications.h"
#include "platform/Paths.h"
#include "tests/support/Wait.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

using q27::test::waitUntil;

TEST(NotificationsThreads, AnotherProcessPostsWithTouchAndOnlyTheNamedObserverHears) {
    std::atomic<int> kit{0}, other{0};
    auto kitToken = q27::crossprocess::observe("org.test.kit.changed", [&] { ++kit; });
    auto otherToken = q27::crossprocess::observe("org.test.other", [&] { ++other; });

    const QString file = q27::paths::runtimeDir().value() + "/q27-notify/org.test.kit.changed";
    ASSERT_EQ(QProcess::execute("touch", {file}), 0);
    ASSERT_TRUE(waitUntil([&] { return kit >= 1; }));
    const int afterFirst = kit;
    ASSERT_EQ(QProcess::execute("touch", {file}), 0); // the file exists now: a touch still notifies
    ASSERT_TRUE(waitUntil([&] { return kit > afterFirst; }));
    const int afterSecond = kit;
    q27::crossprocess::post("org.test.kit.changed"); // and so does our own post
    ASSERT_TRUE(waitUntil([&] { return kit > afterSecond; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(kit.load(), afterSecond + 1) << "one post, one delivery";
    EXPECT_EQ(other.load(), 0);
}

TEST(NotificationsThreads, DestroyingTheTokenStopsDeliveryEvenDuringOne) {
    std::atomic<bool> inCallback{false}, leftCallback{false};
    std::atomic<int> calls{0};
    auto token = q27::crossprocess::observe("org.test.slow", [&] {
        ++calls;
        inCallback = true;
        std::this_thread::sleep_for(50ms);
        leftCallback = true;
    });
    q27::crossprocess::post("org.test.slow");
    ASSERT_TRUE(waitUntil([&] { return inCallback.load(); }));
    token.reset(); // waits for the delivery in flight
    EXPECT_TRUE(leftCallback.load());
    const int seen = calls;
    q27::crossprocess::post("org.test.slow");
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.load(), seen);

    // A callback may drop its own token.
    std::mutex selfMutex; // the kernel orders post and delivery; the sanitizer cannot see that
    std::unique_ptr<q27::NotificationToken> self;
    std::atomic<bool> dropped{false};
    {
        std::lock_guard lock(selfMutex);
        self = q27::crossprocess::observe("org.test.self", [&] {
            {
                std::lock_guard lock(selfMutex);
                self.reset();
            }
            dropped = true; // last touch of the test's stack
        });
    }
    q27::crossprocess::post("org.test.self");
    EXPECT_TRUE(waitUntil([&] { return dropped.load(); }));
}

TEST(NotificationsThreads, InProcessDeliversOnTheMainThread) {
    std::thread::id deliveredOn;
    int count = 0;
    auto token = q27::inprocess::observe("gravel.welcome.openManual", [&] {
        deliveredOn = std::this_thread::get_id();
        ++count;
    });
    std::thread([] { q27::inprocess::post("gravel.welcome.openManual"); }).join();
    q27::inprocess::post("something.else");
    ASSERT_TRUE(waitUntil([&] { return count == 1; }));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    token.reset();
    q27::inprocess::post("gravel.welcome.openManual");
    waitUntil([] { return false; }, 30ms);
    EXPECT_EQ(count, 1);
}
