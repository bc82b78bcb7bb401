// Take folders: scanning one, listing a folder of them with the app filter and the order.
#include "Q27AU/tape/GravelTake.h"
#include "tests/tape/TapeFixtures.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

namespace q27 {
namespace {

using Entry = GravelTake::Entry;

// Counts from the same base second as setModified, so a file stamped with n is expected to have
// the date at(n).
QDateTime at(int second) {
    return QDateTime::fromSecsSinceEpoch(1'700'000'000 + second);
}

void setModified(const QString& path, int second) {
    const timespec times[2] = {{1'700'000'000 + second, 0}, {1'700'000'000 + second, 0}};
    // AT_SYMLINK_NOFOLLOW stamps a link itself, not its target. A failed ASSERT leaves only this
    // helper, so the test goes on with the failure recorded.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class GravelTakeTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& relative) const { return dir.filePath(relative); }
    // A take folder with the given files, each modified at its second, the folder itself at 0.
    QString folder(const QString& name, const std::vector<std::pair<QString, int>>& files) {
        QDir().mkpath(path(name));
        for (const auto& [file, second] : files) {
            // Writing changes the modification time, so the stamp has to come after it.
            test::writeAll(path(name + "/" + file), "x");
            setModified(path(name + "/" + file), second);
        }
        return path(name);
    }
};

TEST_F(GravelTakeTest, ScansOneFolder) {
    struct Row {
        const char* name;
        std::vector<std::pair<QString, int>> files;
        QStringList kinds; // empty: no take
        std::optional<QDateTime> date;
    };
    // A take's date is that of its newest visible entry, whether or not that entry is audio, notes
    // or a patch: the text file at 8 beats audio.wav at 3, while .DS_Store at 9 does not count.
    // The names also serve as folder names, so they must differ.
    const std::vector<Row> rows = {
        {"only a kit card", {{"kit.q27kit", 5}}, {"PATCH"}, at(5)},
        {"names in any case", {{"AUDIO.WAV", 5}, {"Notes.MID", 7}}, {"WAV", "MID"}, at(7)},
        {"a hidden file and a text file", {{".audio.wav", 9}, {"read me.txt", 3}}, {}, std::nullopt},
        {"the text file's date counts beside audio", {{"audio.wav", 3}, {"read me.txt", 8}}, {"WAV"}, at(8)},
        {"a hidden file's date never counts", {{"audio.wav", 3}, {".DS_Store", 9}}, {"WAV"}, at(3)},
        {"an empty folder", {}, {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<GravelTake> take = GravelTake::fromFolder(folder(row.name, row.files));
        // A folder with none of the three kinds gives no take at all, not an empty one.
        ASSERT_EQ(take.has_value(), !row.kinds.isEmpty());
        if (!take) continue;
        EXPECT_EQ(take->kinds(), row.kinds);
        EXPECT_EQ(take->date, row.date);
        EXPECT_EQ(take->name, row.name);
        EXPECT_EQ(take->id(), path(row.name));
        // One file stands for each kind, so files() and kinds() have the same length.
        EXPECT_EQ(take->files().size(), row.kinds.size());
    }
    test::writeAll(path("plain"), "x");
    EXPECT_FALSE(GravelTake::fromFolder(path("plain")));
    EXPECT_FALSE(GravelTake::fromFolder(path("missing")));
}

TEST_F(GravelTakeTest, OddContents) {
    // Only regular files (or links to them) are audio, notes or patch, a zero-byte one too: a folder
    // or a FIFO by such a name, or a broken link, once made a take the panel listed and could not
    // play. They and a subfolder count only for the date.
    QDir().mkpath(path("odd/audio.wav"));
    // This name differs from the folder above only in case, so the test needs a file system that
    // tells them apart. Opening a FIFO for reading blocks until a writer comes, so a scan that
    // opened it would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("odd/AUDIO.WAV")).constData(), 0600), 0);
    setModified(path("odd/AUDIO.WAV"), 5);
    ASSERT_EQ(::symlink("/nowhere/notes.mid", QFile::encodeName(path("odd/notes.mid")).constData()), 0);
    test::writeAll(path("odd/voice.rig.json"), "");
    QDir().mkpath(path("odd/stems"));
    // Stamped only now, because adding an entry to a folder renews that folder's own time.
    setModified(path("odd/audio.wav"), 4);
    setModified(path("odd/stems"), 6);
    setModified(path("odd/voice.rig.json"), 2);
    const std::optional<GravelTake> take = GravelTake::fromFolder(path("odd"));
    ASSERT_TRUE(take);
    EXPECT_EQ(take->kinds(), QStringList{"PATCH"});
    EXPECT_EQ(take->patch, path("odd/voice.rig.json"));
    // The subfolder at 6 is newest, ahead of the FIFO at 5, the folder named audio.wav at 4 and
    // the patch at 2. The broken link was never stamped and carries the time of its creation,
    // which does not become the take's date.
    EXPECT_EQ(take->date, at(6));

    QDir().mkpath(path("no sound"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("no sound/audio.wav")).constData(), 0600), 0);
    ASSERT_EQ(::symlink("/nowhere", QFile::encodeName(path("no sound/notes.mid")).constData()), 0);
    EXPECT_FALSE(GravelTake::fromFolder(path("no sound")));
    // The counterpart to the broken links: one that leads to a regular file counts as that file.
    QDir().mkpath(path("linked"));
    test::writeAll(path("elsewhere.wav"), "x");
    ASSERT_EQ(::symlink(QFile::encodeName(path("elsewhere.wav")).constData(),
                        QFile::encodeName(path("linked/audio.wav")).constData()),
              0);
    ASSERT_TRUE(GravelTake::fromFolder(path("linked")));
    EXPECT_EQ(GravelTake::fromFolder(path("linked"))->kinds(), QStringList{"WAV"});

    // Entries whose dates cannot be read: a take of the distant past.
    const std::optional<GravelTake> undated =
        GravelTake::fromListing(path("undated"), {{"audio.wav", std::nullopt}});
    ASSERT_TRUE(undated);
    // The take exists without a date, and only sorting has to place it.
    EXPECT_EQ(undated->date, std::nullopt);
}

TEST(GravelTakeListing, PatchRankAndListingOrder) {
    // The lowest rank wins and std::nullopt means no patch. Since "voice.rig.json" also ends in
    // ".json", the longer ending has to be recognised first to give 1 and not 3.
    const std::vector<std::pair<QString, std::optional<int>>> ranks = {
        {"a.k21patch", 0},       {"voice.rig.json", 1},  {"kit.q27kit", 2},        {"a.json", 3},
        {"a.wav", std::nullopt}, {"json", std::nullopt}, {"a.JSON", std::nullopt}, // callers lower-case
    };
    for (const auto& [name, rank] : ranks)
        EXPECT_EQ(GravelTake::patchRank(name), rank) << name.toStdString();

    const auto patchOf = [](const std::vector<QString>& names) {
        std::vector<Entry> entries;
        for (const QString& name : names)
            entries.push_back({name, std::nullopt});
        // Works from the given names alone, so no folder /t has to exist.
        return GravelTake::fromListing("/t", entries)->patch;
    };
    // Rank decides before position: b.k21patch has 0 and a.json has 3, though a.json is listed
    // first.
    EXPECT_EQ(patchOf({"a.json", "b.k21patch"}), "/t/b.k21patch");
    // With equal ranks the entry listed first stays, whatever the alphabet says, as the swapped
    // pair below shows.
    EXPECT_EQ(patchOf({"a.json", "b.json"}), "/t/a.json");
    EXPECT_EQ(patchOf({"b.json", "a.json"}), "/t/b.json");
    const std::optional<GravelTake> twice =
        GravelTake::fromListing("/t", {{"audio.wav", std::nullopt}, {"AUDIO.wav", std::nullopt}});
    // For audio it is the other way round from patches: of two matching names the later one is
    // taken.
    EXPECT_EQ(twice->audio, "/t/AUDIO.wav");
}

TEST(GravelTakeListing, AppTags) {
    // The tag is what stands before the first space. It needs a letter first, a hyphen and a digit
    // last, and at least three characters as a reader sees them. So "Q-27" alone has no space
    // after it, "Q-27X" ends in a letter, "12-A" begins with a digit, and a leading space leaves
    // nothing before it. In the row with two characters, the second accent joins the hyphen.
    const std::vector<std::pair<QString, std::optional<QString>>> rows = {
        {"Q-27 GROOVE 120BPM 250102-030405", "Q-27"},
        {"U-5 IDEA 250102-030405", "U-5"},
        {"Q-27", std::nullopt},
        {"Q-27X JAM", std::nullopt},
        {"AB-1 X", "AB-1"},
        {"AB1 X", std::nullopt},
        {"12-A X", std::nullopt},
        {"Q- X", std::nullopt},
        {"\u00c9-\u0665 X", "\u00c9-\u0665"}, // any script: a letter first, an Arabic-Indic digit last
        {"E\u0301-\U0001D7D8 X", "E\u0301-\U0001D7D8"}, // a combining accent and an astral digit count once
        {"E\u0301-\u0301 X", std::nullopt},             // two characters only
        {"\u4e00-\u4e09 X", "\u4e00-\u4e09"},           // an ideograph with a numeric value ends it
        {" Q-27 X", std::nullopt},
    };
    for (const auto& [name, tag] : rows)
        EXPECT_EQ(GravelTake::appTag(name), tag) << name.toStdString();
    // Drops the tag and the space after it. A name without a tag is shown whole.
    EXPECT_EQ(GravelTake::displayName("Q-27 GROOVE 92BPM 250102-030405"), "GROOVE 92BPM 250102-030405");
    EXPECT_EQ(GravelTake::displayName("my take"), "my take");
}

TEST_F(GravelTakeTest, ListsTaggedFoldersNewestFirst) {
    folder("Q-27 OLD 250101-000000", {{"audio.wav", 10}});
    folder("Q-27 NEW 250103-000000", {{"audio.wav", 30}});
    folder("Q-27 MID 250102-000000", {{"kit.q27kit", 20}});
    folder("U-5 IDEA 250104-000000", {{"audio.wav", 40}});
    // Its first word is no valid tag, so the Q-27 filter drops it, while the unfiltered list has
    // it first with the date 50.
    folder("Q-27X JAM", {{"audio.wav", 50}});
    folder("Q-27 EMPTY 250105-000000", {});
    // At 60 it would head the unfiltered list if hidden folders were not passed over.
    folder(".Q-27 HIDDEN 250106-000000", {{"audio.wav", 60}});
    // A loose recording beside the take folders is no take, even with the right tag.
    test::writeAll(path("Q-27 SESSION 250107-000000.wav"), "RIFF");
    QDir().mkpath(path("Q-27 BROKEN"));
    ASSERT_EQ(::symlink("/nowhere", QFile::encodeName(path("Q-27 BROKEN/audio.wav")).constData()), 0);

    const auto names = [](const std::vector<GravelTake>& takes) {
        QStringList out;
        for (const GravelTake& take : takes)
            out << take.name;
        return out;
    };
    EXPECT_EQ(names(GravelTake::all(dir.path(), QString("Q-27"))),
              (QStringList{"Q-27 NEW 250103-000000", "Q-27 MID 250102-000000", "Q-27 OLD 250101-000000"}));
    // Without a filter, folders with another tag or none are listed too. The empty folder and the
    // one holding only a broken link stay out of both lists, as neither is a take.
    EXPECT_EQ(names(GravelTake::all(dir.path(), std::nullopt)),
              (QStringList{"Q-27X JAM", "U-5 IDEA 250104-000000", "Q-27 NEW 250103-000000",
                           "Q-27 MID 250102-000000", "Q-27 OLD 250101-000000"}));
    EXPECT_TRUE(GravelTake::all(path("missing"), QString("Q-27")).empty());
}

TEST(GravelTakeListing, EqualDatesKeepTheirOrder) {
    std::vector<GravelTake> takes;
    // At first "c" has no date and the others share one. Moving "d" to 2 then leaves "a" and "b"
    // as the tie.
    for (const char* name : {"a", "b", "c", "d"})
        takes.push_back({name, name, name[0] == 'c' ? std::nullopt : std::optional(at(1)), {}, {}, {}});
    takes[3].date = at(2);
    GravelTake::sortNewestFirst(takes);
    QStringList order;
    for (const GravelTake& take : takes)
        order << take.name;
    // The latest date comes first, the tie keeps its order, and the undated take goes last, as if
    // from the distant past. An unstable sort could swap "a" and "b".
    EXPECT_EQ(order, (QStringList{"d", "a", "b", "c"}));
}

} // namespace
} // namespace q27
