/*
 * Checks how the pads of all banks are written to state.json and read back when a model is made. A
 * typical test puts a file in place, makes a model, which restores from that file, then edits a
 * pad, saves and reads the bytes again. Restarting the program is played by letting one model go
 * and making another over the same folders. Further tests cover records whose sample has vanished,
 * damaged or unreadable files, which are moved aside before a save replaces them, and the older
 * per-project file that is read while state.json is absent.
 */
#include "Q27AU/model/Q27Model.h"
#include "platform/Log.h"
#include "tests/model/Q27ModelFixture.h"
#include "tests/support/UnreadableFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>

using q27::PadSlot;
using namespace q27::test;

namespace {

class PadStateTest : public ModelTest {
protected:
    // The older location has one state file per project folder, chosen by the project name.
    QString legacyFile(const QString& project) const {
        return documents() + "/Projects/" + project + "/state.json";
    }
    QStringList keptAside() const {
        // The System filter is needed for a FIFO, which would otherwise be left out of the
        // listing.
        return QDir(productFolder()).entryList({"state.json.unreadable-*"}, QDir::AllEntries | QDir::System);
    }
    // The stored form of a file reference in these tests: the path as UTF-8, then Base64. Tests
    // use it both to write records and to check saved ones.
    static QByteArray bookmarkOf(const QString& path) { return path.toUtf8().toBase64(); }
    // Waits for the write to finish, so the caller can read the file on the next line.
    static void save(q27::Q27Model& model) {
        model.saveState();
        model.waitForSaves();
    }
    // A record with the six required members, plus whatever `extra` adds.
    static nlohmann::json record(int bank, int pad, const QString& name,
                                 nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json r = {{"bankIndex", bank}, {"padIndex", pad}, {"sampleName", name.toStdString()},
                            {"volume", 0.9},     {"pitch", 1},      {"isLooping", false}};
        // Members in `extra` replace those of the same name, so a caller can also spoil a required
        // one, for example with a padIndex of 1.5.
        r.update(extra);
        return r;
    }
};

} // namespace

// Saving depends on something having changed since the load. Without an edit no file appears at
// all, whereas emptying the last pad is a change and leaves a valid empty list.
TEST_F(PadStateTest, OnlyAChangeIsSavedAndTheLastPadEmptiedLeavesAnEmptyArray) {
    auto model = makeModel();
    save(*model);
    EXPECT_FALSE(QFile::exists(stateFile())) << "nothing changed, nothing written";
    model->banks()[3][3]->setSampleURL(sampleFile(samplesFolder() + "/D01_x.wav"));
    save(*model);
    // No saveState() follows: clearing queues its own save, and the test only has to wait for it.
    model->clearPadKeepingSample(*model->banks()[3][3]);
    model->waitForSaves();
    EXPECT_EQ(readAll(stateFile()), "[]");
}

