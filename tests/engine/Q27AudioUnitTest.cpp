/*
 * Drives the audio unit through its public calls and checks what a host, a pad table and the log
 * show of it. Kits reach a unit by a preset or factory number, by a folder, or by the companion
 * app's kit.json, which is followed once render resources are allocated. Loads run on another
 * thread, so the tests wait for an install, a log line or a kit outcome before they look at the
 * table. Because the load queue is serial, a later load that has arrived also proves what the
 * earlier requests did or did not install. Rendering is tested around allocation, which fixes the
 * format, the frame limit and the scratch until deallocation.
 */
#include "Q27AU/engine/Q27AudioUnit.h"

#include "Q27AU/engine/Q27AUShared.h"
#include "tests/engine/KitContainer.h"
#include "tests/engine/Q27AudioUnitFixture.h"
#include "tests/realtime/RealtimeFixtures.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Wait.h"

#include "platform/Log.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace q27;
using namespace q27::test;

namespace {

// The path ends in a slash, so a file name is appended to it directly. The index is not checked
// and must be one of stockKitFolders.
QString stockFolder(std::size_t index) {
    return QString(Q27_BUILD_RESOURCES) + "/StockKits/" + Q27AudioUnit::stockKitFolders[index].folder + "/";
}

// The pad names of a table by slot, leaving out empty names of empty pads.
std::map<int, std::string> namedPads(const PadTable& table) {
    // A slot is listed if it has either a sample or a name: a loaded "808.aif" shows as {12, ""},
    // and an unreadable file still shows by its name. Comparing the whole map therefore also
    // proves that no other slot was filled, but not that a named slot has a sample.
    std::map<int, std::string> named;
    for (int slot = 0; slot < 16; ++slot)
        if (table.pads[slot] || !table.names[slot].empty()) named[slot] = table.names[slot];
    return named;
}

// Builds the text of a kit.json. The revision is the same 7 whatever the name, so writing or
// reading it again never looks like a newer kit. The name goes in unescaped and must hold no quote
// or backslash. Without the pad, the list of pads is there but empty.
std::string companionKit(const std::string& name, bool withPad) {
    const std::string pad =
        R"({"pad": 0, "file": "hit.wav", "name": "HIT", "volume": 1, "pitch": 0, "speed": 1,
        "attack": 0, "release": 0, "loop": false, "gate": false, "reverse": false, "start": 0, "end": 1})";
    return R"({"name": ")" + name + R"(", "revision": 7, "pads": [)" + (withPad ? pad : "") + "]}";
}

class Q27AudioUnitTest : public ::testing::Test {
protected:
    // Each test has a fixture of its own, so folder names such as "kit" can be used again from
    // test to test. The directory goes with the fixture.
    QTemporaryDir dir;
    // Only forms the path; the folder exists once writeKitFolder or mkpath has made it, which lets
    // folder("missing") stand for one that is not there.
    QString folder(const QString& name) const { return dir.path() + "/" + name; }
};

} // namespace

