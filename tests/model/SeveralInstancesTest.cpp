// Two models on one set of files, as two plug-ins in one session or the plug-in beside q27 keep them:
// each one's own user-defaults store on the same file, the same state.json.
#include "Q27AU/model/Q27Model.h"
#include "platform/Log.h"
#include "tests/model/Q27ModelFixture.h"
#include "tests/support/UnreadableFiles.h"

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

    // A kit of the unit's own as the view controller's sync passes it: a file and a name for each of
    // its first `pads` pads.
    struct UnitKit {
        std::vector<std::optional<QString>> files;
        QStringList names;
        QString name;
    };
    UnitKit unitKit(const QString& name, int pads = 16) const {
        UnitKit kit{{}, {}, name};
        for (int pad = 0; pad < pads; ++pad) {
            kit.files.emplace_back(sampleFile(root.filePath(QString("kits/%1/%2.wav").arg(name).arg(pad))));
            kit.names.append(QString("%1 %2").arg(name).arg(pad));
        }
        return kit;
    }
    // The sync at mount, before the unit has a kit, then once its kit is in.
    static void mount(Q27Model& model, const UnitKit& kit) {
        model.applyFactoryKit({}, {}, "EMPTY");
        model.applyFactoryKit(kit.files, kit.names, kit.name);
    }
    // What the sample editor's Done leaves: a pad of bank A trimmed, and a save.
    static void trim(Q27Model& model, int pad, float start) {
        model.banks()[0][pad]->setStartPoint(start);
        model.saveState();
    }
    // Bank A's start points as state.json holds them, pad by pad; -1 for a pad without a record.
    std::vector<float> storedStarts() const {
        std::vector<float> starts(16, -1);
        for (const q27::PadData& record :
             q27::PadData::decodeList(readAll(stateFile())).value_or(q27::PadRecords{}))
            if (record.bankIndex == 0 && record.padIndex >= 0 && record.padIndex < 16)
                starts[std::size_t(record.padIndex)] = record.settings.startPoint;
        return starts;
    }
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
// What the follow timer starts, and all it brings.
void follow(Q27Model& model) {
    model.followOtherInstances();
    model.waitForSaves();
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
    a->waitForSaves();
    b->waitForSaves();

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
    a->saveState();
    fill(*b->banks()[1][1], "B1");
    fill(*b->banks()[4][0], "B2");
    b->saveState();
    b->waitForSaves();
    a->banks()[0][0]->setPitch(5);
    fill(*a->banks()[0][2], "A2");
    a->saveState();
    a->waitForSaves();
    EXPECT_EQ(a->banks()[1][1]->sampleName(), "B1") << "a save takes what the other instance saved";
    b->clearPadKeepingSample(*b->banks()[4][0]);
    b->waitForSaves();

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
    a->saveState();
    a->patternStore().setCurrentSlot(5, 2);
    a->patternStore().setLinked(false, 2);
    a->waitForSaves();

    Announcements announced(b.get());
    follow(*b);
    EXPECT_GT(announced.count(), 0);
    EXPECT_EQ(b->bpm(), 96);
    EXPECT_EQ(b->masterVolume(), 0.25f);
    EXPECT_EQ(b->bankNames()[3], "BASS");
    EXPECT_EQ(b->banks()[2][2]->sampleName(), "Snare");
    EXPECT_EQ(b->banks()[2][2]->sampleURL(), a->banks()[2][2]->sampleURL());
    EXPECT_EQ(b->patternStore().currentSlot(2), 5);
    EXPECT_FALSE(b->patternStore().isLinked(2));

    a->clearPadKeepingSample(*a->banks()[2][2]);
    a->waitForSaves();
    follow(*b);
    EXPECT_FALSE(b->banks()[2][2]->hasSample()) << "a pad gone from the file is emptied";
    EXPECT_EQ(b->banks()[2][2]->sampleName(), "");

    const int before = announced.count();
    follow(*b);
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
    a->saveState();
    turnLevel(*a, *defaults, 0.3f);
    a->waitForSaves();

    follow(*b);
    EXPECT_EQ(b->bankNames()[0], "KIT");
    EXPECT_EQ(b->bankNames()[1], "ONE");
    EXPECT_EQ(b->bpm(), 100) << "only a newly stored tempo replaces this model's";
    EXPECT_EQ(b->masterVolume(), 0.3f);
    EXPECT_EQ(b->banks()[0][0]->sampleName(), "Mine");
    EXPECT_EQ(b->banks()[0][1]->sampleName(), "Next");

    b->saveState();
    b->saveBankNames();
    b->waitForSaves();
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
    a->saveState();
    a->waitForSaves();
    follow(*b);
    writeAll(stateFile(), "[{\"damaged");

    follow(*b);
    EXPECT_EQ(b->banks()[0][0]->sampleName(), "A1") << "what does not decode changes nothing";
    fill(*b->banks()[1][1], "B1");
    b->saveState();
    b->waitForSaves();
    ASSERT_EQ(keptAside().size(), 1);
    EXPECT_EQ(readAll(productFolder() + "/" + keptAside()[0]), "[{\"damaged");
    auto fresh = makeFreshModel();
    EXPECT_EQ(fresh->banks()[0][0]->sampleName(), "A1") << "written whole from this model's pads";
    EXPECT_EQ(fresh->banks()[1][1]->sampleName(), "B1");
}