// The pad in bank 1 is filled before the one in bank 0, so the order checked in the file comes
// from the indices and not from the order of the edits.
TEST_F(PadStateTest, PadsWithASampleRoundTripInBankAndPadOrder) {
    const QString sample = sampleFile(samplesFolder() + "/B13_Kick.wav");
    {
        auto model = makeModel();
        PadSlot& pad = *model->banks()[1][0];
        pad.setSampleURL(sample);
        pad.setSampleName("Kick");
        pad.setVolume(0.3f);
        pad.setPitch(-2);
        pad.setIsLooping(true);
        pad.setStartPoint(0.1f);
        pad.setEndPoint(0.9f);
        pad.setSpeed(1.2f);
        pad.setAttack(0.05f);
        pad.setRelease(0.25f);
        pad.setGate(true);
        pad.setReverse(true);
        pad.setTone(-0.4f);
        pad.setDrive(0.6f);
        pad.setCrush(0.7f);
        pad.setPan(-0.2f);
        model->banks()[0][3]->setSampleURL(sample);
        model->banks()[0][3]->setSampleName("First");
        // Nothing waits here; the file is read after the scope ends, so the model has to finish
        // this save before it is gone.
        model->saveState();
    }
    const QByteArray saved = readAll(stateFile());
    // Takes the text up to and including the first record's closing brace and comma. This fixes
    // the order of the members and the values written for a pad left at its defaults.
    EXPECT_EQ(
        saved.left(saved.indexOf("},") + 2),
        R"([{"bankIndex":0,"padIndex":3,"sampleURLBookmark":")" + bookmarkOf(sample) +
            R"(","sampleName":"First","volume":1.0,"pitch":0.0,"isLooping":false,"startPoint":0.0,)"
            R"("endPoint":1.0,"speed":1.0,"attack":0.0,"release":0.0,"gate":false,"reverse":false,"tone":0.0,)"
            R"("drive":0.0,"crush":0.0,"pan":0.0},)");
    // The float 0.3 widened to a double would print as 0.30000001192092896. The shortest form
    // reads back to the same float, which is why the restored values below can be compared
    // exactly.
    EXPECT_TRUE(saved.contains(R"("volume":0.3,"pitch":-2.0,"isLooping":true,"startPoint":0.1,)"))
        << "floats are written as their shortest decimals";

    auto restored = makeModel();
    const PadSlot& pad = *restored->banks()[1][0];
    EXPECT_EQ(pad.sampleURL(), sample);
    EXPECT_EQ(pad.sampleName(), "Kick");
    EXPECT_EQ(pad.volume(), 0.3f);
    EXPECT_EQ(pad.pitch(), -2);
    EXPECT_TRUE(pad.isLooping());
    EXPECT_EQ(pad.startPoint(), 0.1f);
    EXPECT_EQ(pad.endPoint(), 0.9f);
    EXPECT_EQ(pad.speed(), 1.2f);
    EXPECT_EQ(pad.attack(), 0.05f);
    EXPECT_EQ(pad.release(), 0.25f);
    EXPECT_TRUE(pad.gate());
    EXPECT_TRUE(pad.reverse());
    EXPECT_EQ(pad.tone(), -0.4f);
    EXPECT_EQ(pad.drive(), 0.6f);
    EXPECT_EQ(pad.crush(), 0.7f);
    EXPECT_EQ(pad.pan(), -0.2f);
    EXPECT_EQ(restored->banks()[0][3]->sampleName(), "First");
}

// Here the file was never there, so no bookmark can be written when the pad is saved. The next
// launch therefore has a name and settings but nothing that leads to a sample.
TEST_F(PadStateTest, APadWhoseFileIsGoneKeepsNameAndSettingsWithoutASample) {
    {
        auto model = makeModel();
        PadSlot& pad = *model->banks()[0][0];
        pad.setSampleURL(samplesFolder() + "/gone.wav");
        pad.setSampleName("Gone");
        pad.setPitch(7);
        model->saveState();
    }
    const auto saved = nlohmann::json::parse(readAll(stateFile()).toStdString());
    ASSERT_EQ(saved.size(), 1u) << "still saved: the pad still names a file";
    // The member is left out altogether rather than written empty.
    EXPECT_FALSE(saved[0].contains("sampleURLBookmark"));

    auto restored = makeModel();
    const PadSlot& pad = *restored->banks()[0][0];
    EXPECT_FALSE(pad.hasSample());
    EXPECT_EQ(pad.sampleName(), "Gone");
    EXPECT_EQ(pad.pitch(), 7);
}

