/*
 * Exercises the path from a dropped audio file to its copy in the samples folder, and the later
 * removal of such copies. An import copies on a background pool and hands its completion to the
 * main scheduler, so most import tests wait for the pool first and then drain a queue they run by
 * hand. The last test does without that queue and lets the Qt event loop deliver the completion.
 * Results are judged both by what the completion reports and by what is then on disk.
 */
#include "Q27AU/model/SampleStore.h"
#include "Q27AU/model/PadSlot.h"
#include "platform/Dispatch.h"
#include "tests/model/Q27ModelFixture.h"
#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using q27::ManualScheduler;
using q27::PadSlot;
using q27::SampleStore;
using q27::ScopedMainScheduler;
using namespace q27::test;

namespace {

class SampleStoreTest : public ModelTest {
protected:
    SampleStore& store = SampleStore::shared();
    QString source(const QString& name, const QByteArray& content = "RIFF") const {
        return sampleFile(root.filePath("drops/" + name), content);
    }
};

// Imports run their copy on the pool and report on the main scheduler, here a manual one.
class SampleImportThreads : public SampleStoreTest {
protected:
    // Must stay declared before `installed`, which refers to it: members are destroyed in reverse
    // order, so the scoped installation ends while the queue still exists.
    ManualScheduler mainQueue;
    ScopedMainScheduler installed{mainQueue};

    // Makes the asynchronous import look synchronous. It returns a list rather than a single
    // result so that a test can tell no completion, one completion and a repeated one apart.
    std::vector<SampleStore::ImportResult> import(const QString& from, const PadSlot& pad) {
        std::vector<SampleStore::ImportResult> results;
        store.importSample(from, pad,
                           [&](const SampleStore::ImportResult& result) { results.push_back(result); });
        EXPECT_TRUE(results.empty()) << "the completion never runs before the call returns";
        // The pool has to finish first, because only then is the completion queued for runPending
        // to run on this thread. Both must happen before returning, as the callback writes to the
        // local vector by reference.
        q27::waitForBackgroundWork();
        mainQueue.runPending();
        return results;
    }
    // Hidden entries are included so that a leftover temporary file with a leading dot would show
    // up too.
    QStringList samples() const { return QDir(samplesFolder()).entryList(QDir::Files | QDir::Hidden); }
};

} // namespace

// Characters that are not kept are removed without a substitute, so "My Kick (1)" closes up to
// "MyKick1" and a name of punctuation alone becomes empty. A dot goes as well, which is why the
// extension has to be handled apart from the name.
TEST(SampleStoreNames, KeepLettersMarksDigitsUnderscoresAndHyphens) {
    const struct {
        QString name, kept;
    } cases[] = {
        {"My Kick (1)", "MyKick1"},
        {"!!!", ""},
        {"snare_02-hard", "snare_02-hard"},
        {QStringLiteral("Café Ünïcode"), QStringLiteral("CaféÜnïcode")},
        {QStringLiteral("Cafe\u0301"), QStringLiteral("Cafe\u0301")}, // the combining mark stays
        {QStringLiteral("Бочка №2"), QStringLiteral("Бочка2")},
        {QStringLiteral("太鼓 ドラム"), QStringLiteral("太鼓ドラム")},
        {QStringLiteral("kick🥁.v2"), QStringLiteral("kickv2")},
        {QString(60, QChar(u'a')), QString(40, QChar(u'a'))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SampleStore::sanitizedFileName(c.name), c.kept) << c.name.toStdString();
    // The cut counts user-perceived characters: 45 accented letters of two code points each.
    QString accented;
    // 45 letters make 90 UTF-16 units. Keeping 40 whole letters gives 80 units, hence left(80)
    // below; a cut by units would stop at 40 and keep just 20 letters.
    for (int i = 0; i < 45; ++i)
        accented += QStringLiteral("e\u0301");
    EXPECT_EQ(SampleStore::sanitizedFileName(accented), accented.left(80));
}

// The bank gives the letter, and pads count in rows of four with the first row numbered highest:
// pad 0 is 13, pad 3 is 16, pad 7 is 12, pad 12 is 01 and pad 15 is 04. The extension keeps its
// case, and a source without one gets "wav"; ".hidden" counts as a bare name. An empty cleaned
// name still leaves a usable file name, "J12_.aif".
TEST_F(SampleImportThreads, CopiesUnderTheLabelAndTheSanitisedName) {
    const struct {
        QString source;
        int bank, pad;
        QString copy;
    } cases[] = {
        {"My Kick (1).WAV", 0, 0, "A13_MyKick1.WAV"},
        {"snare", 0, 12, "A01_snare.wav"},
        {"!!!.aif", 9, 7, "J12_.aif"},
        {".hidden", 1, 3, "B16_hidden.wav"},
        {QStringLiteral("太鼓.caf"), 2, 15, QStringLiteral("C04_太鼓.caf")},
    };
    for (const auto& c : cases) {
        const PadSlot pad(c.bank, c.pad);
        // Each source holds its own name as content, so reading the copy back proves which file it
        // came from.
        const auto results = import(source(c.source, c.source.toUtf8()), pad);
        ASSERT_EQ(results.size(), 1u) << c.source.toStdString();
        EXPECT_EQ(results[0].copy, samplesFolder() + "/" + c.copy);
        EXPECT_EQ(readAll(samplesFolder() + "/" + c.copy), c.source.toUtf8());
    }
}

TEST_F(SampleImportThreads, ASecondDropReplacesTheCopyAndLeavesNoTemporaryFile) {
    const PadSlot pad(0, 0);
    import(source("kick.wav", "old"), pad);
    const auto results = import(source("kick.wav", "new"), pad);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].copy, samplesFolder() + "/A13_kick.wav");
    EXPECT_EQ(readAll(samplesFolder() + "/A13_kick.wav"), "new");
    // Comparing the whole listing checks two things at once: the second import reused the name,
    // and nothing else stayed behind.
    EXPECT_EQ(samples(), QStringList{"A13_kick.wav"});
}

