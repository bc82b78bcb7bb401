// The family library: its root, unique names, filing on a shelf and sending take folders, with the
// iCloud container as a temporary folder and the coordinator injected.
#include "Q27AU/tape/GravelLibrary.h"
#include "Q27AU/tape/GravelTake.h"
#include "Q27AU/tape/TapeFolders.h"
#include "platform/Dispatch.h"
#include "tests/tape/TapeFixtures.h"
#include "tests/support/ScopedEnv.h"

#include <QTemporaryDir>
#include <QThread>

namespace q27 {
namespace {

using GravelLibrary::Shelf;

// Refuses every read.
struct RefusingCoordinator : FileCoordinator {
    // The accessor is never called, so nothing gets read or copied. A returned text means failure,
    // while std::nullopt means the read went through.
    std::optional<QString> coordinateReading(const QString&, const Accessor&) override {
        return QStringLiteral("busy");
    }
};

// Lets the read run, then does something behind the reader's back.
struct MeddlingCoordinator : FileCoordinator {
    // Must be set before the coordinator is used, because calling an empty std::function throws.
    std::function<void()> after;
    std::optional<QString> coordinateReading(const QString& path, const Accessor& accessor) override {
        // The accessor has returned before after() runs, so a test can disturb what the read
        // produced before the caller goes on with it.
        accessor(path);
        after();
        return std::nullopt;
    }
};

// Each test starts with the iCloud folder present but without the family's container in it, which
// the library reports as out of reach. Calling reachICloud() makes the container, and tests place
// that call to cover both states. Answers arrive on the main thread, so the helpers wait for them
// with an event-pumping loop.
class GravelLibraryThreads : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Has to stay below dir: its initialiser calls made(), which creates the folder inside dir,
    // and members are initialised in the order of their declaration.
    test::ScopedEnv icloud{"Q27_ICLOUD_DIR", made("icloud")};

    QString path(const QString& relative) const { return dir.filePath(relative); }
    QString container() const { return path("icloud/" + GravelLibrary::familyICloudContainerID()); }
    QString documents() const { return container() + "/Documents"; }
    // Makes the container only. The Documents folder inside it is left for the library to create,
    // which RootAndPlaces checks.
    void reachICloud() { QDir().mkpath(container()); }