TEST_F(Q27AudioUnitTest, StartsAsTheHostExpects) {
    const auto unit = makeUnit();
    ASSERT_TRUE(unit);
    // Asserted, not just expected, since the next line indexes the first bus.
    ASSERT_EQ(unit->outputBusses().count(), 1u);
    EXPECT_EQ(unit->outputBusses()[0].format(), (AUAudioUnitBus::Format{48000, 2, true}));
    EXPECT_EQ(unit->maximumFramesToRender(), 4096u);
    EXPECT_EQ(unit->tailTime(), 4.0);
    EXPECT_EQ(unit->kitName(), "EMPTY");
    EXPECT_FALSE(unit->currentPreset());

    // The position in this list is the preset's number, so the order matters as much as the names:
    // "LUNCHBOX" is preset 3.
    const std::vector<std::string> names{"DIRIVO",        "TRUST FALL", "CALL NOW",    "LUNCHBOX",
                                         "WOW & FLUTTER", "SCALPEL",    "RIDE OR DIE", "COBALT"};
    const auto presets = unit->factoryPresets();
    ASSERT_EQ(presets.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(presets[i], (AUAudioUnitPreset{static_cast<std::int64_t>(i), names[i]}));
}

TEST_F(Q27AudioUnitTest, PresetsZeroToSevenLoadTheirStockKitOthersAreOnlyStored) {
    const auto unit = makeUnit();
    // The recorder hears only of installs made after it registers, so it has to come before the
    // first load.
    Installs installs(*unit);

    unit->setCurrentPreset(AUAudioUnitPreset{8, "MINE"});
    EXPECT_EQ(unit->currentPreset(), (AUAudioUnitPreset{8, "MINE"}));
    unit->setCurrentPreset(AUAudioUnitPreset{-1, "MINE"});
    unit->setCurrentPreset(AUAudioUnitPreset{3, "LUNCHBOX"});
    ASSERT_TRUE(installs.waitForLast("LUNCHBOX"));
    // Had 8 or -1 asked for a load, the serial queue would have installed it ahead of LUNCHBOX,
    // and it would stand first in this list. That spares a timed wait for something not to happen.
    EXPECT_EQ(installs.names(), std::vector<std::string>{"LUNCHBOX"}); // 8 and -1 loaded nothing
    EXPECT_EQ(unit->kitName(), "LUNCHBOX");
    // The first file of a kit lands in slot 12, the left end of the bottom row, not in slot 0.
    EXPECT_EQ(unit->table()->names[12], "KICK");
    EXPECT_EQ(unit->factoryURLs()[12], stockFolder(3) + "01_Kick.wav");

    // Other kit loads leave the preset alone; numbers outside 0-7 load nothing.
    unit->loadFactoryKit(8);
    unit->loadFactoryKit(-1);
    unit->loadFactoryKit(7);
    ASSERT_TRUE(installs.waitForLast("COBALT"));
    EXPECT_EQ(installs.names(), (std::vector<std::string>{"LUNCHBOX", "COBALT"}));
    // loadFactoryKit changed the kit to number 7 but not the preset, which is still the one set
    // last, 3.
    EXPECT_EQ(unit->currentPreset()->number, 3);
}

TEST_F(Q27AudioUnitTest, FolderFilesAreNamedFromTheirStems) {
    struct Case {
        QString file;
        std::string name;
    };
    // The stem loses its leading number and the underscores right after it, then the other
    // underscores become spaces and the letters capitals. "01_Kick_Hard" goes to "Kick_Hard" and
    // then "KICK HARD"; in "x_1" the digit does not lead and stays. Capitals can make a name
    // longer, as the sharp s becomes "SS". The first file also shows that the extension's case
    // does not matter.
    const std::vector<Case> cases{
        {"01_Kick_Hard.WAV", "KICK HARD"}, // digits, then underscores go
        {"_snare.wav", " SNARE"},          // no leading number: the underscore becomes a space
        {"808.aif", ""},
        {"2 Kick.aiff", " KICK"}, // the space after the number stays
        {"x_1.caf", "X 1"},
        {QString::fromUtf8("\u0663_tabla.wav"), "TABLA"}, // an Arabic-Indic digit is a number
        {QString::fromUtf8("\u516B_gong.wav"), "GONG"},   // so is a Han numeral
        {QString::fromUtf8("stra\u00DFe.wav"), "STRASSE"},
        {".hidden.wav", ".HIDDEN"}, // hidden files count like any other
    };
    const auto unit = makeUnit();
    Installs installs(*unit);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // A folder for each case keeps its file the only one, and so in slot 12. The file's name
        // serves as the kit's name, so the wait below cannot be met by the install of the case
        // before.
        const QString kit = folder(c.file + ".kit");
        writeKitFolder(kit, {{c.file}});
        ASSERT_TRUE(loadAndWait(*unit, installs, kit, c.file));
        const auto table = unit->table();
        EXPECT_EQ(namedPads(*table), (std::map<int, std::string>{{12, c.name}}));
        EXPECT_TRUE(table->pads[12]);
        EXPECT_EQ(unit->factoryURLs()[12], kit + "/" + c.file);
    }
}

TEST_F(Q27AudioUnitTest, FolderFilesAreSortedByNumberAndOnlyAudioCounts) {
    const auto unit = makeUnit();
    Installs installs(*unit);
    // Plain text order would put "10 Snare.wav" before "2 Kick.wav"; by number, 2 comes first and
    // takes slot 12. The text file is there to show that it takes up no slot.
    writeKitFolder(folder("kit"), {{"10 Snare.wav"}, {"2 Kick.wav"}, {"notes.txt"}});
    ASSERT_TRUE(loadAndWait(*unit, installs, folder("kit"), "TWO"));
    const auto table = unit->table();
    EXPECT_EQ(table->name, "TWO");
    EXPECT_EQ(namedPads(*table), (std::map<int, std::string>{{12, " KICK"}, {13, " SNARE"}}));
    const auto urls = unit->factoryURLs();
    for (int slot = 0; slot < 16; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(urls[slot].has_value(), slot == 12 || slot == 13);
    }
    EXPECT_EQ(urls[12], folder("kit") + "/2 Kick.wav");

    // What a caller can learn before loading.
    EXPECT_EQ(Q27AudioUnit::kitFolderFiles(folder("kit")),
              (std::vector<QString>{folder("kit") + "/2 Kick.wav", folder("kit") + "/10 Snare.wav"}));
    // A folder that is not there answers no list at all, which a caller can tell from a list
    // without entries.
    EXPECT_FALSE(Q27AudioUnit::kitFolderFiles(folder("missing")));
}