TEST_F(SampleImportThreads, DroppingThePadsOwnCopySucceedsWithoutTouchingIt) {
    const PadSlot pad(0, 0);
    const QString copy = sampleFile(samplesFolder() + "/A13_kick.wav", "mine");
    // The content alone would not reveal a rewrite with the same bytes, so the modification time
    // is compared as well.
    const auto before = QFileInfo(copy).lastModified();

    // The copy's own name gains the label once more, so it lands beside the original.
    auto results = import(copy, pad);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].copy, samplesFolder() + "/A13_A13_kick.wav");

    // A link whose name leads to the pad's copy names the copy itself: nothing is copied.
    QDir().mkpath(root.filePath("drops"));
    // Pad A13 and the link's name "kick.wav" lead to the destination A13_kick.wav, which is also
    // the file the link resolves to. Source and destination are thus one file under two paths,
    // which comparing the paths as text would miss.
    ASSERT_TRUE(QFile::link(copy, root.filePath("drops/kick.wav")));
    results = import(root.filePath("drops/kick.wav"), pad);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].copy, copy);
    EXPECT_EQ(readAll(copy), "mine");
    EXPECT_EQ(QFileInfo(copy).lastModified(), before);
    EXPECT_EQ(samples(), (QStringList{"A13_A13_kick.wav", "A13_kick.wav"}));
}

TEST_F(SampleImportThreads, AFailedCopyKeepsTheEarlierFile) {
    const PadSlot pad(0, 0);
    import(source("kick.wav", "used by other pads"), pad);
    // The file has to go before a folder can take its path. Keeping the same name makes the
    // failing import aim at the existing A13_kick.wav.
    QFile::remove(root.filePath("drops/kick.wav"));
    QDir().mkpath(root.filePath("drops/kick.wav")); // a folder cannot be copied as a sample

    const auto results = import(root.filePath("drops/kick.wav"), pad);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].copy);
    EXPECT_FALSE(results[0].error.isEmpty());
    EXPECT_EQ(readAll(samplesFolder() + "/A13_kick.wav"), "used by other pads");
    EXPECT_EQ(samples(), QStringList{"A13_kick.wav"});
}

// What counts is where a path leads, not how it is spelled: a file reached through a link to the
// folder is deleted, while paths that begin with the folder but lead out of it must leave their
// target alone.
TEST_F(SampleStoreTest, RemovesOnlyFilesInsideTheSamplesFolder) {
    const QString inside = sampleFile(samplesFolder() + "/A13_kick.wav");
    const QString viaLink = sampleFile(samplesFolder() + "/A14_snare.wav");
    const QString outside = sampleFile(productFolder() + "/state-like.wav");
    // Its folder name merely extends that of the samples folder, so a bare text prefix check would
    // wrongly match it.
    const QString neighbour = sampleFile(productFolder() + "/Samples2/x.wav");
    const QString linkedOut = sampleFile(root.filePath("elsewhere/hat.wav"));
    ASSERT_TRUE(QFile::link(samplesFolder(), root.filePath("samples-link")));
    ASSERT_TRUE(QFile::link(linkedOut, samplesFolder() + "/A15_hat.wav"));

    store.removeSample(inside);
    store.removeSample(root.filePath("samples-link/A14_snare.wav"));
    store.removeSample(outside);
    store.removeSample(neighbour);
    store.removeSample(samplesFolder() + "/A15_hat.wav"); // a link in the folder to a file outside it
    store.removeSample(samplesFolder() + "/../Samples2/x.wav");
    store.removeSample(samplesFolder());

    EXPECT_FALSE(QFile::exists(inside));
    EXPECT_FALSE(QFile::exists(viaLink));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFile::exists(neighbour));
    EXPECT_TRUE(QFile::exists(linkedOut));
    EXPECT_TRUE(QDir(samplesFolder()).exists());
}

// The completion hops from the pool to the real main thread through the Qt event loop.
class SampleStoreThreads : public SampleStoreTest {};

TEST_F(SampleStoreThreads, AMissingSourceFailsOnceOnTheMainThread) {
    const PadSlot pad(0, 0);
    int calls = 0;
    bool onMainThread = false;
    SampleStore::ImportResult result;
    store.importSample(root.filePath("drops/absent.wav"), pad, [&](const SampleStore::ImportResult& r) {
        ++calls;
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        result = r;
    });
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    // Waiting ended at the first call. Draining the pool and the event loop once more gives a
    // second completion the chance to arrive before the count is checked.
    q27::waitForBackgroundWork();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMainThread);
    EXPECT_FALSE(result.copy);
    EXPECT_TRUE(result.error.contains("absent.wav"));
    EXPECT_TRUE(QDir(samplesFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
