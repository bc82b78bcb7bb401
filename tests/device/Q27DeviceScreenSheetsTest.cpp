// The screen core's hand-off from the tape sheet to the export sheet, on the manual scheduler.
#include "tests/device/DeviceScreenFixture.h"

#include <gtest/gtest.h>

using namespace q27;
using namespace q27::test;

TEST_F(DeviceScreenTest, KitExportClosesTheTapeAndOpensExportLater) {
    const auto screen = makeScreen();
    screen->setShowTape(true);
    screen->openExportFromTape();
    const struct {
        double at;
        bool tape, exportSheet;
    } timeline[] = {{0, false, false}, {0.449, false, false}, {0.45, false, true}};
    // The tape closes at once, and export follows 0.45 s later; 0.449 checks the last moment
    // before.
    for (const auto& t : timeline) {
        SCOPED_TRACE(t.at);
        // advance() takes a distance, while the table holds absolute times.
        main.advance(t.at - main.now());
        EXPECT_EQ(screen->showTape(), t.tape);
        EXPECT_EQ(screen->showExport(), t.exportSheet);
    }
}

TEST_F(DeviceScreenTest, AKitExportOutlivedByItsScreenOpensNothing) {
    // The screen is a temporary and dies at the end of this statement, with the delayed opening
    // still pending.
    makeScreen()->openExportFromTape();
    main.advance(1);
    EXPECT_EQ(main.waiting(), 0u);
}