TEST_F(Q27AudioUnitTest, OnlyTheFirstSixteenFilesLandBottomRowFirst) {
    std::vector<KitFile> files;
    // File i has the level i / 100, from 0.01 to 0.20, so a sample's value tells which file landed
    // in a slot, independently of its name.
    for (int i = 1; i <= 20; ++i)
        files.push_back({QString("s%1.wav").arg(i), static_cast<float>(i) / 100});
    writeKitFolder(folder("kit"), files);
    const auto unit = makeUnit();
    Installs installs(*unit);
    ASSERT_TRUE(loadAndWait(*unit, installs, folder("kit"), "TWENTY"));

    const auto table = unit->table();
    for (std::size_t k = 0; k < 16; ++k) {
        // Turns the file's place into a slot, four to a row from the bottom row up: k = 0 to 3
        // gives 12 to 15, k = 4 gives 12 - 4 + 0 = 8, and k = 15 gives 12 - 12 + 3 = 3. Files 17
        // to 20 find no slot.
        const std::size_t slot = 12 - 4 * (k / 4) + k % 4;
        SCOPED_TRACE(slot);
        EXPECT_EQ(table->names[slot], "S" + std::to_string(k + 1)); // s10 after s9
        ASSERT_TRUE(table->pads[slot]);
        EXPECT_FLOAT_EQ(table->pads[slot]->l[0], files[k].level); // played unchanged
    }
}

TEST_F(Q27AudioUnitTest, AnUnreadableFileLeavesItsPadEmptyWithItsName) {
    writeKitFolder(folder("kit"), {{"1 ok.wav"}});
    QFile broken(folder("kit") + "/2 broken.wav");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The extension and the first four bytes are those of a WAV file, so the file passes the
    // listing and fails only when it is read.
    broken.write("RIFF but nothing after it");
    broken.close();

    const auto unit = makeUnit();
    Installs installs(*unit);
    ASSERT_TRUE(loadAndWait(*unit, installs, folder("kit"), "HALF"));
    const auto table = unit->table();
    EXPECT_TRUE(table->pads[12]);
    // The failed file keeps the slot its number earned, so a file after it would not move up. Its
    // name and URL stay for the same slot.
    EXPECT_FALSE(table->pads[13]);
    EXPECT_EQ(table->names[13], " BROKEN");
    EXPECT_EQ(unit->factoryURLs()[13], folder("kit") + "/2 broken.wav");
}

