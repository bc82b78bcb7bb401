#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "tests/support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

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
    EXPECT_EQ(QDir(dir.filePath("a/b")).entryList(QDir::Files).size(), 1) << "no temporary left behind";

    // A folder that cannot be written keeps the earlier file intact.
    QFile::setPermissions(dir.filePath("a/b"), QFile::ReadOwner | QFile::ExeOwner);
    if (!q27::writeFileAtomically(path, "third")) {
        f.seek(0);
        EXPECT_EQ(f.readAll(), "second");
    } // (as root the write succeeds, which is fine)
    QFile::setPermissions(dir.filePath("a/b"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