    // Runs an operation that answers on the main thread and returns its answer.
    QString answerOf(const std::function<void(std::function<void(const QString&)>)>& operation) {
        // These locals are written by the completion on the main thread while waitUntil pumps its
        // events, so they need no lock.
        std::optional<QString> answer;
        bool onMain = false;
        operation([&](const QString& text) {
            onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            answer = text;
        });
        // An operation that called its completion before returning would have filled the answer
        // already. Callers rely on it always coming later, through the event loop.
        EXPECT_FALSE(answer) << "answered at once";
        EXPECT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        EXPECT_TRUE(onMain);
        return answer.value_or(QString());
    }
    QString fileOnShelf(const QString& source, const std::optional<QString>& as = std::nullopt,
                        std::shared_ptr<FileCoordinator> coordinator = FileCoordinator::passThrough()) {
        // The filing is put on the library's own queue and may run after this lambda has returned,
        // so the inner lambda copies the path, name, completion and coordinator instead of
        // referring to them.
        return answerOf([&](auto completion) {
            GravelLibrary::queue().async(
                [=] { GravelLibrary::file(source, Shelf::sounds, as, completion, coordinator); });
        });
    }
    QString send(const GravelTake& take, const QString& appShelfName,
                 std::shared_ptr<FileCoordinator> coordinator = FileCoordinator::passThrough()) {
        // Unlike a filing, a send is called straight from the test's thread, and its answer must
        // still come later.
        return answerOf([&](auto completion) { take.sendToShelf(completion, appShelfName, coordinator); });
    }
    GravelTake take(const QString& name, const std::vector<std::pair<QString, QByteArray>>& files) {
        QDir().mkpath(path("takes/" + name));
        for (const auto& [file, bytes] : files)
            test::writeAll(path("takes/" + name + "/" + file), bytes);
        // The listing names audio.wav whatever files were written. That gives a valid take even
        // for an empty folder or one with only hidden files, so those can get as far as the send
        // and be refused there.
        return *GravelTake::fromListing(path("takes/" + name), {{"audio.wav", std::nullopt}});
    }

private:
    QString made(const QString& name) {
        QDir(dir.path()).mkpath(name);
        return dir.filePath(name);
    }
};

TEST(GravelLibraryNames, NumberedAndUniqueNames) {
    // The number goes before the last suffix, and 1 leaves the name alone. A leading dot starts no
    // suffix, nor does a trailing one, so ".hidden" and "x." get the number at their end.
    const std::vector<std::tuple<QString, int, QString>> numbered = {
        {"x.wav", 1, "x.wav"},       {"x.wav", 2, "x 2.wav"},     {"beat", 2, "beat 2"},
        {"a.b.wav", 2, "a.b 2.wav"}, {".hidden", 3, ".hidden 3"}, {"x.", 2, "x. 2"},
    };
    for (const auto& [name, n, expected] : numbered)
        EXPECT_EQ(numberedName(name, n), expected);

    QTemporaryDir dir;
    test::writeAll(dir.filePath("x.wav"), "1");
    test::writeAll(dir.filePath("x 2.wav"), "2");
    test::writeAll(dir.filePath("beat"), "3");
    // A link that leads nowhere still occupies its name, though a plain existence check follows it
    // and finds nothing. Hence "gone.wav" must become "gone 2.wav".
    ASSERT_EQ(::symlink("/nowhere", QFile::encodeName(dir.filePath("gone.wav")).constData()), 0);
    EXPECT_EQ(GravelLibrary::uniqueURL(dir.path(), "x.wav"), dir.filePath("x 3.wav"));
    EXPECT_EQ(GravelLibrary::uniqueURL(dir.path(), "beat"), dir.filePath("beat 2"));
    EXPECT_EQ(GravelLibrary::uniqueURL(dir.path(), "a.b.wav"), dir.filePath("a.b.wav"));
    EXPECT_EQ(GravelLibrary::uniqueURL(dir.path(), "gone.wav"), dir.filePath("gone 2.wav"));
}

TEST_F(GravelLibraryThreads, RootAndPlaces) {
    // Without the container there is no root, and asking for it must not fail in any other way.
    EXPECT_EQ(GravelLibrary::root(), std::nullopt);
    reachICloud();
    EXPECT_EQ(GravelLibrary::root(), documents());
    EXPECT_TRUE(QFileInfo(documents()).isDir());
    EXPECT_EQ(GravelLibrary::shelfFolder("/r", Shelf::chains), "/r/GRAVEL/SOUNDS/CHAINS");
    // An empty app name would otherwise give the SOUNDS folder itself.
    EXPECT_EQ(GravelLibrary::appFolder(""), std::nullopt);
    EXPECT_EQ(GravelLibrary::appFolder("Q-27"), documents() + "/GRAVEL/SOUNDS/Q-27");
    EXPECT_EQ(GravelTake::shelfTakesFolder("Q-27"), documents() + "/GRAVEL/SOUNDS/Q-27/TAKES");
    // Asking for the takes folder also creates it, with its parents.
    EXPECT_TRUE(QFileInfo(documents() + "/GRAVEL/SOUNDS/Q-27/TAKES").isDir());
    // As a folder name ".." would lead out of SOUNDS, so it is refused.
    EXPECT_EQ(GravelTake::shelfTakesFolder(".."), std::nullopt);
    EXPECT_EQ(GravelLibrary::appShelfName(), ""); // this build has no name on the library
}

TEST_F(GravelLibraryThreads, FilingOnTheSoundsShelf) {
    test::writeAll(path("x.wav"), "first");
    EXPECT_EQ(fileOnShelf(path("x.wav")), "ICLOUD IS OUT OF REACH");

    reachICloud();
    const QString shelf = documents() + "/GRAVEL/SOUNDS/SOUNDS";
    EXPECT_EQ(fileOnShelf(path("x.wav")), "FILED ON SOUNDS");
    // The same name with new content: the second filing must take a number and leave the first
    // file as it was.
    test::writeAll(path("x.wav"), "second");
    EXPECT_EQ(fileOnShelf(path("x.wav")), "FILED ON SOUNDS");
    EXPECT_EQ(test::entries(shelf), (QStringList{"x 2.wav", "x.wav"}));
    EXPECT_EQ(test::readAll(shelf + "/x.wav"), "first");
    EXPECT_EQ(test::readAll(shelf + "/x 2.wav"), "second");

    EXPECT_EQ(fileOnShelf(path("missing.wav")), "COULD NOT FILE IT ON SOUNDS");
    EXPECT_EQ(fileOnShelf(path("x.wav"), std::nullopt, std::make_shared<RefusingCoordinator>()),
              "COULD NOT FILE IT ON SOUNDS");
    // A wanted name must stay a single name inside the shelf. This one would land a level higher,
    // in GRAVEL/SOUNDS, which the last check of this test looks at.
    EXPECT_EQ(fileOnShelf(path("x.wav"), QString("../escaped.wav")), "COULD NOT FILE IT ON SOUNDS");
    EXPECT_EQ(fileOnShelf(path("x.wav"), QString("..")), "COULD NOT FILE IT ON SOUNDS");
    EXPECT_EQ(fileOnShelf(path("x.wav"), QString("named.wav")), "FILED ON SOUNDS");
    // A folder is refused even with an audio file's name.
    QDir().mkpath(path("folder.wav"));
    EXPECT_EQ(fileOnShelf(path("folder.wav")), "COULD NOT FILE IT ON SOUNDS");
    // Three files for the three filings that succeeded, so no failed one left anything behind.
    EXPECT_EQ(test::entries(shelf), (QStringList{"named.wav", "x 2.wav", "x.wav"}));
    EXPECT_FALSE(QFileInfo::exists(documents() + "/GRAVEL/SOUNDS/escaped.wav"));
}

TEST_F(GravelLibraryThreads, ThisBuildHasNoNameOnTheShelf) {
    // The missing name is reported ahead of an unreachable iCloud: the answer is the same before
    // and after the container exists, and no folder is made under Documents.
    const GravelTake one = take("Q-27 A 250102-030405", {{"audio.wav", "RIFF"}});
    EXPECT_EQ(send(one, GravelLibrary::appShelfName()), "THIS APP HAS NO NAME ON THE SHELF");
    reachICloud();
    EXPECT_EQ(send(one, GravelLibrary::appShelfName()), "THIS APP HAS NO NAME ON THE SHELF");
    EXPECT_EQ(test::entries(documents()), QStringList{});
}

TEST_F(GravelLibraryThreads, SendingWithANameOnTheShelf) {
    const GravelTake one = take("Q-27 A 250102-030405", {{"audio.wav", "RIFF"}, {"kit.q27kit", "{}"}});
    EXPECT_EQ(send(one, "Q-27"), "ICLOUD IS OUT OF REACH");
    reachICloud();
    const QString shelf = documents() + "/GRAVEL/SOUNDS/Q-27/TAKES";
    const QString copy = shelf + "/Q-27 A 250102-030405";

    EXPECT_EQ(send(one, "Q-27"), "ON THE LIBRARY — FIND IT IN U-5");
    EXPECT_EQ(test::entries(copy), (QStringList{"audio.wav", "kit.q27kit"}));
    // Nothing changed since the last send, so the copy is left alone and the answer says so.
    EXPECT_EQ(send(one, "Q-27"), "ALREADY ON THE SHELF");

    // The audio grows from 4 bytes to 13, so the take no longer matches its copy. The send then
    // replaces the copy under the same name, where a filing would add a numbered one.
    test::writeAll(one.url + "/audio.wav", "RIFF and more");
    EXPECT_EQ(send(one, "Q-27"), "ON THE LIBRARY — FIND IT IN U-5");
    EXPECT_EQ(test::readAll(copy + "/audio.wav"), "RIFF and more");

    // A staging folder left by an interrupted send goes with the next one.
    QDir().mkpath(shelf + "/.publishing Q-27 A 250102-030405/junk");
    // Without a change the send would answer that the take is already on the shelf. The new file
    // makes it go through with the copying.
    test::writeAll(one.url + "/notes.mid", "MThd");
    EXPECT_EQ(send(one, "Q-27"), "ON THE LIBRARY — FIND IT IN U-5");
    EXPECT_EQ(test::entries(shelf), QStringList{"Q-27 A 250102-030405"});
    EXPECT_EQ(test::entries(copy), (QStringList{"audio.wav", "kit.q27kit", "notes.mid"}));

    // Both takes claim an audio.wav that their folders lack. With no visible file to copy, the
    // send fails and puts no folder on the shelf.
    const GravelTake empty = take("Q-27 EMPTY", {});
    const GravelTake hidden = take("Q-27 HIDDEN", {{".audio.wav", "RIFF"}});
    EXPECT_EQ(send(empty, "Q-27"), "COULD NOT SEND THAT TAKE");
    EXPECT_EQ(send(hidden, "Q-27"), "COULD NOT SEND THAT TAKE");
    EXPECT_EQ(test::entries(shelf), QStringList{"Q-27 A 250102-030405"});
}

TEST_F(GravelLibraryThreads, AFailedSendKeepsTheOlderCopy) {
    reachICloud();
    const GravelTake one = take("Q-27 A", {{"audio.wav", "old"}});
    ASSERT_EQ(send(one, "Q-27"), "ON THE LIBRARY — FIND IT IN U-5");
    const QString shelf = documents() + "/GRAVEL/SOUNDS/Q-27/TAKES";
    // The length changes too, from 3 bytes to 5, so neither send below can end early as already on
    // the shelf.
    test::writeAll(one.url + "/audio.wav", "newer");

    EXPECT_EQ(send(one, "Q-27", std::make_shared<RefusingCoordinator>()), "COULD NOT SEND THAT TAKE");
    EXPECT_EQ(test::readAll(shelf + "/Q-27 A/audio.wav"), "old");

    // The new copy cannot be moved into place: the older one comes back.
    auto meddling = std::make_shared<MeddlingCoordinator>();
    // The new copy is built in this hidden folder beside its final place. Removing it once the
    // read is over leaves nothing to move in.
    meddling->after = [&] { removeTree(shelf + "/.publishing Q-27 A"); };
    EXPECT_EQ(send(one, "Q-27", meddling), "COULD NOT SEND THAT TAKE");
    EXPECT_EQ(test::entries(shelf), QStringList{"Q-27 A"});
    EXPECT_EQ(test::readAll(shelf + "/Q-27 A/audio.wav"), "old");
}

TEST_F(GravelLibraryThreads, SizeMapsAndLinks) {
    QDir().mkpath(path("t/sub"));
    test::writeAll(path("t/a"), "12345");
    test::writeAll(path("t/.hidden"), "1");
    ASSERT_EQ(::symlink("/nowhere", QFile::encodeName(path("t/link")).constData()), 0);
    const auto sizes = GravelTake::fileSizes(path("t"));
    ASSERT_TRUE(sizes);
    // The three are "a", "link" and "sub"; the hidden file is left out.
    EXPECT_EQ(sizes->size(), 3u);
    EXPECT_EQ(sizes->at("a"), 5);
    // The size of a symbolic link is the length of its target's path, and "/nowhere" has 8
    // characters.
    EXPECT_EQ(sizes->at("link"), 8); // the link itself
    // Only its presence is checked, since a folder's size depends on the file system.
    EXPECT_TRUE(sizes->count("sub"));
    EXPECT_EQ(GravelTake::fileSizes(path("missing")), std::nullopt);

    // A take folder that is a link is sent as the folder it leads to, its inner links as links.
    reachICloud();
    test::writeAll(path("real/audio.wav"), "RIFF");
    ASSERT_EQ(::symlink(QFile::encodeName(path("real")).constData(),
                        QFile::encodeName(path("Q-27 LINKED")).constData()),
              0);
    const GravelTake linked = *GravelTake::fromFolder(path("Q-27 LINKED"));
    ASSERT_EQ(send(linked, "Q-27"), "ON THE LIBRARY — FIND IT IN U-5");
    const QFileInfo copy(documents() + "/GRAVEL/SOUNDS/Q-27/TAKES/Q-27 LINKED");
    EXPECT_TRUE(copy.isDir());
    // Needed beside the check above, because isDir() follows links and would accept a copied link
    // as well.
    EXPECT_FALSE(copy.isSymLink());
}

} // namespace
} // namespace q27