TEST_F(Q27AudioUnitTest, AFolderWithoutSamplesChangesNothing) {
    writeKitFolder(folder("good"), {{"1 kick.wav"}});
    writeKitFolder(folder("text only"), {{"readme.txt"}});
    QDir().mkpath(folder("empty"));

    const auto unit = makeUnit();
    Installs installs(*unit);
    // A good kit goes in first, so that a failed load that cleared the name, the URLs or the
    // table's place would show.
    ASSERT_TRUE(loadAndWait(*unit, installs, folder("good"), "GOOD"));
    const auto urls = unit->factoryURLs();

    struct Case {
        QString folder;
        QString kit;
        std::string line;
    };
    const std::vector<Case> cases{
        {folder("text only"), "TEXT", "kit failed: no samples in the folder of the kit \"TEXT\""},
        {folder("empty"), "EMPTY FOLDER", "kit failed: no samples in the folder of the kit \"EMPTY FOLDER\""},
        {folder("missing"), "GONE",
         "kit failed: the folder of the kit \"GONE\" could not be read (No such file or directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The capture is new for each case, so the wait below can only be met by a line of this
        // case's own load.
        LogCapture log;
        unit->loadKit(c.folder, c.kit);
        // These loads install nothing, so there is no install to wait for; the failure line is the
        // sign that the job has run.
        ASSERT_TRUE(waitUntil([&] { return log.contains(c.line); })); // the load job's last act
        EXPECT_EQ(unit->kitName(), "GOOD");
        EXPECT_EQ(unit->factoryURLs(), urls);
    }
    EXPECT_EQ(installs.names(), std::vector<std::string>{"GOOD"});
}

// A FIFO by an audio name once stalled the load for good, waiting for a writer.
TEST_F(Q27AudioUnitTest, AFolderListsRegularFilesOnly) {
    const QString kit = folder("kit");
    writeKitFolder(kit, {{"1 kick.wav"}, {"4 snare.wav"}});
    // The entries numbered 2, 3 and 5 each carry an audio extension and differ from a sample only
    // in kind: a pipe, a directory and a link to a device that never ends. A listing by name alone
    // would take all three.
    ASSERT_EQ(::mkfifo(QFile::encodeName(kit + "/2 pipe.wav").constData(), 0600), 0);
    ASSERT_TRUE(QDir(kit).mkdir("3 folder.wav"));
    ASSERT_TRUE(QFile::link("/dev/zero", kit + "/5 zero.wav"));
    ASSERT_TRUE(QFile::link(kit + "/1 kick.wav", kit + "/6 link.wav")); // counts as what it names
    const std::vector<QString> audioFiles{kit + "/1 kick.wav", kit + "/4 snare.wav", kit + "/6 link.wav"};
    EXPECT_EQ(Q27AudioUnit::kitFolderFiles(kit), audioFiles);
    // Unordered, the same files.
    auto listed = Q27AudioUnit::kitFolderFiles(kit, nullptr, Q27AudioUnit::FileOrder::asListed);
    ASSERT_TRUE(listed);
    // This order promises nothing about the sequence, so the list is sorted before comparing. The
    // expected paths differ first in their leading digit, so plain text order is already theirs.
    std::ranges::sort(*listed);
    EXPECT_EQ(*listed, audioFiles);

    const auto unit = makeUnit();
    Installs installs(*unit);
    ASSERT_TRUE(loadAndWait(*unit, installs, kit, "REGULAR"));
    const auto table = unit->table();
    // The three files left fill slots 12, 13 and 14 without gaps: entries that are skipped use up
    // no slot, unlike a regular file that fails to read.
    EXPECT_EQ(namedPads(*table), (std::map<int, std::string>{{12, " KICK"}, {13, " SNARE"}, {14, " LINK"}}));
    for (const int slot : {12, 13, 14})
        EXPECT_TRUE(table->pads[slot]) << slot;
}

// A FIFO as kit.json once hung allocation, so that neither a render nor the host ever started.
TEST_F(Q27AudioUnitTest, AKitJsonThatIsNotARegularFileIsNotFollowed) {
    KitContainer container;
    const QString kitJson = container.path() + "/AUKit/kit.json";
    // Opening a pipe for reading blocks until something opens it for writing, and nothing does
    // here. The test therefore returns at all only if the unit looks at the kind of file before
    // opening it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(kitJson).constData(), 0600), 0);
    const auto unit = makeUnit();
    Installs installs(*unit);
    LogCapture log;
    ASSERT_EQ(unit->allocateRenderResources(), noErr);
    EXPECT_TRUE(
        log.contains("allocate: group=" + container.path().toStdString() + " published=false empty=true"))
        << ::testing::PrintToString(log.texts());
    EXPECT_TRUE(log.contains("kit.json refused: " + kitJson.toStdString() + ": not a regular file"));
    // A refused kit.json counts as no published kit, so the allocation falls back to the first
    // stock kit.
    EXPECT_TRUE(installs.waitForLast("DIRIVO"));
    unit->deallocateRenderResources();
}

// Which kit an allocation leaves playing, by what was there before it.
TEST_F(Q27AudioUnitTest, AllocationFollowsTheCompanionKitOrFallsBackToStockKitOne) {
    // What was asked of the unit before the allocation: nothing, a kit with a sample, or a folder
    // without any.
    enum class Before { nothing, folder, emptyFolder };
    struct Case {
        const char* label;
        // Without a group folder there is no container to follow, and the allocate line says "nil"
        // for it.
        bool groupFolder;
        bool companion;
        Before before;
        std::string flags; // of the allocate line
        // The full list of installs in order, so an unwanted fallback fails a case just as a
        // missing one does.
        std::vector<std::string> installs;
    };
    const std::vector<Case> cases{
        {"nothing at all",
         true,
         false,
         Before::nothing,
         "published=false empty=true",
         {"DIRIVO", "SENTINEL"}},
        {"no app group", false, false, Before::nothing, "published=false empty=true", {"DIRIVO", "SENTINEL"}},
        {"companion kit", true, true, Before::nothing, "published=true empty=true", {"PUBLISHED"}},
        {"folder asked", true, false, Before::folder, "published=false empty=false", {"FOLDER", "SENTINEL"}},
        // The request counts, not whether it found samples.
        {"empty folder asked", true, false, Before::emptyFolder, "published=false empty=true", {"SENTINEL"}},
        // While following, the companion kit replaces a kit that was asked for.
        {"folder and companion",
         true,
         true,
         Before::folder,
         "published=true empty=false",
         {"FOLDER", "PUBLISHED"}},
    };
    writeKitFolder(folder("kit"), {{"1 kick.wav"}});
    QDir().mkpath(folder("empty"));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KitContainer container(c.groupFolder);
        if (c.companion) {
            container.writeSample("hit.wav", 64);
            container.writeKit(companionKit("PUBLISHED", true));
        }
        const auto unit = makeUnit();
        Installs installs(*unit);
        if (c.before == Before::folder) {
            ASSERT_TRUE(loadAndWait(*unit, installs, folder("kit"), "FOLDER"));
        }
        // Not waited for, as it installs nothing. The unit's table is still empty at the
        // allocation, yet having been asked is enough to keep DIRIVO away.
        if (c.before == Before::emptyFolder) unit->loadKit(folder("empty"), "NONE");

        LogCapture log;
        ASSERT_EQ(unit->allocateRenderResources(), noErr);
        const std::string group = c.groupFolder ? Q27AUShared::containerURL()->toStdString() : "nil";
        EXPECT_TRUE(log.contains("allocate: group=" + group + " " + c.flags))
            << ::testing::PrintToString(log.texts());

        // Without a companion kit, a SENTINEL load closes the case: a fallback asked for by the
        // allocation is ahead of it in the serial queue, so once SENTINEL is in, DIRIVO is either
        // in the list or was never asked for.
        if (c.companion)
            ASSERT_TRUE(installs.waitForLast("PUBLISHED")); // at the mirror's first tick
        else
            ASSERT_TRUE(loadAndWait(*unit, installs, folder("kit"), "SENTINEL"));
        EXPECT_EQ(installs.names(), c.installs);
        unit->deallocateRenderResources();
    }
}

