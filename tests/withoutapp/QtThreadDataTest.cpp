// The engine's threads never get Qt's thread data. The first thread that has it becomes Qt's main
// thread, so a load thread that got it before a host's face makes its application would take the
// application's event dispatch and timers away from the thread that shows the face.
#include "Q27AU/engine/Q27AudioUnit.h"

#include "tests/engine/KitContainer.h"
#include "tests/engine/Q27AudioUnitFixture.h"

#include "platform/Notifications.h"
#include "platform/Paths.h"

#include <QObject>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <thread>

// Qt's hook table, the one debugging tools use (qhooks_p.h). Its AddQObject entry is called from every
// QObject's constructor, including the thread object Qt makes for a thread the first time that
// thread needs its thread data: it sees every thread that gets some.
extern quintptr qtHookData[];

using namespace q27;
using namespace q27::test;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kHookDataSize = 1;
constexpr std::size_t kAddQObject = 3;

// The threads other than the one that started watching on which a QObject was made, by name.
class QObjectThreads {
public:
    // Before any thread it should see starts.
    static bool startWatching() {
        if (qtHookData[kHookDataSize] <= kAddQObject) return false;
        watcher() = std::this_thread::get_id();
        qtHookData[kAddQObject] = reinterpret_cast<quintptr>(&made);
        return true;
    }
    static std::set<std::string> others() {
        std::lock_guard lock(mutex());
        return names();
    }

private:
    static void made(QObject*) {
        if (std::this_thread::get_id() == watcher()) return;
        char name[16] = {};
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
        std::lock_guard lock(mutex());
        names().insert(name);
    }
    static std::thread::id& watcher() {
        static std::thread::id id;
        return id;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::set<std::string>& names() {
        static std::set<std::string> n;
        return n;
    }
};

// Everything the unit's threads do in a host without an application: stock, folder and failed kit
// loads (which log), and the companion kit followed on the mirror's timer and notification, baked on
// threads of its own. Answers whether each step came.
bool runTheEngineThreads() {
    KitContainer container;
    container.writeSample("hit.wav", 64);
    container.writeKit(oneHitKitJson("PUBLISHED", 1, 2));
    const auto unit = makeUnit();
    Installs installs(*unit);
    unit->loadFactoryKit(3);
    if (!installs.waitForLast("LUNCHBOX", 120s)) return false;
    const Q27AudioUnit::KitMark beforeFailure = unit->kitMark();
    unit->loadKit(paths::temporaryDir() + "/no such kit", "GONE");
    if (unit->waitForKit(beforeFailure, 120s).problem.isEmpty()) return false;

    if (unit->allocateRenderResources() != noErr) return false;
    if (!installs.waitForLast("PUBLISHED", 120s)) return false;
    container.writeKit(oneHitKitJson("REVISED", 2, 2));
    crossprocess::post(paths::productId() + ".kit.changed");
    if (!installs.waitForLast("REVISED", 120s)) return false;
    unit->deallocateRenderResources();
    return true;
}

} // namespace

// In a process of its own, so every thread in it is new.
TEST(EngineThreads, GetNoQtThreadData) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!QObjectThreads::startWatching()) {
                std::fputs("this Qt has no hook for made objects\n", stderr);
                std::exit(2);
            }
            if (!runTheEngineThreads()) {
                std::fputs("a kit never came\n", stderr);
                std::exit(3);
            }
            for (const std::string& name : QObjectThreads::others())
                std::fprintf(stderr, "Qt thread data made on %s\n", name.c_str());
            std::exit(QObjectThreads::others().empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
