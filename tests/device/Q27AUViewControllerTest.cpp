// The view controller: mounting once in either order, keeping the bank in step with the unit's kit,
// and laying MIDI patterns into free slots.
#include "Q27AU/device/Q27AUViewController.h"
#include "Q27AU/device/Q27DeviceView.h"
#include "Q27AU/model/AUPadBackend.h"
#include "Q27AU/patterns/PatternSection.h"
#include "tests/engine/KitContainer.h"
#include "tests/engine/Q27AudioUnitFixture.h"
#include "tests/model/Q27ModelFixture.h"
#include "tests/realtime/RealtimeFixtures.h"

#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <thread>

using namespace q27;
using namespace q27::test;

namespace {

// A one-track Standard MIDI File (96 ticks a quarter, so 24 a sixteenth) of drum notes at steps.
std::vector<std::uint8_t> drumMidi(std::initializer_list<std::pair<int, int>> stepAndNote) {
    std::vector<std::uint8_t> track;
    // Tick of the event written last; MIDI times are stored as distances from it.
    int last = 0;
    // Writes the distance to a tick as a variable-length number: seven bits a byte, highest group
    // first, with the top bit set on all but the last byte. From tick 12 to 4272 the distance is
    // 4260, which is 33 * 128 + 36 and becomes A1 24 in hex.
    const auto delta = [&](int tick) {
        int value = tick - last;
        last = tick;
        std::vector<std::uint8_t> bytes{std::uint8_t(value & 0x7F)};
        while (value >>= 7)
            bytes.insert(bytes.begin(), std::uint8_t(0x80 | (value & 0x7F)));
        track.insert(track.end(), bytes.begin(), bytes.end());
    };
    // The steps must rise: a note before the last written tick would make the distance negative,
    // and shifting a negative value right never reaches the zero that ends the loop in delta.
    for (const auto& [step, note] : stepAndNote) {
        delta(step * 24);
        track.insert(track.end(), {0x99, std::uint8_t(note), 100});
        // The note ends after 12 ticks, half a sixteenth, so it is off before a note on the next
        // step begins at 24.
        delta(step * 24 + 12);
        track.insert(track.end(), {0x89, std::uint8_t(note), 0});
    }
    // The distance from the last tick to itself is 0, so the end-of-track event follows at once.
    // With no notes the track holds just this event.
    delta(last);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    std::vector<std::uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    // The chunk length goes ahead of the track as four bytes, highest first, which is why the
    // track is built before the file.
    const auto size = std::uint32_t(track.size());
    file.insert(file.end(), {std::uint8_t(size >> 24), std::uint8_t(size >> 16), std::uint8_t(size >> 8),
                             std::uint8_t(size)});
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// Fills pad 12 alone. Pad name and path both carry the kit's name, as in STOCK KICK and
// /kits/STOCK/kick.wav, so a test can tell which table a pad came from.
std::shared_ptr<PadTable> kitTable(const std::string& name, bool fromCompanion) {
    auto table = std::make_shared<PadTable>();
    table->name = name;
    table->fromCompanion = fromCompanion;
    table->pads[12] = dcBuffer(64);
    table->names[12] = name + " KICK";
    table->files[12] = "/kits/" + name + "/kick.wav";
    return table;
}

class ViewControllerTest : public ModelTest {
protected:
    // Controllers here are built without being handed any defaults, so the test's own become the
    // standard ones for the length of a test.
    ViewControllerTest() { UserDefaults::setStandard(defaults); }
    ~ViewControllerTest() override { UserDefaults::setStandard(nullptr); }

    KitContainer container; // app groups of the test's own, with the group folder
    // Work queued for the main thread waits here until a test calls runPending. It is declared
    // before the scope that refers to it, so it is destroyed after it.
    ManualScheduler main;
    ScopedMainScheduler scoped{main};

    static int faces(Q27AUViewController& controller) {
        return int(controller.view()->findChildren<Q27DeviceView*>().size());
    }
    // Writes kit.json only; nothing is installed in a unit. The pad's name is fixed, whatever kit
    // name is passed.
    void writeCompanionKit(const std::string& name) const {
        container.writeKit(R"({"name":")" + name +
                           R"(","revision":1,"pads":[{"pad":12,"file":"kick.wav",)"
                           R"("name":"COMPANION KICK","volume":1,"pitch":0,"speed":1,"attack":0,"release":0,)"
                           R"("loop":false,"gate":false,"reverse":false,"start":0,"end":1}]})");
    }
    static QString padName(const Q27Model& model, int pad) { return model.banks()[0][pad]->sampleName(); }
};

} // namespace

TEST_F(ViewControllerTest, MountsOnceWhicheverComesFirst) {
    for (const bool viewFirst : {true, false}) {
        SCOPED_TRACE(viewFirst ? "view first" : "unit first");
        Q27AUViewController controller;
        if (viewFirst) {
            controller.view();
            EXPECT_FALSE(controller.embedded()) << "no unit yet";
            controller.createAudioUnit(Q27AUViewController::componentDescription);
            EXPECT_FALSE(controller.embedded()) << "the mount is queued";
            main.runPending();
        } else {
            controller.createAudioUnit(Q27AUViewController::componentDescription);
            main.runPending();
            EXPECT_FALSE(controller.embedded()) << "the view is not loaded";
            // With the unit already there, loading the view mounts at once, so the check below
            // needs no further run of the queue.
            controller.view();
        }
        ASSERT_TRUE(controller.embedded());
        Q27Model* model = controller.model();
        EXPECT_EQ(controller.view()->sizeHint(), QSize(560, 1018));
        // At mount no kit is installed: the bank is emptied and named after the empty table.
        EXPECT_EQ(model->bankNames()[0], "EMPTY");
        EXPECT_FALSE(model->banks()[0][12]->hasSample());

        // Two more units arrive, one created by the controller and one adopted from outside. The
        // queue has to run before the checks, or a remount could still be waiting in it.
        controller.createAudioUnit(Q27AUViewController::componentDescription);
        controller.adopt(makeUnit(), true);
        main.runPending();
        EXPECT_EQ(controller.model(), model) << "a later unit does not remount";
        EXPECT_EQ(faces(controller), 1);
        EXPECT_TRUE(controller.deviceView()->screen().partFace());
    }
}

TEST_F(ViewControllerTest, AdoptTakesOnlyTheInstrumentsOwnUnit) {
    Q27AUViewController controller;
    // The least that the base class allows: a valid unit, but not of the instrument's type.
    struct OtherUnit : AudioUnitBase {
        OtherUnit() : AudioUnitBase({}) {}
        AUInternalRenderBlock internalRenderBlock() override { return {}; }
    };
    const auto foreign = std::make_shared<OtherUnit>();
    controller.adopt(foreign, true);
    // Run the queue first, so that a mount that was wrongly queued would show up in the checks.
    main.runPending();
    EXPECT_FALSE(controller.partFace());
    EXPECT_FALSE(controller.audioUnit());
}

TEST_F(ViewControllerTest, TheBankShowsWhatTheEnginePlays) {
    const struct {
        const char* name;
        bool tableFromCompanion;
        bool kitJsonReadable;
        QString bankName, padName;
    } cases[] = {
        {"companion kit installed", true, true, "COMPANION", "COMPANION KICK"},
        // The unit plays a stock kit although kit.json decodes: the face shows the stock kit.
        {"stock kit while kit.json exists", false, true, "STOCK", "STOCK KICK"},
        // kit.json half-written: the installed table's own files and names, never mixed.
        {"companion kit, kit.json unreadable", true, false, "MIRRORED", "MIRRORED KICK"},
    };
    // The kit folder is shared by all cases, so each one rewrites kit.json, whole or cut off in
    // the middle.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kitJsonReadable)
            writeCompanionKit("COMPANION");
        else
            container.writeKit("{\"name\": \"COMPA");
        const auto unit = makeUnit();
        // MIRRORED is used only where kit.json cannot be read, so that name can have come from
        // nowhere but the installed table.
        unit->install(kitTable(c.tableFromCompanion && !c.kitJsonReadable ? "MIRRORED"
                               : c.tableFromCompanion                     ? "COMPANION"
                                                                          : "STOCK",
                               c.tableFromCompanion));
        Q27Model model(defaults);
        // Called directly on a model and a unit, with no controller, view or queue in between.
        Q27AUViewController::syncModel(model, *unit);
        EXPECT_EQ(model.bankNames()[0], c.bankName);
        EXPECT_EQ(padName(model, 12), c.padName);
        const QString file = *model.banks()[0][12]->sampleURL();
        // In the first case the table and kit.json give the same names, and only the path tells
        // them apart: one without /kits/ did not come from the table. The other two cases must
        // show the table's own path.
        EXPECT_EQ(file.contains("/kits/"), !c.kitJsonReadable || !c.tableFromCompanion) << file.toStdString();
    }
}

