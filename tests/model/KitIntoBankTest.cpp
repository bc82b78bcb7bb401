/*
 * Checks how a kit is written into the model's current bank, either read from kit.json in the
 * shared app group folder or handed over as a list of files and names. The tests write the JSON,
 * load it, and compare pads, bank names, the number of announcements and the files on disk. A
 * companion kit sets the file, name and settings of the pads it names, while a factory kit leaves
 * settings alone. Loading saves nothing by itself: that takes saveState, followed by waitForSaves
 * before the result is read.
 */
#include "Q27AU/model/Q27Model.h"
#include "platform/Paths.h"
#include "tests/model/Q27ModelFixture.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

using q27::PadSlot;
using namespace q27::test;

namespace {

class KitIntoBankTest : public ModelTest {
protected:
    QString kitFolder() const { return root.filePath("app-groups/" + q27::paths::appGroupId() + "/AUKit"); }
    QString kitSample(const QString& file) const { return kitFolder() + "/samples/" + file; }
    void writeKit(const nlohmann::json& kit) const {
        writeAll(kitFolder() + "/kit.json", kit.dump().c_str());
    }

    // Builds one pad of a kit with a value for the common settings. Tone, drive, crush and pan are
    // left out unless extra brings them, so a test can show what an absent key does.
    static nlohmann::json entry(int pad, const std::string& file, const std::string& name,
                                nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json e = {{"pad", pad},   {"file", file}, {"name", name},    {"volume", 0.5},
                            {"pitch", 30},  {"speed", 2},   {"attack", 0.1},   {"release", 0.2},
                            {"loop", true}, {"gate", true}, {"reverse", true}, {"start", 0.25},
                            {"end", 0.75}};
        // Merged last, so extra wins over the values above: with {"pitch", 2} the pad gets pitch 2
        // and not 30.
        e.update(extra);
        return e;
    }

