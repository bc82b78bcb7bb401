// The unit's loads and mirror run on threads of their own while the main thread sets the
// table-changed callback and may let the unit go.
#include "Q27AU/engine/Q27AudioUnit.h"

#include "tests/engine/KitContainer.h"
#include "tests/engine/Q27AudioUnitFixture.h"
#include "tests/realtime/RealtimeFixtures.h"
#include "tests/support/Wait.h"

#include "platform/Log.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace q27;
using namespace q27::test;

TEST(Q27AudioUnitThreadsTest, TheCallbackCanBeReplacedWhileLoadsInstall) {
    QTemporaryDir dir;
    writeKitFolder(dir.path(), {{"1 kick.wav"}});
    const auto unit = makeUnit();
    constexpr int kLoads = 40;

    // Each install calls exactly one callback, whichever was set when it ran; each callback owns the
    // state it captures, which goes when the callback is replaced.
    std::atomic<int> calls{0};
    const auto replaceCallback = [&] {
        auto owned = std::make_shared<std::atomic<int>>(0);
        unit->setOnTableChanged([owned, &calls](std::shared_ptr<const PadTable>) {
            owned->fetch_add(1);
            calls.fetch_add(1);
        });
    };
    replaceCallback(); // set before the first load: an install that finds no callback tells no one
    for (int i = 0; i < kLoads; ++i)
        unit->loadKit(dir.path(), QString("KIT %1").arg(i));
    EXPECT_TRUE(waitUntil([&] {
        replaceCallback();
        return calls.load() >= kLoads;
    }));
    EXPECT_EQ(calls.load(), kLoads);
    unit->setOnTableChanged(nullptr);
}

TEST(Q27AudioUnitThreadsTest, LoadsQueuedForAUnitThatIsReleasedEndQuietly) {
    QTemporaryDir dir;
    writeKitFolder(dir.path(), {{"1 kick.wav"}});
    LogCapture log;
    auto unit = makeUnit();
    std::atomic<int> installs{0};
    unit->setOnTableChanged([&installs](std::shared_ptr<const PadTable>) { installs.fetch_add(1); });
    constexpr int kLoads = 5;
    for (int i = 0; i < kLoads; ++i)
        unit->loadKit(dir.path(), "LATE");
    const std::weak_ptr<Q27AudioUnit> weak = unit;
    unit.reset();

    const auto gone = [&] {
        int count = 0;
        for (const auto& text : log.texts())
            count += text == "kit LATE: the unit is gone";
        return count;
    };
    EXPECT_TRUE(waitUntil([&] { return installs.load() + gone() == kLoads; }));
    EXPECT_TRUE(weak.expired());
}

// A mirror's install that ends up holding the last reference to the unit must not take the mirror
// down from inside its own apply.
TEST(Q27AudioUnitThreadsTest, TheLastReferenceCanGoDuringAMirroredInstall) {
    KitContainer container;
    container.writeSample("hit.wav", 64);
    container.writeKit(R"({"name": "PUBLISHED", "revision": 1, "pads": [{"pad": 0, "file": "hit.wav",
        "name": "HIT", "volume": 1, "pitch": 0, "speed": 1, "attack": 0, "release": 0, "loop": false,
        "gate": false, "reverse": false, "start": 0, "end": 1}]})");

    struct Holder {
        std::mutex mutex;
        std::shared_ptr<Q27AudioUnit> unit;
    };
    auto holder = std::make_shared<Holder>();
    holder->unit = makeUnit();
    const std::weak_ptr<Q27AudioUnit> weak = holder->unit;
    std::atomic<bool> installed{false};
    holder->unit->setOnTableChanged([holder, &installed](std::shared_ptr<const PadTable>) {
        std::shared_ptr<Q27AudioUnit> last;
        {
            std::lock_guard lock(holder->mutex);
            last = std::move(holder->unit);
        }
        installed.store(true);
        // `last` goes here, on the mirror's thread, while its apply still holds the unit.
    });
    {
        std::lock_guard lock(holder->mutex);
        ASSERT_EQ(holder->unit->allocateRenderResources(), noErr);
    }
    EXPECT_TRUE(waitUntil([&] { return installed.load(); }));
    EXPECT_TRUE(waitUntil([&] { return weak.expired(); }));
}

// The host's transport block runs inside the render call: there it holds the call until the
// deallocation has begun, and a good while longer, then the call writes into the scratch.
TEST(Q27AudioUnitThreadsTest, DeallocationWaitsForTheRenderCallInFlight) {
    KitContainer noCompanionKit(false);
    const auto unit = makeUnit();
    unit->install(tableOf({{0, dcBuffer(48000, {.loop = true})}}));
    std::atomic<bool> inside{false}, deallocated{false};
    bool deallocatedMeanwhile = false;
    unit->setTransportStateBlock([&](AUHostTransportStateFlags* flags, double*, double*, double*) {
        inside.store(true);
        while (unit->renderResourcesAllocated())
            std::this_thread::yield();
        for (int spin = 0; spin < 100'000 && !deallocated.load(); ++spin)
            std::this_thread::yield();
        deallocatedMeanwhile = deallocated.load();
        if (flags) *flags = {};
        return true;
    });
    ASSERT_EQ(unit->allocateRenderResources(), noErr);
    unit->state().kernel.enqueue(trigger(0));
    unit->state().following = true;

    const AUInternalRenderBlock& render = unit->renderBlock();
    AUAudioUnitStatus status = -1;
    std::thread renderThread([&] {
        AudioBufferList buffers{.mNumberBuffers = 2}; // no storage: the call plays into the scratch
        status = render(nullptr, nullptr, 4096, 0, &buffers, nullptr, nullptr);
    });
    while (!inside.load())
        std::this_thread::yield();
    unit->deallocateRenderResources();
    deallocated.store(true);
    renderThread.join();

    EXPECT_EQ(status, noErr);
    EXPECT_FALSE(deallocatedMeanwhile);
    EXPECT_FALSE(unit->state().scratch);
}