// Two faces whose units play one kit (no state.json yet) keep each other's trims: the sync writes the
// kit into bank A as no edit of the player's, at mount (no kit yet) and once the kit is in.
TEST_F(ViewControllerTest, TwoFacesOnOneKitKeepEachOthersTrims) {
    auto table = std::make_shared<PadTable>();
    table->name = "STOCK";
    for (const std::size_t pad : {0, 1}) {
        table->pads[pad] = dcBuffer(64);
        table->names[pad] = "STOCK " + std::to_string(pad);
        table->files[pad] = sampleFile(root.filePath(QString("kits/%1.wav").arg(pad))).toStdString();
    }
    Q27Model a(defaults);
    // A second defaults object over the same file: the two models share what is stored but nothing
    // in memory.
    Q27Model b(std::make_shared<UserDefaults>(defaults->filePath()));
    for (Q27Model* model : {&a, &b}) {
        const auto unit = makeUnit();
        Q27AUViewController::syncModel(*model, *unit);
        unit->install(table);
        Q27AUViewController::syncModel(*model, *unit);
    }
    a.banks()[0][0]->setStartPoint(0.25f);
    a.saveState();
    // b has not seen a's trim yet, so its own pad 0 still has the old start point. Saving must not
    // write that over the 0.25 already stored by a.
    b.banks()[0][1]->setStartPoint(0.5f);
    b.saveState();
    // Saves finish in the background; both must be done before either model reads what the other
    // one stored.
    a.waitForSaves();
    b.waitForSaves();
    for (Q27Model* model : {&a, &b}) {
        model->followOtherInstances();
        model->waitForSaves();
        EXPECT_EQ(model->banks()[0][0]->startPoint(), 0.25f);
        EXPECT_EQ(model->banks()[0][1]->startPoint(), 0.5f);
        EXPECT_EQ(padName(*model, 1), "STOCK 1");
    }
}