TEST_F(Q27AudioUnitTest, EveryAllocationStartsANewMirror) {
    KitContainer container;
    container.writeSample("hit.wav", 64);
    container.writeKit(companionKit("PUBLISHED", true));
    const auto unit = makeUnit();
    Installs installs(*unit);

    ASSERT_EQ(unit->allocateRenderResources(), noErr);
    ASSERT_TRUE(installs.waitForLast("PUBLISHED"));
    // A mirror bakes a revision once; only a new mirror installs the same revision again.
    unit->loadFactoryKit(2);
    // Another kit has to be the latest before the next allocation; otherwise the wait for
    // PUBLISHED would be met at once by the install already recorded.
    ASSERT_TRUE(installs.waitForLast("CALL NOW"));
    // Allocates again with no deallocation between, which has to start a new mirror too. The third
    // allocation, further down, comes after a deallocation.
    ASSERT_EQ(unit->allocateRenderResources(), noErr);
    ASSERT_TRUE(installs.waitForLast("PUBLISHED"));

    unit->deallocateRenderResources();
    unit->loadFactoryKit(2);
    ASSERT_TRUE(installs.waitForLast("CALL NOW"));
    ASSERT_EQ(unit->allocateRenderResources(), noErr);
    ASSERT_TRUE(installs.waitForLast("PUBLISHED"));
    EXPECT_EQ(installs.names(),
              (std::vector<std::string>{"PUBLISHED", "CALL NOW", "PUBLISHED", "CALL NOW", "PUBLISHED"}));
}

// A kit.json that is there but has no pads is found only once the mirror reads it, so the fallback
// comes from the mirror and not from the allocation. HOLLOW itself is never installed.
TEST_F(Q27AudioUnitTest, AMirroredKitWithoutPadsFallsBackToStockKitOne) {
    KitContainer container;
    container.writeKit(companionKit("HOLLOW", false));
    const auto unit = makeUnit();
    Installs installs(*unit);
    LogCapture log;
    ASSERT_EQ(unit->allocateRenderResources(), noErr);
    ASSERT_TRUE(installs.waitForLast("DIRIVO"));
    EXPECT_TRUE(log.contains("mirror: empty kit — falling back to the stock kit"));
    EXPECT_EQ(installs.names(), std::vector<std::string>{"DIRIVO"});
}