    // Every file under the documents folder, to show that nothing is written.
    QStringList documentsListing() const {
        QStringList files;
        // Hidden files are included, so that a file whose name starts with a dot would be noticed
        // too.
        QDirIterator it(documents(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    // Bank A before the kit arrives: every pad holds a sample and distinct settings.
    void fillBank(q27::Q27Model& model, int bank) const {
        // These values differ from the ones entry writes (volume 0.9 against 0.5, pitch -4 against
        // 30), so a pad's settings tell whether the kit reached it.
        for (PadSlot* pad : model.banks()[bank]) {
            pad->setSampleURL(samplesFolder() + "/own.wav");
            pad->setSampleName("Own");
            pad->setVolume(0.9f);
            pad->setPitch(-4);
            pad->setTone(0.8f);
        }
    }
};

} // namespace

TEST_F(KitIntoBankTest, TheCompanionKitReplacesTheCurrentBank) {
    auto model = makeModel();
    fillBank(*model, 0);
    fillBank(*model, 1);
    model->setBankName(1, "Mine");
    // Pads run from 0 to 15, so the entries for 16 and -1 are dropped without failing the load.
    // Pad 7 is named twice, and the later entry wins.
    writeKit({{"name", "Dusty"},
              {"revision", 3},
              {"pads",
               {entry(0, "kick.wav", "Kick", {{"tone", -0.5}, {"drive", 0.4}, {"crush", 0.3}, {"pan", 0.2}}),
                entry(15, "loops/hat.wav", "Hat"), entry(16, "x.wav", "Sixteen"), entry(-1, "y.wav", "Minus"),
                entry(7, "first.wav", "First"),
                entry(7, "second.wav", "Second", {{"pitch", 2}, {"loop", false}})}}});
    // Pad 3 is not in the kit: it loses its sample below but must keep its playing flag.
    model->banks()[0][3]->setIsPlaying(true);
    const QStringList filesBefore = documentsListing();
    // Made after the bank is filled, so it counts just what the load announces: one announcement
    // for the whole bank, not one for each pad.
    Announcements announcements(model.get());

    ASSERT_TRUE(model->loadSharedKit());
    EXPECT_EQ(announcements.count(), 1);
    EXPECT_EQ(documentsListing(), filesBefore) << "nothing is saved";

    const auto& bank = model->banks()[0];
    const PadSlot& kick = *bank[0];
    EXPECT_EQ(kick.sampleURL(), kitSample("kick.wav"));
    EXPECT_EQ(kick.sampleName(), "Kick");
    EXPECT_EQ(kick.volume(), 0.5f);
    EXPECT_EQ(kick.pitch(), 30) << "written as the kit says, unclamped";
    EXPECT_EQ(kick.speed(), 2);
    // The JSON holds 0.1 as a double; narrowing it gives the same float as the literal, so an
    // exact comparison works.
    EXPECT_EQ(kick.attack(), 0.1f);
    EXPECT_EQ(kick.release(), 0.2f);
    EXPECT_TRUE(kick.isLooping());
    EXPECT_TRUE(kick.gate());
    EXPECT_TRUE(kick.reverse());
    EXPECT_EQ(kick.startPoint(), 0.25f);
    EXPECT_EQ(kick.endPoint(), 0.75f);
    EXPECT_EQ(kick.tone(), -0.5f);
    EXPECT_EQ(kick.drive(), 0.4f);
    EXPECT_EQ(kick.crush(), 0.3f);
    EXPECT_EQ(kick.pan(), 0.2f);

    EXPECT_EQ(bank[15]->sampleURL(), kitSample("loops/hat.wav"));
    EXPECT_EQ(bank[15]->tone(), 0) << "an absent tone overrides the old one";
    EXPECT_EQ(bank[7]->sampleName(), "Second");
    EXPECT_EQ(bank[7]->pitch(), 2);
    EXPECT_FALSE(bank[7]->isLooping());
    // The thirteen pads other than 0, 7 and 15 lose their file and name, because the kit replaces
    // the bank's samples as a whole.
    for (int p : {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14}) {
        EXPECT_FALSE(bank[p]->hasSample()) << p;
        EXPECT_EQ(bank[p]->sampleName(), "") << p;
        EXPECT_EQ(bank[p]->volume(), 0.9f) << "settings of pads the kit does not name stay";
        EXPECT_EQ(bank[p]->pitch(), -4);
        EXPECT_EQ(bank[p]->tone(), 0.8f);
    }
    EXPECT_TRUE(bank[3]->isPlaying());

    EXPECT_EQ(model->bankNames()[0], "Dusty");
    EXPECT_EQ(model->bankNames()[1], "Mine");
    EXPECT_EQ(model->currentBankIndex(), 0);
    EXPECT_EQ(model->banks()[1][0]->sampleName(), "Own");
}

TEST_F(KitIntoBankTest, WritesIntoWhicheverBankIsCurrent) {
    auto model = makeModel();
    // Indices start at 0, so this is the fifth bank.
    model->setCurrentBankIndex(4);
    writeKit({{"name", "Fifth"}, {"revision", 1}, {"pads", {entry(2, "a.wav", "A")}}});
    ASSERT_TRUE(model->loadSharedKit());
    EXPECT_EQ(model->banks()[4][2]->sampleName(), "A");
    EXPECT_EQ(model->bankNames()[4], "Fifth");
    EXPECT_EQ(model->banks()[0][2]->sampleName(), "");
}

TEST_F(KitIntoBankTest, WithoutAReadableKitNothingChanges) {
    auto model = makeModel();
    fillBank(*model, 0);
    Announcements announcements(model.get());
    EXPECT_FALSE(model->loadSharedKit()) << "no kit.json";
    // A number where loop needs a boolean. The load gives up before it touches the bank, so pad 0
    // keeps its own sample.
    writeKit({{"name", "Bad"}, {"revision", 1}, {"pads", {entry(0, "a.wav", "A", {{"loop", 1}})}}});
    EXPECT_FALSE(model->loadSharedKit()) << "one bad pad makes the whole kit unreadable";
    // The setter takes this index and announces the switch; it is the load that has to refuse, as
    // there is no bank to write into.
    model->setCurrentBankIndex(10);
    writeKit({{"name", "Fine"}, {"revision", 1}, {"pads", nlohmann::json::array()}});
    EXPECT_FALSE(model->loadSharedKit()) << "no such bank";
    EXPECT_EQ(announcements.count(), 1) << "only the bank switch";
    EXPECT_EQ(model->banks()[0][0]->sampleName(), "Own");
    EXPECT_EQ(model->bankNames()[0], "");
}

TEST_F(KitIntoBankTest, AFileLeadingOutOfTheKitFolderGivesNoSample) {
    auto model = makeModel();
    writeKit(
        {{"name", "Sly"},
         {"revision", 1},
         {"pads",
          {entry(0, "../../../documents/Q27/Samples/A13_x.wav", "Escape"), entry(1, "/etc/passwd", "Abs")}}});
    // A path that leaves the samples folder does not make the kit unreadable. The pad still gets
    // its name and settings, and just the sample is withheld.
    ASSERT_TRUE(model->loadSharedKit());
    EXPECT_FALSE(model->banks()[0][0]->hasSample());
    EXPECT_EQ(model->banks()[0][0]->sampleName(), "Escape");
    EXPECT_EQ(model->banks()[0][0]->volume(), 0.5f);
    EXPECT_FALSE(model->banks()[0][1]->hasSample());
}

TEST_F(KitIntoBankTest, TheUnitsOwnKitChangesOnlyFilesAndNames) {
    auto model = makeModel();
    fillBank(*model, 0);
    // Two more settings moved off their usual values, to show that the factory kit leaves them as
    // they are.
    model->banks()[0][5]->setStartPoint(0.3f);
    model->banks()[0][5]->setReverse(true);
    // Pad 3 gets no file. There are 16 files but ten names, so pads 10 to 15 end up with a file
    // and an empty name, while pad 3 stays nameless although the list has "n3" for it.
    std::vector<std::optional<QString>> urls;
    for (int i = 0; i < 16; ++i)
        urls.push_back(i == 3 ? std::nullopt : std::optional(QString("/stock/%1.wav").arg(i)));
    const QStringList names = {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9"};
    const QStringList filesBefore = documentsListing();
    Announcements announcements(model.get());

    model->applyFactoryKit(urls, names, "Stock 1");
    EXPECT_EQ(announcements.count(), 1);
    EXPECT_EQ(documentsListing(), filesBefore);
    const auto& bank = model->banks()[0];
    for (int i = 0; i < 16; ++i) {
        if (i == 3) {
            EXPECT_FALSE(bank[i]->hasSample());
            EXPECT_EQ(bank[i]->sampleName(), "");
        } else {
            EXPECT_EQ(bank[i]->sampleURL(), QString("/stock/%1.wav").arg(i));
            EXPECT_EQ(bank[i]->sampleName(), i < 10 ? names[i] : QString()) << i;
        }
        EXPECT_EQ(bank[i]->volume(), 0.9f);
        EXPECT_EQ(bank[i]->pitch(), -4);
    }
    EXPECT_EQ(bank[5]->startPoint(), 0.3f);
    EXPECT_TRUE(bank[5]->reverse());
    EXPECT_EQ(model->bankNames()[0], "Stock 1");

    // At mount, before any kit: no files at all empties the bank and names it "EMPTY".
    model->applyFactoryKit({}, {}, "EMPTY");
    EXPECT_EQ(announcements.count(), 2);
    for (const PadSlot* pad : bank)
        EXPECT_FALSE(pad->hasSample());
    EXPECT_EQ(model->bankNames()[0], "EMPTY");
    EXPECT_EQ(model->bankNames()[1], "");
}

// The companion app's kit sets every setting of the pads it names: a new revision of the kit that only
// changes settings is written over what state.json holds, and reaches another instance that follows.
TEST_F(KitIntoBankTest, TheCompanionKitsSettingsReachTheFileWithEachRevision) {
    sampleFile(kitSample("kick.wav"));
    // Rewrites the same kit with the same file and name; the revision number and the start point
    // are all that change.
    const auto revision = [&](int number, double start) {
        writeKit({{"name", "Dusty"},
                  {"revision", number},
                  {"pads", {entry(0, "kick.wav", "Kick", {{"start", start}})}}});
    };
    revision(1, 0.25);
    auto a = makeModel();
    // A second model with its own settings object over the same file, standing for another running
    // instance.
    auto b = std::make_unique<q27::Q27Model>(std::make_shared<q27::UserDefaults>(defaults->filePath()));
    ASSERT_TRUE(a->loadSharedKit());
    // Puts a start of 0.25 into the saved state, which the second instance's save has to replace
    // later. The wait is needed because b must not go on before the file is written.
    a->saveState();
    a->waitForSaves();
    ASSERT_TRUE(b->loadSharedKit());

    revision(2, 0.5);
    ASSERT_TRUE(b->loadSharedKit());
    b->saveState();
    b->waitForSaves();
    // A new model reads the saved state from disk, so this shows what b wrote and not what b holds
    // in memory.
    EXPECT_EQ(makeModel()->banks()[0][0]->startPoint(), 0.5f);
    // Until this call a still holds the 0.25 of the first revision; it never loads the second kit
    // itself and gets 0.5 through the file b saved.
    a->followOtherInstances();
    a->waitForSaves();
    EXPECT_EQ(a->banks()[0][0]->startPoint(), 0.5f);
}