// Unlike the case above, the sample exists when the pad is saved and disappears afterwards, so its
// record has a bookmark. The pad must carry that bookmark through later launches and saves until
// the file is back.
TEST_F(PadStateTest, APadWhoseSampleIsMissingAtLaunchKeepsItsRecordUntilItIsGivenNewContent) {
    const QString sample = sampleFile(root.filePath("drive/kick.wav"));
    {
        auto model = makeModel();
        PadSlot& pad = *model->banks()[2][5];
        pad.setSampleURL(sample);
        pad.setSampleName("KEEP ME");
        pad.setPitch(7);
        pad.setGate(true);
        save(*model);
    }
    const QByteArray saved = readAll(stateFile());
    ASSERT_TRUE(QFile::rename(sample, sample + ".away")); // the drive is unmounted

    // Two rounds, because the second one reads what the first one wrote. A loss during saving
    // would only show there.
    for (int launch = 0; launch < 2; ++launch) {
        auto model = makeModel();
        const PadSlot& pad = *model->banks()[2][5];
        EXPECT_FALSE(pad.hasSample()) << "restored without a sample, launch " << launch;
        EXPECT_EQ(pad.sampleName(), "KEEP ME");
        EXPECT_EQ(pad.pitch(), 7);
        // An edit elsewhere makes the model write the file, with the untouched record of the
        // missing sample among the rest.
        model->banks()[0][0]->setSampleURL(sampleFile(samplesFolder() + "/A13_x.wav"));
        save(*model);
        save(*model);
        // Dropping the first byte removes the opening bracket and leaves the record and the
        // closing one. Bank 2, pad 5 sorts after bank 0, pad 0, so the new file must end with
        // exactly those bytes.
        EXPECT_TRUE(readAll(stateFile()).endsWith(saved.mid(1))) << "written back as it was read";
    }

    ASSERT_TRUE(QFile::rename(sample + ".away", sample));
    auto model = makeModel();
    const PadSlot& whole = *model->banks()[2][5];
    EXPECT_EQ(whole.sampleURL(), sample) << "the pad comes back whole";
    EXPECT_EQ(whole.sampleName(), "KEEP ME");
    EXPECT_TRUE(whole.gate());
}

