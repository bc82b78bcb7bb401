#include "platform/Dispatch.h"
#include "platform/Notifications.h"
#include "platform/Paths.h"
#include "tests/support/Wait.h"

#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

using namespace std::chrono_literals;

using q27::test::waitUntil;

namespace {

// One kind of notification, and a way to know that every post made before has been delivered:
// deliveries keep the order of the posts, so once a marker posted last is heard, so is the rest.
struct Kind {
    const char* name;
    std::unique_ptr<q27::NotificationToken> (*observe)(const QString&, std::function<void()>);
    void (*post)(const QString&);

    void settle() const {
        std::atomic<bool> heard{false};
        const auto marker = observe("org.test.marker", [&] { heard = true; });
        post("org.test.marker");
        EXPECT_TRUE(waitUntil([&] { return heard.load(); }));
    }
};

const Kind crossProcess{"cross-process", q27::crossprocess::observe, q27::crossprocess::post};
const Kind inProcess{"in-process", q27::inprocess::observe, q27::inprocess::post};

// `touch` in a process of its own, as a shell would post. (posix_spawn rather than QProcess, whose
// vfork-style clone leaves ThreadSanitizer believing this process forked with threads running.)
bool touch(const QString& file) {
    QByteArray path = QFile::encodeName(file);
    char name[] = "touch";
    char* arguments[] = {name, path.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, name, nullptr, nullptr, arguments, environ) != 0) return false;
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string threadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

} // namespace

TEST(NotificationsThreads, AnotherProcessPostsWithTouchAndOnlyTheNamedObserverHears) {
    std::atomic<int> kit{0}, other{0};
    std::string deliveredOn;
    auto kitToken = q27::crossprocess::observe("org.test.kit.changed", [&] {
        ++kit;
        deliveredOn = threadName();
    });
    auto otherToken = q27::crossprocess::observe("org.test.other", [&] { ++other; });

    const std::optional<QString> runtime = q27::paths::runtimeDir();
    ASSERT_TRUE(runtime);
    const QString file = *runtime + "/q27-notify/org.test.kit.changed";
    ASSERT_TRUE(touch(file));
    crossProcess.settle();
    EXPECT_EQ(kit.load(), 1);
    ASSERT_TRUE(touch(file)); // the file exists now: a touch still notifies
    crossProcess.settle();
    EXPECT_EQ(kit.load(), 2);
    q27::crossprocess::post("org.test.kit.changed"); // and so does our own post
    crossProcess.settle();
    EXPECT_EQ(kit.load(), 3) << "one post, one delivery";
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(deliveredOn, "q27.notify") << "every observer is served by one watcher thread";
}

TEST(NotificationsThreads, DestroyingTheTokenStopsDeliveryEvenDuringOne) {
    std::atomic<bool> inCallback{false}, leftCallback{false};
    std::atomic<int> calls{0};
    auto token = q27::crossprocess::observe("org.test.slow", [&] {
        ++calls;
        inCallback = true;
        std::this_thread::sleep_for(50ms); // a slow callback, so the token goes during it
        leftCallback = true;
    });
    q27::crossprocess::post("org.test.slow");
    ASSERT_TRUE(waitUntil([&] { return inCallback.load(); }));
    token.reset(); // waits for the delivery in flight
    EXPECT_TRUE(leftCallback.load());
    const int seen = calls;
    q27::crossprocess::post("org.test.slow");
    crossProcess.settle();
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

TEST(NotificationsThreads, AnObserverRemovedEarlierInTheSameDeliveryIsNotCalled) {
    for (const Kind& kind : {crossProcess, inProcess}) {
        SCOPED_TRACE(kind.name);
        std::mutex mutex; // the tokens are dropped on the delivering thread
        std::unique_ptr<q27::NotificationToken> second;
        std::atomic<int> firstCalls{0}, secondCalls{0};
        const auto first = kind.observe("org.test.pair", [&] {
            ++firstCalls;
            std::lock_guard lock(mutex);
            second.reset();
        });
        {
            std::lock_guard lock(mutex);
            second = kind.observe("org.test.pair", [&] { ++secondCalls; });
        }
        kind.post("org.test.pair");
        kind.settle();
        EXPECT_EQ(firstCalls.load(), 1);
        EXPECT_EQ(secondCalls.load(), 0);
    }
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
    inProcess.settle();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    token.reset();
    q27::inprocess::post("gravel.welcome.openManual");
    inProcess.settle();
    EXPECT_EQ(count, 1);
}
