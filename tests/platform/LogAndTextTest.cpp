/*
 * Checks the logger through captured lines and through its Qt category, and the text helpers
 * through fixed inputs with known results. Qt's filter rules are shared by the whole process, so
 * the test that changes them ends by setting an empty rule string, which keeps its rules from
 * reaching later tests.
 */
#include "platform/Log.h"
#include "platform/Text.h"
#include "tests/support/QtPrinters.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

TEST(Log, CaptureSeesLinesFromEveryThreadWithTheirLevel) {
    // Static storage lets the thread's lambda below use the logger without capturing it.
    static const q27::Logger kit("kit");
    q27::LogCapture capture;
    kit.info("kit %s: no samples in the folder", "Kit 1 - DIRIVO");
    // Joining before the lines are read fixes their order: info at index 0, the thread's error at
    // index 1.
    std::thread([] { kit.error("mirror: baked %d/%d", 2, 3); }).join();
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].category, "kit");
    EXPECT_FALSE(lines[0].error);
    EXPECT_EQ(lines[0].text, "kit Kit 1 - DIRIVO: no samples in the folder");
    EXPECT_TRUE(lines[1].error);
    EXPECT_TRUE(capture.contains("mirror: baked 2/3"));
}

// Info lines are for whoever asks for them through Qt's logging rules; errors always show.
TEST(Log, InfoIsOffUntilARuleTurnsItOn) {
    const q27::Logger logger("rules");
    const QLoggingCategory& category = logger.category();
    EXPECT_EQ(QByteArray(category.categoryName()), QByteArray(Q27_PRODUCT_ID ".rules"));
    EXPECT_FALSE(category.isDebugEnabled());
    EXPECT_FALSE(category.isInfoEnabled());
    EXPECT_TRUE(category.isWarningEnabled());
    EXPECT_TRUE(category.isCriticalEnabled());

    QLoggingCategory::setFilterRules(QStringLiteral(Q27_PRODUCT_ID ".rules.info=true"));
    EXPECT_TRUE(category.isInfoEnabled());
    // Each call replaces the whole rule set, so this one also drops the info rule set above.
    QLoggingCategory::setFilterRules(QStringLiteral(Q27_PRODUCT_ID ".*.critical=false"));
    EXPECT_FALSE(category.isInfoEnabled()) << "back to the category's own default";
    EXPECT_FALSE(category.isCriticalEnabled()) << "a rule can silence errors too";
    QLoggingCategory::setFilterRules(QString());
    EXPECT_TRUE(category.isCriticalEnabled());
}

TEST(Text, GraphemesNaturalOrderNumeralsAndUppercase) {
    // A family emoji is one grapheme of several code points; an accent combines.
    const QString name = QString::fromUtf8("e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467abc");
    // Thirteen UTF-16 units make five graphemes: the accented e, the joined family, then a, b and
    // c.
    EXPECT_EQ(q27::text::graphemeCount(name), 5);
    EXPECT_EQ(q27::text::graphemePrefix(name, 2),
              QString::fromUtf8("e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467"));
    EXPECT_EQ(q27::text::graphemePrefix(name, 99), name);

    // Digit runs compare by value, 1 < 2 < 10; a plain character comparison would put "10
    // Snare.wav" before "2 Kick.wav".
    QStringList files{"10 Snare.wav", "2 Kick.wav", "b.wav", "A.wav", "01_Hat.wav"};
    std::sort(files.begin(), files.end(), q27::text::naturalLess);
    EXPECT_EQ(files, (QStringList{"01_Hat.wav", "2 Kick.wav", "10 Snare.wav", "A.wav", "b.wav"}));

    EXPECT_TRUE(q27::text::isNumeric(U'7'));
    EXPECT_TRUE(q27::text::isNumeric(U'\u4E09')); // ideographic three
    EXPECT_TRUE(q27::text::isNumeric(U'\u00BD')); // one half
    EXPECT_FALSE(q27::text::isNumeric(U'K'));
    EXPECT_EQ(q27::text::uppercased(QString::fromUtf8("straße")), "STRASSE");

    // 12.5, 13.5 and 0.25 are exact in binary, so these are true ties; rounding halves up would
    // give 13% and 0.3s.
    EXPECT_EQ(q27::text::printed("%.0f%%", 12.5), "12%") << "halves to even, as printf";
    EXPECT_EQ(q27::text::printed("%.0f%%", 13.5), "14%");
    EXPECT_EQ(q27::text::printed("%.1fs", 0.25), "0.2s");
}
