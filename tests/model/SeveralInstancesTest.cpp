// Two models on one set of files, as two plug-ins in one session or the plug-in beside q27 keep them:
// each one's own user-defaults store on the same file, the same state.json.
#include "Q27AU/model/Q27Model.h"
#include "tests/model/Q27ModelFixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using q27::PadSlot;
using q27::Q27Model;
using q27::UserDefaults;
using namespace q27::test;

namespace {

class SeveralInstancesTest : public ModelTest {
protected:
    std::shared_ptr<UserDefaults> otherDefaults = std::make_shared<UserDefaults>(defaults->filePath());

    std::unique_ptr<Q27Model> makeOtherModel() const { return std::make_unique<Q27Model>(otherDefaults); }
    // What a model started now finds.
    std::unique_ptr<Q27Model> makeFreshModel() const {
        return std::make_unique<Q27Model>(std::make_shared<UserDefaults>(defaults->filePath()));
    }

    // What a drop or the sample editor leaves on a pad.
    void fill(PadSlot& pad, const QString& name) const {
        pad.setSampleURL(sampleFile(samplesFolder() + "/" + name + ".wav"));
        pad.setSampleName(name);
    }
    QStringList keptAside() const { return QDir(productFolder()).entryList({"state.json.unreadable-*"}); }
};

// The tempo controls and the LEVEL knob store their own keys beside the model's field.
void dragTempo(Q27Model& model, UserDefaults& defaults, double bpm) {
    model.setBpm(bpm);
    defaults.set("bpm", model.bpm());
}
void turnLevel(Q27Model& model, UserDefaults& defaults, float volume) {
    model.setMasterVolume(volume);
    defaults.set("masterVolume", model.masterVolume());
}
void nameBank(Q27Model& model, std::int64_t bank, const QString& name) {
    model.setBankName(bank, name);
    model.saveBankNames();
}

} // namespace

TEST_F(SeveralInstancesTest, SettingsChangedInTurnKeepEveryChange) {
    auto a = makeModel();
    auto b = makeOtherModel();
    dragTempo(*a, *defaults, 132);
    nameBank(*b, 1, "DRUMS");
    b->patternStore().setCurrentSlot(3, 0);
    nameBank(*a, 2, "KEYS");
    a->patternStore().setLinked(false, 4);
    turnLevel(*b, *otherDefaults, 0.5f);
    a->patternStore().setCurrentSlot(6, 1);

    auto fresh = makeFreshModel();
    EXPECT_EQ(fresh->bpm(), 132);
    EXPECT_EQ(fresh->masterVolume(), 0.5f);
    EXPECT_EQ(fresh->bankNames()[1], "DRUMS");
    EXPECT_EQ(fresh->bankNames()[2], "KEYS");
    EXPECT_EQ(fresh->patternStore().currentSlot(0), 3);
    EXPECT_EQ(fresh->patternStore().currentSlot(1), 6);
    EXPECT_FALSE(fresh->patternStore().isLinked(4));
}

TEST_F(SeveralInstancesTest, PadsSavedInTurnKeepEveryPad) {
    auto a = makeModel();
    auto b = makeOtherModel();
    fill(*a->banks()[0][0], "A1");
    ASSERT_TRUE(a->saveState());
    fill(*b->banks()[1][1], "B1");
    fill(*b->banks()[4][0], "B2");
    ASSERT_TRUE(b->saveState());
    a->banks()[0][0]->setPitch(5);
    fill(*a->banks()[0][2], "A2");
    ASSERT_TRUE(a->saveState());
    EXPECT_EQ(a->banks()[1][1]->sampleName(), "B1") << "a save takes what the other instance saved";
    b->clearPadKeepingSample(*b->banks()[4][0]);

    auto fresh = makeFreshModel();
    EXPECT_EQ(fresh->banks()[0][0]->sampleName(), "A1");
    EXPECT_EQ(fresh->banks()[0][0]->pitch(), 5);
    EXPECT_EQ(fresh->banks()[0][2]->sampleName(), "A2");
    EXPECT_EQ(fresh->banks()[1][1]->sampleName(), "B1");
    EXPECT_FALSE(fresh->banks()[4][0]->hasSample()) << "a pad emptied in one instance loses its record";
    EXPECT_TRUE(readAll(stateFile()).startsWith(R"([{"bankIndex":0,"padIndex":0,)"))
        << "in bank and pad order";
}