// Three ways to give the pad new content, each of which must end the memory of the lost file, both
// in the pad and in the next saved list.
TEST_F(PadStateTest, AMissingSampleIsForgottenOnceThePadIsGivenNewContent) {
    const QString other = sampleFile(samplesFolder() + "/C10_new.wav");
    const struct {
        const char* what;
        std::function<void(q27::Q27Model&, PadSlot&)> give;
        bool saved;
    } cases[] = {
        {"a new sample", [&](q27::Q27Model&, PadSlot& pad) { pad.setSampleURL(other); }, true},
        {"cleared", [](q27::Q27Model& model, PadSlot& pad) { model.clearPad(pad); }, false},
        {"a kit without it loaded into its bank",
         [&](q27::Q27Model& model, PadSlot&) {
             // The record lies in bank 2, so that bank has to be current before the kit is loaded.
             model.setCurrentBankIndex(2);
             model.applyFactoryKit({other}, {"Kit"}, "KIT");
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten for each case, since the save at the end of the previous one replaced it. The
        // bookmark leads to a path with no file behind it.
        writeAll(stateFile(),
                 nlohmann::json::array(
                     {record(2, 5, "Gone", {{"sampleURLBookmark", bookmarkOf("/gone.wav").toStdString()}})})
                     .dump()
                     .c_str());
        auto model = makeModel();
        PadSlot& pad = *model->banks()[2][5];
        // Confirms that the pad starts out remembering the file; otherwise the check after the
        // edit would pass without proving anything.
        ASSERT_EQ(pad.missingSampleBookmark(), "/gone.wav");
        c.give(*model, pad);
        EXPECT_FALSE(pad.missingSampleBookmark());
        save(*model);
        const auto records = nlohmann::json::parse(readAll(stateFile()).toStdString());
        // Clearing leaves an empty list, while the other two leave one record, which must point to
        // the new file.
        ASSERT_EQ(records.size(), c.saved ? 1u : 0u);
        if (c.saved) {
            EXPECT_EQ(records[0]["sampleURLBookmark"], bookmarkOf(other).toStdString());
        }
    }
}

// One record leaves the optional members out and the other sets two of them to null. Both must
// give the same result as a new pad.
TEST_F(PadStateTest, MissingOptionalMembersTakeANewPadsValues) {
    writeAll(stateFile(),
             nlohmann::json::array(
                 {record(3, 4, "Bare"), record(3, 5, "Nulls", {{"speed", nullptr}, {"gate", nullptr}})})
                 .dump()
                 .c_str());
    auto model = makeModel();
    for (const PadSlot* pad : {model->banks()[3][4], model->banks()[3][5]}) {
        // Volume 0.9 and pitch 1 come from the record and differ from a new pad's 1 and 0, so they
        // show that the record was really applied.
        EXPECT_EQ(pad->volume(), 0.9f);
        EXPECT_EQ(pad->pitch(), 1);
        EXPECT_EQ(pad->speed(), 1);
        EXPECT_EQ(pad->endPoint(), 1);
        EXPECT_EQ(pad->startPoint(), 0);
        EXPECT_EQ(pad->attack(), 0);
        EXPECT_EQ(pad->release(), 0);
        EXPECT_FALSE(pad->gate());
        EXPECT_FALSE(pad->reverse());
        EXPECT_EQ(pad->tone(), 0);
        EXPECT_EQ(pad->drive(), 0);
        EXPECT_EQ(pad->crush(), 0);
        EXPECT_EQ(pad->pan(), 0);
        EXPECT_FALSE(pad->hasSample());
    }
    EXPECT_EQ(model->banks()[3][5]->sampleName(), "Nulls");
}

// Pitch is held to -12 to 12, speed to 0.5 to 1.5 and pan to -1 to 1, with the first record going
// over one end and the second over the other. So pitch 20 becomes 12 and -30 becomes -12.
TEST_F(PadStateTest, RestoredSettingsAreClampedToTheirEditableRanges) {
    writeAll(stateFile(),
             nlohmann::json::array({record(0, 0, "Wild",
                                           {{"pitch", 20},
                                            {"speed", 0.2},
                                            {"tone", -3},
                                            {"drive", -0.5},
                                            {"crush", 4},
                                            {"pan", 3},
                                            {"volume", 1.7},
                                            {"startPoint", -0.1},
                                            {"endPoint", 1.5},
                                            {"attack", 2},
                                            {"release", -1}}),
                                    record(0, 1, "Low", {{"pitch", -30}, {"speed", 9}, {"pan", -2}})})
                 .dump()
                 .c_str());
    auto model = makeModel();
    const PadSlot& wild = *model->banks()[0][0];
    EXPECT_EQ(wild.pitch(), 12);
    EXPECT_EQ(wild.speed(), 0.5f);
    EXPECT_EQ(wild.tone(), -1);
    EXPECT_EQ(wild.drive(), 0);
    EXPECT_EQ(wild.crush(), 1);
    EXPECT_EQ(wild.pan(), 1);
    EXPECT_EQ(wild.volume(), 1.7f) << "volume, trim and envelope stay as stored";
    EXPECT_EQ(wild.startPoint(), -0.1f);
    EXPECT_EQ(wild.endPoint(), 1.5f);
    EXPECT_EQ(wild.attack(), 2);
    EXPECT_EQ(wild.release(), -1);
    const PadSlot& low = *model->banks()[0][1];
    EXPECT_EQ(low.pitch(), -12);
    EXPECT_EQ(low.speed(), 1.5f);
    EXPECT_EQ(low.pan(), -1);
}

// Banks run from 0 to 9 and pads from 0 to 15. A record outside them is dropped on its own,
// without spoiling the list, and records for one pad are applied in file order.
TEST_F(PadStateTest, OutOfRangeRecordsAreSkippedAndLaterDuplicatesWin) {
    const QString sample = sampleFile(samplesFolder() + "/A13_x.wav");
    writeAll(
        stateFile(),
        nlohmann::json::array(
            {record(10, 0, "Bank 10"), record(-1, 0, "Bank -1"), record(0, 16, "Pad 16"),
             record(0, 0, "Early", {{"sampleURLBookmark", bookmarkOf(sample).toStdString()}, {"gate", true}}),
             record(0, -1, "Pad -1"), record(0, 0, "Late", {{"pitch", 3}})})
            .dump()
            .c_str());
    auto model = makeModel();
    const PadSlot& pad = *model->banks()[0][0];
    EXPECT_EQ(pad.sampleName(), "Late");
    EXPECT_EQ(pad.pitch(), 3);
    EXPECT_FALSE(pad.gate()) << "every field of the later record applies, defaults included";
    EXPECT_EQ(pad.sampleURL(), sample) << "a later record without a bookmark leaves the file as it was";
    // Counts the named pads over all banks. A bad index wrapped or clamped onto a real pad would
    // bring the count above one.
    int named = 0;
    for (const auto& bank : model->banks())
        for (const PadSlot* p : bank)
            named += p->sampleName().isEmpty() ? 0 : 1;
    EXPECT_EQ(named, 1);
}

// A file is taken whole or not at all. The samples range from text that is not JSON to one member
// of the wrong type.
TEST_F(PadStateTest, ADamagedFileRestoresNothingAndIsKeptAsideBeforeTheNextSave) {
    const std::string good = record(0, 0, "Fine").dump();
    // Two good records stand in front of this one in the list below, so a loader that applied
    // records as it went would leave a name on the first pad.
    auto withoutVolume = record(0, 2, "Third");
    withoutVolume.erase("volume");
    const QByteArray damaged[] = {
        "{}",
        "not json",
        QByteArray::fromStdString("[" + good + "," + good + "," + withoutVolume.dump() + "]"),
        QByteArray::fromStdString("[" + record(0, 0, "x", {{"isLooping", 1}}).dump() + "]"),
        QByteArray::fromStdString("[" + record(0, 0, "x", {{"sampleURLBookmark", "***"}}).dump() + "]"),
        QByteArray::fromStdString("[" + record(0, 0, "x", {{"padIndex", 1.5}}).dump() + "]"),
        QByteArray::fromStdString("[" + record(0, 0, "x", {{"tone", "0.5"}}).dump() + "]"),
    };
    for (const QByteArray& bytes : damaged) {
        // Removes what the previous round set aside, so that the count of kept files starts at
        // zero again.
        QDir(productFolder()).removeRecursively();
        writeAll(stateFile(), bytes);
        // Started before the model is made, because the complaint is logged while it loads.
        q27::LogCapture log;
        auto model = makeModel();
        EXPECT_EQ(model->banks()[0][0]->sampleName(), "") << bytes.toStdString();
        EXPECT_FALSE(log.lines().empty());
        EXPECT_EQ(readAll(stateFile()), bytes) << "nothing is rewritten at start-up";

        // Gives the model a reason to write; without a change the damaged file would simply stay
        // in place.
        model->banks()[5][5]->setSampleURL(sampleFile(samplesFolder() + "/F10_x.wav"));
        save(*model);
        ASSERT_EQ(keptAside().size(), 1);
        EXPECT_EQ(readAll(productFolder() + "/" + keptAside()[0]), bytes);
        EXPECT_TRUE(readAll(stateFile()).startsWith(R"([{"bankIndex":5,"padIndex":5,)"));
        // A further edit forces a second write. By now the file is one the model wrote itself, so
        // it is replaced without another copy.
        model->banks()[5][6]->setSampleURL(sampleFile(samplesFolder() + "/F11_x.wav"));
        save(*model);
        EXPECT_EQ(keptAside().size(), 1) << "kept aside once";
    }
}

// Tries state files that are there but cannot be opened as plain files. They must be treated as
// present, which rules out the legacy file, and moved aside intact.
TEST_F(PadStateTest, AStateFileThatCannotBeReadIsKeptAsideBeforeTheNextSave) {
    const QByteArray keep = nlohmann::json::array({record(0, 0, "KEEP ME")}).dump().c_str();
    // Placed on a pad of its own, so that its name appearing after the load would reveal a wrong
    // fallback.
    writeAll(legacyFile("Default"), nlohmann::json::array({record(1, 1, "Legacy")}).dump().c_str());
    for (const Unreadable kind : {Unreadable::Fifo, Unreadable::Folder, Unreadable::LinkLoop}) {
        SCOPED_TRACE(describe(kind));
        // Skips a kind that cannot be made where the test runs.
        if (!canMake(kind)) continue;
        QDir(productFolder()).removeRecursively();
        ASSERT_TRUE(makeUnreadable(kind, stateFile(), keep));
        q27::LogCapture log;
        auto model = makeModel(); // a FIFO must not wait for a writer
        EXPECT_EQ(model->banks()[1][1]->sampleName(), "")
            << "something is there, so the legacy file is not read";
        EXPECT_EQ(log.lines().size(), 1u) << "one line says why";

        model->banks()[5][5]->setSampleURL(sampleFile(samplesFolder() + "/F10_x.wav"));
        save(*model);
        ASSERT_EQ(keptAside().size(), 1);
        EXPECT_TRUE(stillHolds(kind, productFolder() + "/" + keptAside()[0], keep));
        EXPECT_TRUE(readAll(stateFile()).startsWith(R"([{"bankIndex":5,"padIndex":5,)"));
    }
}

// The model is made while the folder is still usable, so that the only problem left to report is
// the failed write.
TEST_F(PadStateTest, ASaveThatCannotWriteSaysSoInOneLine) {
    auto model = makeModel();
    QDir(productFolder()).removeRecursively();
    // With a plain file at the folder's path, nothing can be created beneath it.
    writeAll(productFolder(), "a file where the product folder should be");
    model->banks()[0][0]->setSampleURL(sampleFile(root.filePath("drive/kick.wav")));
    // Starts after the set-up, so the single line counted below comes from the save.
    q27::LogCapture log;
    save(*model);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].category, "kit");
    EXPECT_TRUE(log.lines()[0].error);
}