TEST_F(Q27AudioUnitTest, RenderResourcesFollowTheBusAndTheFrameLimit) {
    const auto unit = makeUnit();
    AUAudioUnitBus& bus = unit->outputBusses()[0];
    // One channel, a rate of zero and the other value of the third field are refused one at a
    // time, each with the rest of the format acceptable, so each refusal has a single cause.
    EXPECT_EQ(bus.setFormat({44100, 1, true}), kAudioUnitErr_FormatNotSupported);
    EXPECT_EQ(bus.setFormat({0, 2, true}), kAudioUnitErr_FormatNotSupported);
    EXPECT_EQ(bus.setFormat({44100, 2, false}), kAudioUnitErr_FormatNotSupported);
    ASSERT_EQ(bus.setFormat({44100, 2, true}), noErr);
    ASSERT_EQ(unit->setMaximumFramesToRender(100), noErr);
    unit->setMusicalContextBlock([](double* tempo, double*, std::int64_t*, double*, std::int64_t*, double*) {
        if (tempo) *tempo = 90;
        return true;
    });

    // Fetched once and kept through the whole test. The same block answers an error before the
    // allocation and renders after it, so it goes by the unit's present state, not by the state
    // when it was fetched.
    const AUInternalRenderBlock& render = unit->renderBlock();
    AudioBufferList buffers{.mNumberBuffers = 2};
    EXPECT_EQ(render(nullptr, nullptr, 100, 0, &buffers, nullptr, nullptr), kAudioUnitErr_Uninitialized);

    ASSERT_EQ(unit->allocateRenderResources(), noErr);
    EXPECT_EQ(unit->state().sampleRate(), 44100);
    EXPECT_EQ(unit->state().kernel.renderRate(), 44100);
    ASSERT_TRUE(unit->state().scratch);
    EXPECT_EQ(unit->state().scratch->frameCapacity(), 100u);
    // Format and frame limit are fixed while resources are allocated, because the rate and the
    // scratch were made from them. Changing either needs a deallocation first.
    EXPECT_EQ(bus.setFormat({96000, 2, true}), kAudioUnitErr_CannotDoInCurrentContext);
    EXPECT_EQ(unit->setMaximumFramesToRender(4096), kAudioUnitErr_CannotDoInCurrentContext);

    // Buffers without storage play into the scratch.
    EXPECT_EQ(render(nullptr, nullptr, 100, 0, &buffers, nullptr, nullptr), noErr);
    EXPECT_EQ(buffers.mBuffers[0].mData, unit->state().scratch->channelData(0));
    EXPECT_EQ(buffers.mBuffers[1].mData, unit->state().scratch->channelData(1));
    // The limit itself, 100 frames, was rendered just above; one frame more is refused.
    EXPECT_EQ(render(nullptr, nullptr, 101, 0, &buffers, nullptr, nullptr),
              kAudioUnitErr_TooManyFramesToProcess);

    unit->deallocateRenderResources();
    // The state has let go of the scratch, so the pointers the last render left in `buffers` must
    // not be used from here on.
    EXPECT_FALSE(unit->state().scratch);
    // A block the host no longer provides keeps the one taken before.
    unit->setMusicalContextBlock(nullptr);
    ASSERT_EQ(bus.setFormat({96000, 2, true}), noErr);
    ASSERT_EQ(unit->allocateRenderResources(), noErr);
    EXPECT_EQ(unit->state().sampleRate(), 96000);
    // Starts at a value the block does not give, so that 90 can only come from the block set
    // before the first allocation. That block writes nothing but the tempo, so the other arguments
    // can be null.
    double tempo = 0;
    ASSERT_TRUE(unit->state().musicalContext);
    unit->state().musicalContext(&tempo, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(tempo, 90);
    unit->deallocateRenderResources();
}

TEST_F(Q27AudioUnitTest, AllocationWithoutRoomForTheScratchFailsAndRendersNothing) {
    KitContainer noCompanionKit(false);
    const auto unit = makeUnit();
    ASSERT_EQ(unit->setMaximumFramesToRender(1 << 20), noErr); // 4 MiB a channel
    const AUInternalRenderBlock& render = unit->renderBlock();
    {
        // Holds only to the end of this scope, so the second allocation below has its memory
        // again.
        RefuseAllocations refuse(1 << 20);
        EXPECT_EQ(unit->allocateRenderResources(), kAudioUnitErr_FailedInitialization);
    }
    EXPECT_FALSE(unit->renderResourcesAllocated());
    AudioBufferList buffers{.mNumberBuffers = 2};
    // The failed allocation leaves the unit as one that was never allocated: rendering is refused
    // rather than run without a scratch, and allocating can simply be tried again.
    EXPECT_EQ(render(nullptr, nullptr, 256, 0, &buffers, nullptr, nullptr), kAudioUnitErr_Uninitialized);
    EXPECT_EQ(unit->allocateRenderResources(), noErr); // with room it does
    unit->deallocateRenderResources();
}

// A waiter hears how each kit ended, at once: a failed one is not waited out, and what failed is
// named. A kit whose every file fails has failed, though its table goes in; a companion kit that
// fails so has failed too, though the stock kit stands in for it. The log says why a kit failed in
// the same words, once, also where nothing else speaks of it (every file too short to play).
TEST_F(Q27AudioUnitTest, AWaitForTheKitEndsAtItsInstallOrFailureWithWhatFailed) {
    const std::chrono::hours patient{1}; // never reached: each wait below ends with its load
    {
        const auto unit = makeUnit();
        EXPECT_EQ(unit->waitForKit(unit->kitMark(), std::chrono::milliseconds(0)).table,
                  nullptr); // nothing asked for
    }

    writeKitFolder(folder("half"), {{"1 ok.wav"}});
    const QString broken = "RIFF but nothing after it";
    for (const QString& file : {folder("half") + "/2 broken.wav", folder("broken") + "/1 broken.wav"}) {
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(broken.toUtf8());
    }
    QDir().mkpath(folder("short"));
    // One frame is readable audio but less than the 2 frames a pad needs, so this file fails after
    // reading and not in it.
    ASSERT_TRUE(writeAudioFile(folder("short") + "/1 one frame.wav", {std::vector<float>(1, 0.5f)}, 48000));
    // Shared by all cases, each of which that needs a kit.json writes its own over the last. The
    // folder cases never allocate, so they do not follow it.
    const KitContainer container; // without kit.json until a case writes one
    container.writeSample("long.wav", 64);
    // Start and end are fractions of the file. Of the 64 frames, 0.6 begins near frame 38 and 0.4
    // ends near frame 25, so nothing is left to play although the file reads well.
    const std::string startsAtItsEnd =
        R"({"name": "NOWHERE", "revision": 1, "pads": [{"pad": 0, "file": "long.wav", "name": "LONG",
        "volume": 1, "pitch": 0, "speed": 1, "attack": 0, "release": 0, "loop": false, "gate": false,
        "reverse": false, "start": 0.6, "end": 0.4}]})";

    struct Case {
        const char* label;
        // Starts the load and does not wait for it. An ASSERT that fails inside one of these
        // functions leaves only that function, not the test.
        std::function<void(Q27AudioUnit&)> ask;
        std::string table; // the kit installed; empty for none
        bool kitFailed;
        // Only the start is compared, since for a broken file the reader's own reason follows the
        // path.
        QString problem; // how it starts
    };
    const Case cases[] = {
        {"a folder that is not there", [&](Q27AudioUnit& unit) { unit.loadKit(folder("missing"), "GONE"); },
         "", true, "the folder of the kit \"GONE\" could not be read (No such file or directory)"},
        {"a folder of which one file fails",
         [&](Q27AudioUnit& unit) { unit.loadKit(folder("half"), "HALF"); }, "HALF", false,
         folder("half") + "/2 broken.wav: "},
        {"a folder whose every file fails",
         [&](Q27AudioUnit& unit) { unit.loadKit(folder("broken"), "BROKEN"); }, "", true,
         "no audio file of the kit \"BROKEN\" could be read: " + folder("broken") + "/1 broken.wav: "},
        {"the companion app's kit whose every file fails",
         [&](Q27AudioUnit& unit) {
             container.writeKit(companionKit("HOLLOW", true)); // its hit.wav is not there
             ASSERT_EQ(unit.allocateRenderResources(), noErr);
         },
         "DIRIVO", true,
         "no audio file of the companion app's kit \"HOLLOW\" could be read: " + container.samples() +
             "hit.wav: "},
        {"a folder of one-frame files", [&](Q27AudioUnit& unit) { unit.loadKit(folder("short"), "SHORT"); },
         "", true,
         "no audio file of the kit \"SHORT\" could be read: " + folder("short") +
             "/1 one frame.wav: fewer than 2 frames left to play"},
        {"the companion app's kit whose every pad starts after its end",
         [&](Q27AudioUnit& unit) {
             container.writeKit(startsAtItsEnd);
             ASSERT_EQ(unit.allocateRenderResources(), noErr);
         },
         "DIRIVO", true,
         "no audio file of the companion app's kit \"NOWHERE\" could be read: " + container.samples() +
             "long.wav: fewer than 2 frames left to play"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto unit = makeUnit();
        // Taken before the load is asked for. A load that ends before the wait begins then still
        // counts as newer than the mark, and the wait returns at once.
        const Q27AudioUnit::KitMark before = unit->kitMark();
        LogCapture log;
        c.ask(*unit);
        const Q27AudioUnit::KitOutcome outcome = unit->waitForKit(before, patient);
        // A null table is compared as an empty name. When the companion kit fails, the table is
        // the stock kit's while kitFailed is still true, so a table alone does not mean that the
        // kit asked for was loaded.
        EXPECT_EQ(outcome.table ? outcome.table->name : "", c.table);
        EXPECT_EQ(outcome.kitFailed, c.kitFailed);
        EXPECT_TRUE(outcome.problem.startsWith(c.problem)) << outcome.problem.toStdString();
        const std::vector<std::string> lines = log.texts();
        // The half-read kit has a problem to report but did not fail, so it must add no "kit
        // failed" line; a kit that failed has exactly one.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "kit failed: " + outcome.problem.toStdString()),
                  c.kitFailed ? 1 : 0)
            << testing::PrintToString(lines);
        // Only the companion cases allocate, so the others have nothing to give back.
        if (unit->renderResourcesAllocated()) unit->deallocateRenderResources();
    }
}