TEST_F(SeveralInstancesTest, AModelFollowsWhatAnotherInstanceStores) {
    auto a = makeModel();
    auto b = makeOtherModel();
    b->banks()[2][2]->setIsPlaying(true); // shown as playing: not a change of its record
    dragTempo(*a, *defaults, 96);
    turnLevel(*a, *defaults, 0.25f);
    nameBank(*a, 3, "BASS");
    fill(*a->banks()[2][2], "Snare");
    ASSERT_TRUE(a->saveState());
    a->patternStore().setCurrentSlot(5, 2);
    a->patternStore().setLinked(false, 2);

    Announcements announced(b.get());
    b->followOtherInstances();
    EXPECT_GT(announced.count(), 0);
    EXPECT_EQ(b->bpm(), 96);
    EXPECT_EQ(b->masterVolume(), 0.25f);
    EXPECT_EQ(b->bankNames()[3], "BASS");
    EXPECT_EQ(b->banks()[2][2]->sampleName(), "Snare");
    EXPECT_EQ(b->banks()[2][2]->sampleURL(), a->banks()[2][2]->sampleURL());
    EXPECT_EQ(b->patternStore().currentSlot(2), 5);
    EXPECT_FALSE(b->patternStore().isLinked(2));

    a->clearPadKeepingSample(*a->banks()[2][2]);
    b->followOtherInstances();
    EXPECT_FALSE(b->banks()[2][2]->hasSample()) << "a pad gone from the file is emptied";
    EXPECT_EQ(b->banks()[2][2]->sampleName(), "");

    const int before = announced.count();
    b->followOtherInstances();
    EXPECT_EQ(announced.count(), before) << "nothing new, nothing announced";
}

TEST_F(SeveralInstancesTest, FollowingLeavesWhatThisModelChangedAndHasNotSaved) {
    auto a = makeModel();
    auto b = makeOtherModel();
    b->setBankName(0, "KIT"); // as a kit loaded into the bank names it, unsaved
    fill(*b->banks()[0][0], "Mine");
    b->setBpm(100);
    nameBank(*a, 0, "THEIRS");
    nameBank(*a, 1, "ONE");
    fill(*a->banks()[0][0], "Theirs");
    fill(*a->banks()[0][1], "Next");
    ASSERT_TRUE(a->saveState());
    turnLevel(*a, *defaults, 0.3f);

    b->followOtherInstances();
    EXPECT_EQ(b->bankNames()[0], "KIT");
    EXPECT_EQ(b->bankNames()[1], "ONE");
    EXPECT_EQ(b->bpm(), 100) << "only a newly stored tempo replaces this model's";
    EXPECT_EQ(b->masterVolume(), 0.3f);
    EXPECT_EQ(b->banks()[0][0]->sampleName(), "Mine");
    EXPECT_EQ(b->banks()[0][1]->sampleName(), "Next");

    ASSERT_TRUE(b->saveState());
    b->saveBankNames();
    auto fresh = makeFreshModel();
    EXPECT_EQ(fresh->banks()[0][0]->sampleName(), "Mine") << "the last pad saved wins";
    EXPECT_EQ(fresh->banks()[0][1]->sampleName(), "Next");
    EXPECT_EQ(fresh->bankNames()[0], "KIT");
    EXPECT_EQ(fresh->bankNames()[1], "ONE");
}

TEST_F(SeveralInstancesTest, AStateFileThatDoesNotDecodeIsSetAsideNeverMergedInto) {
    auto a = makeModel();
    auto b = makeOtherModel();
    fill(*a->banks()[0][0], "A1");
    ASSERT_TRUE(a->saveState());
    b->followOtherInstances();
    writeAll(stateFile(), "[{\"damaged");

    b->followOtherInstances();
    EXPECT_EQ(b->banks()[0][0]->sampleName(), "A1") << "what does not decode changes nothing";
    fill(*b->banks()[1][1], "B1");
    ASSERT_TRUE(b->saveState());
    ASSERT_EQ(keptAside().size(), 1);
    EXPECT_EQ(readAll(productFolder() + "/" + keptAside()[0]), "[{\"damaged");
    auto fresh = makeFreshModel();
    EXPECT_EQ(fresh->banks()[0][0]->sampleName(), "A1") << "written whole from this model's pads";
    EXPECT_EQ(fresh->banks()[1][1]->sampleName(), "B1");
}

TEST_F(SeveralInstancesTest, APadWhoseSaveFailedIsSavedWithTheNextSaveAndWhenTheModelGoes) {
    auto a = makeModel();
    auto b = makeOtherModel();
    const auto blockFolder = [&] {
        QDir(productFolder()).removeRecursively();
        writeAll(productFolder(), "a file where the product folder should be");
    };
    const auto freeFolder = [&] {
        QFile::remove(productFolder());
        QDir().mkpath(samplesFolder());
    };
    const QString kick = sampleFile(root.filePath("drive/kick.wav"));
    a->banks()[0][0]->setSampleURL(kick);
    a->banks()[0][0]->setSampleName("Failed");
    blockFolder();
    ASSERT_FALSE(a->saveState());
    freeFolder();
    fill(*b->banks()[5][5], "B1");
    ASSERT_TRUE(b->saveState());
    fill(*a->banks()[0][1], "A2");
    ASSERT_TRUE(a->saveState());
    EXPECT_EQ(makeFreshModel()->banks()[0][0]->sampleName(), "Failed");
    EXPECT_EQ(makeFreshModel()->banks()[5][5]->sampleName(), "B1");

    a->banks()[0][0]->setSampleName("At the end");
    blockFolder();
    ASSERT_FALSE(a->saveState());
    freeFolder();
    a.reset();
    EXPECT_EQ(makeFreshModel()->banks()[0][0]->sampleName(), "At the end");
    EXPECT_EQ(makeFreshModel()->banks()[5][5]->sampleName(), "B1");
}