TEST_F(ViewControllerTest, InstallsFromALoadThreadSyncOnTheMainThread) {
    auto controller = std::make_unique<Q27AUViewController>();
    controller->createAudioUnit(Q27AUViewController::componentDescription);
    // The queued mount has not run yet, so it is this call that mounts. That is why the model can
    // be read below before runPending.
    controller->view();
    const auto unit = controller->audioUnit();
    // The thread is joined, so install has returned, and the name still stays EMPTY until the main
    // queue runs.
    std::thread([&] { unit->install(kitTable("LOADED", false)); }).join();
    EXPECT_EQ(controller->model()->bankNames()[0], "EMPTY");
    main.runPending();
    EXPECT_EQ(controller->model()->bankNames()[0], "LOADED");

    std::thread([&] { unit->install(kitTable("LATE", false)); }).join();
    controller.reset(); // the model goes before the queued sync runs
    // There is nothing to compare here: the test passes if the queued sync copes with its
    // controller and model being gone.
    main.runPending();
}

TEST_F(ViewControllerTest, LayPatternIntoTheFirstFreeSlot) {
    const auto kick = drumMidi({{0, 36}, {4, 36}, {8, 36}});
    Q27AUViewController controller;
    EXPECT_EQ(controller.layPattern(kick, true), std::nullopt) << "nothing mounted";
    controller.createAudioUnit(Q27AUViewController::componentDescription);
    controller.view();
    Q27Model& model = *controller.model();
    PadSlot& pad = *model.banks()[0][12];
    pad.setSampleURL("/kits/kick.wav");
    pad.setSampleName("KICK");
    PatternStore& store = model.patternStore();
    // Slots 0 and 1 are taken, so index 2 is the first free one. Labels count from one, which
    // makes it P3.
    store.setPattern("0_0", {{0, 12, std::nullopt, std::nullopt}});
    store.setPattern("0_1", {{3, 12, std::nullopt, std::nullopt}});
    // The slot comes first here and the bank second: this selects slot 1 of bank 0, as
    // currentSlot(0) shows below.
    store.setCurrentSlot(1, 0);
    // Tags slot 2 while it is still empty, so that laying a pattern there has an old tag to clear.
    PatternSection::setSection("VRS", 0, 2);

    EXPECT_EQ(controller.layPattern(kick, false), "P3");
    EXPECT_EQ(store.events(0, 2).size(), 3u);
    EXPECT_EQ(store.currentSlot(0), 1) << "not selected";
    EXPECT_EQ(PatternSection::section(0, 2), std::nullopt) << "the slot loses its tag";

    // The second note is on step 178, in the twelfth bar, but the slot is given no more than 8
    // bars.
    const auto twelveBars = drumMidi({{0, 36}, {16 * 11 + 2, 36}});
    EXPECT_EQ(controller.layPattern(twelveBars, true), "P4");
    EXPECT_EQ(store.currentSlot(0), 3);
    EXPECT_EQ(store.bars(0, 3), 8);

    // A copy, so the patterns laid later do not change its size.
    const auto before = store.patterns();
    EXPECT_EQ(controller.layPattern({}, true), std::nullopt) << "no MIDI file";
    EXPECT_EQ(controller.layPattern(drumMidi({}), true), std::nullopt) << "no notes";
    // The two refused calls used up no slot, so the next free one is still index 4. These four
    // turns fill P5 to P8.
    for (int slot = 4; slot < 8; ++slot)
        EXPECT_EQ(controller.layPattern(kick, false), QStringLiteral("P%1").arg(slot + 1));
    EXPECT_EQ(controller.layPattern(kick, true), std::nullopt) << "no free slot";
    // A refused pattern leaves the selection alone even when selecting was asked for.
    EXPECT_EQ(store.currentSlot(0), 3);
    EXPECT_EQ(store.patterns().size(), before.size() + 4);
}