// Two float files at the largest float once summed to infinity in the output (and the debug build
// stopped at the kernel's check); sixteen such pads struck together now sum to a number.
TEST_F(Q27AudioUnitTest, TheLargestFloatSamplesStruckTogetherRenderNumbers) {
    KitContainer noCompanionKit(false);
    std::vector<KitFile> files;
    for (int k = 1; k <= 16; ++k)
        files.push_back({QString("%1 loud.wav").arg(k), std::numeric_limits<float>::max()});
    writeKitFolder(folder("loud"), files);
    const auto unit = makeUnit();
    Installs installs(*unit);
    ASSERT_TRUE(loadAndWait(*unit, installs, folder("loud"), "LOUD"));
    ASSERT_EQ(unit->allocateRenderResources(), noErr);
    // The pads are struck after the allocation, since taps made before it would not sound.
    for (int pad = 0; pad < 16; ++pad)
        unit->state().kernel.enqueue(trigger(pad));
    const std::vector<float> left = renderLeft(*unit, 32);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float x) { return std::isfinite(x); }));
    // Sixteen pads at 16 each make 256, so each sample enters the sum as 16 instead of the largest
    // float. This also catches a render that failed: renderLeft does not pass on the status, and
    // its buffer would still be zero, which is finite too.
    EXPECT_EQ(left[0], 16 * 16.0f);
    unit->deallocateRenderResources();
}

