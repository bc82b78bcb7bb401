#pragma once
// What the window tests that need no sound start from: a virtual display of their own, fresh data and
// config folders, and an environment for q27 with no JACK server, so its window runs on the silent clock.
#include "tests/host/HostTestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace q27::test {

class SilentWindowTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool"})
            if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
        const QString noDisplay = screen.start({1280, 1100});
        ASSERT_TRUE(noDisplay.isEmpty()) << noDisplay.toStdString();
        ASSERT_TRUE(data.isValid() && config.isValid());
        environment = windowEnvironment(screen.name(), data.path(), config.path());
        environment.insert(withoutJackServer());
    }

    VirtualDisplay screen;
    QTemporaryDir data;
    QTemporaryDir config;
    QProcessEnvironment environment;
};

} // namespace q27::test