TEST_F(SeveralInstancesTest, APadWhoseSaveFailedIsSavedWithTheNextSaveAndWhenTheModelGoes) {
    auto a = makeModel();
    auto b = makeOtherModel();
    const BlockableFolder folder(productFolder(), "Samples");
    const auto failedSave = [&](Q27Model& model) {
        q27::LogCapture log;
        folder.block();
        model.saveState();
        model.waitForSaves();
        folder.unblock();
        EXPECT_FALSE(log.lines().empty()) << "the failed write is logged";
    };
    const QString kick = sampleFile(root.filePath("drive/kick.wav"));
    a->banks()[0][0]->setSampleURL(kick);
    a->banks()[0][0]->setSampleName("Failed");
    failedSave(*a);
    fill(*b->banks()[5][5], "B1");
    b->saveState();
    b->waitForSaves();
    fill(*a->banks()[0][1], "A2");
    a->saveState();
    a->waitForSaves();
    EXPECT_EQ(makeFreshModel()->banks()[0][0]->sampleName(), "Failed");
    EXPECT_EQ(makeFreshModel()->banks()[5][5]->sampleName(), "B1");

    a->banks()[0][0]->setSampleName("At the end");
    failedSave(*a);
    a.reset();
    EXPECT_EQ(makeFreshModel()->banks()[0][0]->sampleName(), "At the end");
    EXPECT_EQ(makeFreshModel()->banks()[5][5]->sampleName(), "B1");
}

// Both units play one stock kit, whose sync writes its files and names into bank A without saving.
// Whether or not state.json was there, and however the two saves meet, each trim stays: a pad only the
// sync wrote takes the record another instance saved of the same sample.
TEST_F(SeveralInstancesTest, TrimsOfOneKitInTwoInstancesAreAllKept) {
    const UnitKit stock = unitKit("DIRIVO");
    enum class Second { savesUnaware, followsFirst, savesAtOnce };
    const struct {
        const char* what;
        bool fileThere;
        Second second;
    } cases[] = {
        {"no state.json, the second saves before following the first save", false, Second::savesUnaware},
        {"no state.json, the second follows the first save, then saves", false, Second::followsFirst},
        {"no state.json, both saves under way at once", false, Second::savesAtOnce},
        {"state.json holds the kit, the second saves unaware", true, Second::savesUnaware},
        {"state.json holds the kit, the second follows first", true, Second::followsFirst},
        {"state.json holds the kit, both saves under way at once", true, Second::savesAtOnce},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(stateFile());
        if (c.fileThere) {
            auto earlier = makeFreshModel();
            mount(*earlier, stock);
            earlier->saveState();
            earlier->waitForSaves();
        }
        auto a = makeFreshModel();
        auto b = makeFreshModel();
        mount(*a, stock);
        mount(*b, stock);

        trim(*a, 0, 0.25f);
        if (c.second != Second::savesAtOnce) a->waitForSaves();
        if (c.second == Second::followsFirst) {
            follow(*b);
            EXPECT_EQ(b->banks()[0][0]->startPoint(), 0.25f);
        }
        trim(*b, 1, 0.5f);
        a->waitForSaves();
        b->waitForSaves();

        std::vector<float> expected(16, 0);
        expected[0] = 0.25f;
        expected[1] = 0.5f;
        EXPECT_EQ(storedStarts(), expected);
        for (Q27Model* model : {a.get(), b.get()}) {
            follow(*model);
            EXPECT_EQ(model->banks()[0][0]->startPoint(), 0.25f);
            EXPECT_EQ(model->banks()[0][1]->startPoint(), 0.5f);
            EXPECT_EQ(model->banks()[0][15]->sampleName(), "DIRIVO 15");
        }
        auto fresh = makeFreshModel();
        EXPECT_EQ(fresh->banks()[0][1]->sampleURL(), stock.files[1]);
        EXPECT_EQ(fresh->banks()[0][1]->sampleName(), "DIRIVO 1");
    }
}

