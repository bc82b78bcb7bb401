// Test entry for every Qt layer: the application object (a QApplication on the offscreen platform
// for the views, none at all for the engine as a host without one runs it), and every folder the
// program could touch pointed into one temporary root, so no test reaches the real home folder.
#if defined(Q27_TEST_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#elif !defined(Q27_TEST_NO_APPLICATION)
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    QTemporaryDir root;
    if (!root.isValid()) return 1;
    const QByteArray base = root.path().toUtf8();
    for (const char* sub : {"/data", "/config", "/runtime", "/home", "/tmp"})
        QDir().mkpath(root.path() + sub);
    QFile::setPermissions(root.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ::setenv("XDG_DATA_HOME", (base + "/data").constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (base + "/config").constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", (base + "/runtime").constData(), 1);
    ::setenv("HOME", (base + "/home").constData(), 1);
    ::setenv("TMPDIR", (base + "/tmp").constData(), 1);
    ::setenv("Q27_RESOURCES_DIR", Q27_BUILD_RESOURCES, 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

#ifndef Q27_TEST_NO_APPLICATION
    TestApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
