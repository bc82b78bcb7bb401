#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "tests/support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ios>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace paths = q27::paths;

using q27::test::ScopedEnv;

TEST(Paths, DefaultsFollowTheXdgFoldersAndOverridesReplaceThem) {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    EXPECT_EQ(paths::documentsDir(), data + "/" + paths::productId() + "/Documents");
    EXPECT_TRUE(QDir(paths::documentsDir()).exists()) << "created on access";
    EXPECT_EQ(paths::appGroupId(), "group." + paths::productId());
    EXPECT_EQ(paths::defaultsFile(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + "/" + paths::productId() + "/defaults.json");

    QTemporaryDir elsewhere;
    ScopedEnv docs("Q27_DOCUMENTS_DIR", elsewhere.path());
    EXPECT_EQ(paths::documentsDir(), elsewhere.path());

    // A relative base folder is no base folder.
    ScopedEnv relativeData("XDG_DATA_HOME", "relative/data");
    ScopedEnv relativeConfig("XDG_CONFIG_HOME", "relative/config");
    QDir().mkpath(QDir::homePath() + "/.local/share/app-groups/G");
    EXPECT_EQ(paths::appGroupContainer("G"), QDir::homePath() + "/.local/share/app-groups/G");
    EXPECT_EQ(paths::defaultsFile(), QDir::homePath() + "/.config/" + paths::productId() + "/defaults.json");
}

TEST(Paths, ContainersAreAbsentUntilTheirFolderExists) {
    QTemporaryDir root;
    ScopedEnv groups("Q27_APP_GROUPS_DIR", root.path());
    ScopedEnv cloud("Q27_ICLOUD_DIR", root.path());
    EXPECT_FALSE(paths::appGroupContainer(paths::appGroupId()));
    EXPECT_FALSE(paths::iCloudContainer("iCloud.family"));
    QDir(root.path()).mkpath(paths::appGroupId());
    QDir(root.path()).mkpath("iCloud.family");
    EXPECT_EQ(paths::appGroupContainer(paths::appGroupId()), root.path() + "/" + paths::appGroupId());
    EXPECT_EQ(paths::iCloudContainer("iCloud.family"), root.path() + "/iCloud.family");
    EXPECT_FALSE(paths::appGroupContainer("..")) << "an identifier is a name, never a path";
}

TEST(Paths, OverrideThatPointsNowhereIsIgnored) {
    ScopedEnv docs("Q27_DOCUMENTS_DIR", "/nonexistent/q27/documents");
    testing::internal::CaptureStderr();
    const QString first = paths::documentsDir();
    const QString second = paths::documentsDir();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, qEnvironmentVariable("XDG_DATA_HOME") + "/" + paths::productId() + "/Documents");
    EXPECT_EQ(first, second);
    EXPECT_NE(said.find("Q27_DOCUMENTS_DIR"), std::string::npos);
    EXPECT_EQ(said.find("Q27_DOCUMENTS_DIR"), said.rfind("Q27_DOCUMENTS_DIR")) << "reported once";
}

// Without XDG_RUNTIME_DIR the notifications go to a folder in the temporary folder that others could
// have made first: it is made private, and one that is not a real folder of ours is never used.
TEST(Paths, TheRuntimeFallbackIsAPrivateFolderOfOurs) {
    QTemporaryDir temporary;
    ScopedEnv tmp("TMPDIR", temporary.path());
    ScopedEnv unset("XDG_RUNTIME_DIR", "");
    const std::optional<QString> fresh = paths::runtimeDir();
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->startsWith(temporary.path() + "/"));
    const QByteArray path = QFile::encodeName(*fresh);
    const auto mode = [&] {
        struct stat info {};
        return ::lstat(path.constData(), &info) == 0 ? info.st_mode & 07777 : 0u;
    };
    EXPECT_EQ(mode(), 0700u) << "made private";

    struct Case {
        const char* found;
        bool refused;               // else refused or closed to others first
        std::function<bool()> make; // false: this case cannot be set up here
    };
    const QString elsewhere = temporary.filePath("elsewhere");
    QDir().mkpath(elsewhere);
    const Case cases[] = {
        {"a folder open to others", false,
         [&] { return ::mkdir(path.constData(), 0700) == 0 && ::chmod(path.constData(), 0777) == 0; }},
        {"a link to a folder", true, [&] { return QFile::link(elsewhere, *fresh); }},
        {"a folder of another user", true,
         [&] {
             return ::getuid() == 0 && ::mkdir(path.constData(), 0700) == 0 &&
                    ::chown(path.constData(), 65534, 65534) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.found);
        std::filesystem::remove_all(path.toStdString()); // a link goes, not what it points to
        if (!c.make()) continue;                         // only root can give a folder away
        const std::optional<QString> found = paths::runtimeDir();
        EXPECT_TRUE(!c.refused || !found);
        EXPECT_TRUE(!found || mode() == 0700u) << "never used while others can enter it";
    }
}