// The choice depends on whether state.json exists and not on whether it can be used: a damaged one
// and an empty list both keep the legacy file out.
TEST_F(PadStateTest, TheLegacyFileIsReadOnlyWhileStateJsonIsAbsent) {
    writeAll(legacyFile("Default"), nlohmann::json::array({record(2, 2, "Legacy")}).dump().c_str());
    writeAll(legacyFile("Live"), nlohmann::json::array({record(2, 2, "Live set")}).dump().c_str());
    EXPECT_EQ(makeModel()->banks()[2][2]->sampleName(), "Legacy");
    EXPECT_FALSE(QFile::exists(stateFile())) << "read, not written";

    defaults->set("currentProject", "Live");
    EXPECT_EQ(makeModel()->banks()[2][2]->sampleName(), "Live set");
    // These names are not a single plain folder name, so Default takes their place. Joined as it
    // stands, the first would lead to the file of Live, and the pad would read "Live set" instead
    // of "Legacy".
    for (const char* unsafe : {"../Projects/Live", "..", ".", "", "a/b"}) {
        defaults->set("currentProject", unsafe);
        auto model = makeModel();
        EXPECT_EQ(model->legacyStateURL(), legacyFile("Default")) << unsafe;
        EXPECT_EQ(model->banks()[2][2]->sampleName(), "Legacy") << unsafe;
    }

    writeAll(stateFile(), "damaged");
    EXPECT_EQ(makeModel()->banks()[2][2]->sampleName(), "") << "a damaged state.json does not fall back";
    // A valid list with no pads means that they were emptied on purpose, so older content must not
    // come back.
    writeAll(stateFile(), "[]");
    auto model = makeModel();
    EXPECT_EQ(model->banks()[2][2]->sampleName(), "");
    model->saveState();
    EXPECT_TRUE(QFile::exists(legacyFile("Default"))) << "the legacy file is never touched";
}

// Content restored from the legacy file counts as unsaved, so the first save writes it without an
// edit. The record for bank 10 is dropped, and pad 1 of bank 0 moves ahead of pad 2 of bank 2.
TEST_F(PadStateTest, TheFirstSaveWritesEveryPadRestoredFromTheLegacyFile) {
    writeAll(legacyFile("Default"),
             nlohmann::json::array({record(2, 2, "Legacy"), record(10, 0, "Nowhere"), record(0, 1, "First")})
                 .dump()
                 .c_str());
    auto model = makeModel();
    save(*model);
    const auto stored = q27::PadData::decodeList(readAll(stateFile()));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 2u) << "the pads of the ten banks, in bank and pad order";
    EXPECT_EQ((*stored)[0].sampleName, "First");
    EXPECT_EQ((*stored)[1].sampleName, "Legacy");
    EXPECT_EQ((*stored)[1].settings.pitch, 1);
}