TEST_F(Q27AudioUnitTest, TapsWhileNothingRendersNeverSoundOnceRenderingStarts) {
    KitContainer noCompanionKit(false);
    const auto unit = makeUnit();
    unit->install(tableOf({{0, dcBuffer(4800)}}));
    const AUInternalRenderBlock& render = unit->renderBlock();
    // Filled with a value that is not silence, so that in the first pass zeros prove that the
    // render wrote them.
    std::vector<float> left(256, 777), right(256, 777);
    AudioBufferList buffers{.mNumberBuffers = 2};
    buffers.mBuffers[0] = {1, 256 * sizeof(float), left.data()};
    buffers.mBuffers[1] = {1, 256 * sizeof(float), right.data()};
    for (const bool beforeTheFirstAllocation : {true, false}) {
        SCOPED_TRACE(beforeTheFirstAllocation ? "before the first allocation" : "between two allocations");
        // These taps are queued with nothing there to take them. The allocation that follows has
        // to drop them, or pad 0 would sound in the first render.
        for (int tap = 0; tap < 100; ++tap)
            unit->state().kernel.enqueue(trigger(0));
        ASSERT_EQ(unit->allocateRenderResources(), noErr);
        ASSERT_EQ(render(nullptr, nullptr, 256, 0, &buffers, nullptr, nullptr), noErr);
        EXPECT_EQ(left, std::vector<float>(256, 0.0f));
        // Ends the pass, so the taps of the second pass fall between two allocations.
        unit->deallocateRenderResources();
    }
}