TEST(AtomicFile, WritesWholeFilesAndLeavesTheOldOneWhenItCannot) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a/b/state.json");
    ASSERT_TRUE(q27::writeFileAtomically(path, "first"));
    ASSERT_TRUE(q27::writeFileAtomically(path, "second"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "second");
    EXPECT_EQ(QDir(dir.filePath("a/b")).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary left behind";

    // A new file gets the usual permissions, a replaced one keeps its own; a link leads to the file
    // replaced, and stays a link.
    const auto mode = [](const QString& file) {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 07777 : 0u;
    };
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(mode(path), 0644u & ~mask);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path, dir.filePath("linked.json")));
    ASSERT_TRUE(QFile::link("linked.json", dir.filePath("linked-again.json")));
    ASSERT_TRUE(QFile::link("loop.json", dir.filePath("loop.json")));
    EXPECT_EQ(q27::writtenFile(dir.filePath("linked-again.json")), QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(q27::writtenFile(dir.filePath("loop.json")), dir.filePath("loop.json")) << "replaced itself";
    ASSERT_TRUE(q27::writeFileAtomically(dir.filePath("linked.json"), "through the link"));
    EXPECT_TRUE(QFileInfo(dir.filePath("linked.json")).isSymLink());
    EXPECT_EQ(mode(path), 0600u);
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "through the link");
    // One that another program left without its owner's read or write gets those back, and keeps the
    // rest.
    for (const auto& [before, after] :
         {std::pair{0000u, 0600u}, {0240u, 0640u}, {0444u, 0644u}, {0640u, 0640u}}) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), before), 0);
        ASSERT_TRUE(q27::writeFileAtomically(path, "again"));
        EXPECT_EQ(mode(path), after) << std::oct << before;
    }
    ASSERT_TRUE(q27::writeFileAtomically(path, "second"));
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));

    // A folder that cannot be written keeps the earlier file intact.
    QFile::setPermissions(dir.filePath("a/b"), QFile::ReadOwner | QFile::ExeOwner);
    if (!q27::writeFileAtomically(path, "third")) {
        f.seek(0);
        EXPECT_EQ(f.readAll(), "second");
    } // (as root the write succeeds, which is fine)
    QFile::setPermissions(dir.filePath("a/b"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Folders made for a file: every missing one down the path, and the reason when something stands in
// the way.
TEST(AtomicFile, MakesEveryMissingFolderOrSaysWhatStandsInTheWay) {
    QTemporaryDir dir;
    EXPECT_EQ(q27::makeLastingFolder(dir.filePath("a/b/c")), 0);
    EXPECT_TRUE(QFileInfo(dir.filePath("a/b/c")).isDir());
    EXPECT_EQ(q27::makeLastingFolder(dir.filePath("a/b/c")), 0) << "one that is there is no failure";
    QFile plain(dir.filePath("a/plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(q27::makeLastingFolder(dir.filePath("a/plain")), ENOTDIR);
    EXPECT_EQ(q27::makeLastingFolder(dir.filePath("a/plain/d/e")), ENOTDIR);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("a/plain/d")));
}

namespace {

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList everything(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

struct WriteOutcome {
    bool written = false;
    QString whyNot;
};

// Writes in a child process under a file-size limit, so the limit never reaches another thread of the
// test. SIGXFSZ keeps its default, which ends the process, as in a plug-in's host that leaves it so.
WriteOutcome writeUnderFileSizeLimit(const QString& path, const QByteArray& data, rlim_t limit) {
    int reason[2];
    if (::pipe(reason) != 0) return {true, "no pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(reason[0]);
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limited{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &limited);
        QString whyNot;
        const bool written = q27::writeFileAtomically(path, data, &whyNot);
        const QByteArray words = whyNot.toUtf8();
        const bool told = ::write(reason[1], words.constData(), std::size_t(words.size())) == words.size();
        ::_exit(written ? 0 : told ? 1 : 2);
    }
    ::close(reason[1]);
    QByteArray words;
    char chunk[256];
    for (ssize_t got; (got = ::read(reason[0], chunk, sizeof chunk)) > 0;)
        words.append(chunk, got);
    ::close(reason[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return {true, "the child failed"};
    return {WEXITSTATUS(status) == 0, QString::fromUtf8(words)};
}

} // namespace

// Whatever stops a save part way, what was there stays byte for byte as it was, nothing is left
// beside it, and the reason is the system's.
TEST(AtomicFile, AFailedWriteLeavesTheFileAsItWasAndSaysWhy) {
    const QByteArray saved = QByteArray("{\"saved\":\"") + QByteArray(300, 's') + "\"}";
    const auto save = [&](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(saved) == saved.size();
    };
    const struct {
        const char* what;
        const char* target;                    // in the test's folder
        std::function<bool(const QDir&)> make; // false: it cannot be made here
        rlim_t fileSizeLimit;
        const char* whyNot;
    } cases[] = {
        // The edit's 8 KiB, past the limit of 4,096 bytes, fail before a byte is written, so the write
        // raises no SIGXFSZ.
        {"a file-size limit", "patterns.json",
         [&](const QDir& dir) { return save(dir.filePath("patterns.json")); }, 4096, "File too large"},
        // Root writes anywhere.
        {"a folder that cannot be written", "patterns.json",
         [&](const QDir& dir) {
             return ::geteuid() != 0 && save(dir.filePath("patterns.json")) &&
                    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
         },
         RLIM_INFINITY, "Permission denied"},
        {"a parent folder that is a file", "plain/state.json",
         [&](const QDir& dir) { return save(dir.filePath("plain")); }, RLIM_INFINITY, "Not a directory"},
        {"a folder in the file's place", "state.json",
         [&](const QDir& dir) { return dir.mkpath("state.json/inside"); }, RLIM_INFINITY, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        const QDir dir(root.path());
        const QString target = dir.filePath(c.target);
        if (!c.make(dir)) continue;
        const QStringList before = everything(dir.path());
        const QByteArray beforeBytes = contentOf(target);

        const WriteOutcome outcome =
            writeUnderFileSizeLimit(target, QByteArray(8 * 1024, 'e'), c.fileSizeLimit);
        EXPECT_FALSE(outcome.written);
        EXPECT_EQ(outcome.whyNot, QString(c.whyNot));
        EXPECT_EQ(contentOf(target), beforeBytes);
        EXPECT_EQ(everything(dir.path()), before) << "no temporary left";
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // As much as the limit allows is written whole.
    QTemporaryDir root;
    const QString target = QDir(root.path()).filePath("patterns.json");
    EXPECT_TRUE(writeUnderFileSizeLimit(target, QByteArray(4096, 'e'), 4096).written);
    EXPECT_EQ(contentOf(target), QByteArray(4096, 'e'));
}

// A save that a kill stops between its temporary and the rename leaves the temporary: the next start
// removes it, but never one a live save holds, nor anything else.
TEST(AtomicFile, DeadSaveTemporariesGoAndLiveOnesStay) {
    QTemporaryDir root;
    const QDir dir(root.path());
    const QString target = dir.filePath("patterns.json");
    const auto put = [&](const QString& name) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write("the newest edit") > 0;
    };
    ASSERT_TRUE(put("patterns.json"));
    const QStringList dead{".patterns.json.q27-save-a1B2c3", ".patterns.json.q27-save-ZZZZZZ"};
    QStringList kept{"patterns.json",
                     ".patterns.json.q27-save-live01",  // held by a live save
                     ".patterns.json.q27-save-abc",     // not a temporary's name
                     ".patterns.json.q27-save-a1B2c3-", // nor this
                     "patterns.json.q27-save-a1B2c3",   // nor this (not hidden)
                     ".state.json.q27-save-a1B2c3",     // another file's
                     ".patterns.json.q27-save-folder",  // a folder
                     ".patterns.json.q27-save-linked"}; // a link, and what it leads to
    for (const QString& name : dead + kept.mid(1, 5))
        ASSERT_TRUE(put(name));
    ASSERT_TRUE(dir.mkdir(".patterns.json.q27-save-folder"));
    ASSERT_TRUE(put("elsewhere"));
    kept << "elsewhere";
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), dir.filePath(".patterns.json.q27-save-linked")));
    if (::geteuid() == 0) { // only root can give a file away
        ASSERT_TRUE(put(".patterns.json.q27-save-other"));
        ASSERT_EQ(::chown(QFile::encodeName(dir.filePath(".patterns.json.q27-save-other")).constData(), 65534,
                          65534),
                  0);
        kept << ".patterns.json.q27-save-other"; // another user's
    }
    QFile live(dir.filePath(".patterns.json.q27-save-live01"));
    ASSERT_TRUE(live.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(live.handle(), LOCK_EX | LOCK_NB), 0);

    q27::removeDeadSaveTemporaries(target);
    kept.sort();
    EXPECT_EQ(everything(dir.path()), kept);
    EXPECT_EQ(contentOf(dir.filePath("elsewhere")), "the newest edit");

    live.close();
    q27::removeDeadSaveTemporaries(target);
    EXPECT_FALSE(everything(dir.path()).contains(".patterns.json.q27-save-live01"))
        << "once its save is dead";
}

TEST(AtomicFile, UnreadableFileIsSetAsideWithADateStamp) {
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    EXPECT_TRUE(q27::setUnreadableFileAside(path).isEmpty()) << "nothing to move";
    ASSERT_TRUE(q27::writeFileAtomically(path, "{broken"));
    const QString first = q27::setUnreadableFileAside(path);
    ASSERT_TRUE(q27::writeFileAtomically(path, "{broken again"));
    const QString second = q27::setUnreadableFileAside(path);
    EXPECT_TRUE(QRegularExpression(R"(state\.json\.unreadable-\d{6}-\d{6}$)").match(first).hasMatch())
        << first.toStdString();
    EXPECT_NE(first, second) << "a second damaged file in the same second does not replace the first";
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(first) && QFile::exists(second));
}
