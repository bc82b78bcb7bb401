/*
 * Fills a temporary library folder with files and checks which of them PatternPreset::shelfPresets
 * lists, under what names and in what order. Each test gets its own root, and the shelf folder
 * inside it does not exist until a test makes it. The first test looks at the contents and order
 * of the presets, the second at which files count, and the third at a missing or misplaced folder.
 * Names come from the track if it has one and from the file name otherwise.
 */
#include "Q27AU/patterns/PatternPreset.h"

#include "tests/model/Q27ModelFixture.h"
#include "tests/patterns/DrumShelfFiles.h"
#include "tests/support/UnreadableFiles.h"

#include <QFile>

#include <functional>
#include <set>
#include <unistd.h>

namespace q27::test {
namespace {

class PatternPresetShelfTest : public ::testing::Test {
protected:
    // Must stay above shelf, whose initialiser calls it: members are initialised in the order they
    // are declared.
    QTemporaryDir root;
    QString shelf = root.filePath(PatternPreset::shelfFolder);

    QString at(const QString& name) const { return shelf + "/" + name; }
    // A set drops order and duplicates, so it answers only which names are listed. The order is
    // checked on the vector itself.
    std::set<std::string> shelfNames() const {
        std::set<std::string> names;
        for (const auto& preset : PatternPreset::shelfPresets(root.path()))
            names.insert(preset.name);
        return names;
    }
};

// B.mid (90, no name), A.MID (120, no name), C.mid (90, named ALPHA), notes.txt, D.mid (no notes).
TEST_F(PatternPresetShelfTest, ReadsTheDrumFilesSortedByTempoThenName) {
    ASSERT_TRUE(writeDrumFile(at("B.mid"), 90));
    ASSERT_TRUE(writeDrumFile(at("A.MID"), 120));
    ASSERT_TRUE(writeDrumFile(at("C.mid"), 90, "ALPHA"));
    ASSERT_TRUE(writeDrumFile(at("notes.txt"), 60));
    ASSERT_TRUE(writeDrumFile(at("D.mid"), 60, std::nullopt, {}));

    const auto presets = PatternPreset::shelfPresets(root.path());
    ASSERT_EQ(presets.size(), 3u);
    // Three of the five files remain, as notes.txt has the wrong extension and D.mid no notes.
    // ALPHA comes before B at the same tempo although its file is C.mid, so the sort uses the
    // preset's name.
    const std::pair<const char*, double> expected[] = {{"ALPHA", 90}, {"B", 90}, {"A", 120}};
    for (std::size_t i = 0; i < presets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(presets[i].name, expected[i].first);
        EXPECT_EQ(presets[i].bpm, expected[i].second);
        EXPECT_EQ(presets[i].genre, "SHELF");
        EXPECT_FALSE(presets[i].mine);
        EXPECT_EQ(presets[i].id(), std::string("SHELF/") + expected[i].first);
    }
    // Kicks on steps 0 and 8 of one bar, at velocity 100.
    EXPECT_EQ(presets[0].bars, 1);
    // The velocity 100 is scaled to a float fraction of 127. The expected value uses the same
    // float division, since the comparison is exact.
    EXPECT_EQ(presets[0].hits, (std::vector<PatternPreset::Hit>{{0, "kick", std::nullopt, 100 / 127.0f},
                                                                {8, "kick", std::nullopt, 100 / 127.0f}}));
}

TEST_F(PatternPresetShelfTest, OnlyRegularMidFilesUnderOneMebibyteAreRead) {
    // symlink does not create folders, so the shelf has to exist first.
    ASSERT_TRUE(QDir().mkpath(shelf));
    const auto padded = [&](const QString& name, qint64 size) {
        writeDrumFile(at(name));
        QFile file(at(name));
        return file.resize(size); // zeros after the track: a chunk the reader skips
    };
    // A relative target is resolved from the link's own folder, so loop.mid points to itself and
    // \".\" to the shelf.
    const auto link = [&](const QString& target, const QString& name) {
        return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at(name)).constData()) == 0;
    };
    // For listed cases the name must equal the file name without its extension, as it is also the
    // expected preset name. For the others it just labels a failure.
    struct Case {
        const char* name;
        std::function<bool()> make;
        bool listed;
    };
    // The limit itself is still read and one byte more is not. A link counts by what it leads to
    // but is named after itself, so linked is expected and not elsewhere. The device and the fifo
    // must be turned down without reading, since /dev/zero has no end and a fifo with no writer
    // can block.
    const Case cases[] = {
        {"lower", [&] { return writeDrumFile(at("lower.mid")); }, true},
        {"Mixed", [&] { return writeDrumFile(at("Mixed.Mid")); }, true},
        {".hidden", [&] { return writeDrumFile(at(".hidden.mid")); }, true},
        {"two.dots", [&] { return writeDrumFile(at("two.dots.mid")); }, true},
        {"longer", [&] { return writeDrumFile(at("longer.midi")); }, false},
        {"bare", [&] { return writeDrumFile(at("bare")); }, false},
        {"hidden without extension", [&] { return writeDrumFile(at(".mid")); }, false},
        {"just under", [&] { return padded("just under.mid", PatternPreset::shelfFileLimit); }, true},
        {"one MiB", [&] { return padded("one MiB.mid", PatternPreset::shelfFileLimit + 1); }, false},
        {"linked",
         [&] {
             return writeDrumFile(root.filePath("elsewhere.mid")) &&
                    link(root.filePath("elsewhere.mid"), "linked.mid");
         },
         true},
        {"loop", [&] { return link("loop.mid", "loop.mid"); }, false},
        {"dead", [&] { return link("nothing-here.mid", "dead.mid"); }, false},
        {"folder loop", [&] { return link(".", "folder loop.mid"); }, false},
        {"device", [&] { return link("/dev/zero", "device.mid"); }, false},
        {"fifo", [&] { return makeUnreadable(Unreadable::Fifo, at("fifo.mid"), {}); }, false},
        {"folder", [&] { return makeUnreadable(Unreadable::Folder, at("folder.mid"), "x"); }, false},
        {"no MIDI",
         [&] {
             writeAll(at("no MIDI.mid"), "RIFF....WAVE");
             return true;
         },
         false},
        {"no notes", [&] { return writeDrumFile(at("no notes.mid"), 100, std::nullopt, {}); }, false},
    };
    std::set<std::string> expected;
    for (const Case& c : cases) {
        ASSERT_TRUE(c.make()) << c.name;
        if (c.listed) expected.insert(c.name);
    }
    // Left out where such a file can't be made. It is not added to expected, so it must be missing
    // from the list.
    if (canMake(Unreadable::WriteOnlyFile)) {
        ASSERT_TRUE(makeUnreadable(Unreadable::WriteOnlyFile, at("write only.mid"), "MThd"));
    }
    // A single scan meets the good and the bad files together, so a bad one must not keep the rest
    // from being listed.
    EXPECT_EQ(shelfNames(), expected);
}

TEST_F(PatternPresetShelfTest, NoLibraryOrNoDrumsFolderGivesNothing) {
    EXPECT_TRUE(PatternPreset::shelfPresets(std::nullopt).empty());
    EXPECT_TRUE(PatternPreset::shelfPresets(root.path()).empty());
    // Lies outside the shelf folder, so it must not be picked up.
    ASSERT_TRUE(writeDrumFile(root.filePath("GRAVEL/SOUNDS/PATTERNS/groove.mid")));
    EXPECT_TRUE(PatternPreset::shelfPresets(root.path()).empty());
    // Puts a plain file where the folder belongs. This works because nothing above has created the
    // shelf.
    writeAll(shelf, "not a folder");
    EXPECT_TRUE(PatternPreset::shelfPresets(root.path()).empty());
}

} // namespace
} // namespace q27::test