// The unit plays another kit than state.json names for bank A: its files and names are written at the
// next save, the pads' settings kept (the sync writes files and names only), and a kit of fewer pads
// leaves the others without a record.
TEST_F(SeveralInstancesTest, AKitOtherThanTheStoredOneIsWritten) {
    const UnitKit first = unitKit("DIRIVO");
    const UnitKit other = unitKit("COBALT", 8);
    {
        auto earlier = makeModel();
        mount(*earlier, first);
        trim(*earlier, 3, 0.4f);
        earlier->waitForSaves();
    }
    auto a = makeModel();
    mount(*a, other);
    a->saveState();
    a->waitForSaves();

    auto fresh = makeFreshModel();
    const auto& bank = fresh->banks()[0];
    for (int pad = 0; pad < 16; ++pad) {
        SCOPED_TRACE(pad);
        EXPECT_EQ(bank[pad]->sampleURL(), pad < 8 ? other.files[pad] : std::nullopt);
        EXPECT_EQ(bank[pad]->sampleName(), pad < 8 ? other.names[pad] : QString());
    }
    EXPECT_EQ(bank[3]->startPoint(), 0.4f);
    EXPECT_EQ(storedStarts()[8], -1);
}

// At mount the unit has no kit yet and the sync empties bank A: a save meanwhile (of another bank)
// leaves bank A's records as they are, and so does what another instance saves for bank A. Once the
// kit is in, bank A shows the stored records, the other instance's trim included.
TEST_F(SeveralInstancesTest, TheEmptySyncAtMountNeverErasesWhatIsStored) {
    const UnitKit stock = unitKit("DIRIVO");
    {
        auto earlier = makeModel();
        mount(*earlier, stock);
        trim(*earlier, 3, 0.4f);
        earlier->waitForSaves();
    }
    auto a = makeModel();
    auto b = makeOtherModel();
    a->applyFactoryKit({}, {}, "EMPTY");
    EXPECT_FALSE(a->banks()[0][3]->hasSample()) << "bank A shows the unit: nothing yet";
    fill(*a->banks()[1][0], "Other bank");
    a->saveState();
    a->waitForSaves();
    mount(*b, stock);
    trim(*b, 5, 0.6f);
    b->waitForSaves();
    follow(*a);
    EXPECT_FALSE(a->banks()[0][5]->hasSample()) << "still nothing the unit plays";
    a->saveState();
    a->waitForSaves();

    std::vector<float> expected(16, 0);
    expected[3] = 0.4f;
    expected[5] = 0.6f;
    EXPECT_EQ(storedStarts(), expected);
    EXPECT_EQ(makeFreshModel()->banks()[1][0]->sampleName(), "Other bank");

    a->applyFactoryKit(stock.files, stock.names, stock.name);
    EXPECT_EQ(a->banks()[0][3]->startPoint(), 0.4f);
    EXPECT_EQ(a->banks()[0][5]->startPoint(), 0.6f);
    EXPECT_EQ(a->banks()[0][5]->sampleURL(), stock.files[5]);
}
