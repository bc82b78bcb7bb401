// The tape sheet without pixels: take export from a filled tape, the kit card, session files, the
// takes list with its preview, sending and erasing.
#include "Q27AU/tape/TapeSheetController.h"
#include "Q27AU/patterns/StandardMidiFile.h"
#include "Q27AU/tape/SessionSpool.h"
#include "Q27AU/tape/TapeWav.h"
#include "platform/Dispatch.h"
#include "tests/tape/TapeFiller.h"
#include "tests/tape/TapeFixtures.h"

#include <nlohmann/json.hpp>

namespace q27 {
namespace {

using test::FakePlayer;
using test::TapeFiller;

// The sheet's clock in these tests. It stands still, so two exports under one name ask for the
// same folder.
const QDateTime jan2{QDate(2025, 1, 2), QTime(3, 4, 5)};

// Each test starts with 20 s of ramp on a 30 s ring, so nothing has wrapped and frame n sits in
// slot n. The sheet is built by sheet() from the current `setup`, so a test that wants another
// writer or player changes `setup` first and then calls sheet().
class TapeSheetTest : public test::ModelTest {
protected:
    // Needs a note ring, since tests write notes on it and TapeFiller::note fails the test when
    // that ring is empty.
    TapeCore tape{240, true};
    std::unique_ptr<Q27Model> model = makeModel();
    // The log of the fake players. They hold a pointer to it and write to it even in their
    // destructor, so it has to outlive every sheet.
    std::vector<QString> played;
    TapeSheetController::Setup setup{
        takes(),
        defaults,
        [] { return jan2; },
        [this](const QString& path) { return std::make_unique<FakePlayer>(path, &played); },
        TakeWriters::standard(),
        "",
        FileCoordinator::passThrough()};

    TapeSheetTest() {
        TapeFiller(tape).ring(48000 * 30).roll(48000 * 20).review();
        // Not a whole number, so the names below also show the rounding: 92.4 is printed as 92BPM.
        model->setBpm(92.4);
        model->setBankName(0, "deep dub");
        // Four of the 16 pads get a sample, which leaves 12 blank names on the kit card.
        for (int pad : {0, 5, 10, 15}) {
            model->banks()[0][static_cast<std::size_t>(pad)]->setSampleURL(QString("/s/%1.wav").arg(pad));
            model->banks()[0][static_cast<std::size_t>(pad)]->setSampleName(QString("PAD %1").arg(pad));
        }
        // Pad 1 has a name but no sample URL; the kit card must leave it blank.
        model->banks()[0][1]->setSampleName("a name without a sample");
    }

    QString takes() const { return documents() + "/Takes"; }
    QString take(const QString& name) const { return takes() + "/" + name; }
    std::unique_ptr<TapeSheetController> sheet() {
        return std::make_unique<TapeSheetController>(*model, tape, setup);
    }
    // A take folder put there by a file manager.
    GravelTake placed(const QString& name, const QStringList& files = {"audio.wav"}) {
        for (const QString& file : files)
            test::writeAll(take(name) + "/" + file, "x");
        return *GravelTake::fromFolder(take(name));
    }
};

TEST_F(TapeSheetTest, ExportWritesAWholeTakeFolder) {
    // The tape ends at frame 960000, so the window from 2 s to 0.5 s before the end covers frames
    // 864000 to 936000. The note-on at 912000 is 1 s into it. The note-off at 936000 falls exactly
    // on the window's end and still has to be in the file.
    TapeFiller(tape).note(48000 * 19, 60, true).note(48000 * 19 + 24000, 60, false);
    auto s = sheet();
    const ExportResult result = s->exportTake(2, 0.5);
    EXPECT_EQ(result.text, "TAKE SAVED · WAV + MIDI + KIT");
    EXPECT_TRUE(result.saved);
    const QString folder = take("Q-27 DEEP DUB 92BPM 250102-030405");
    // entries() lists hidden names too, so this comparison also fails if the export leaves a
    // working folder beside the take.
    EXPECT_EQ(test::entries(takes()), QStringList{"Q-27 DEEP DUB 92BPM 250102-030405"});
    EXPECT_EQ(test::entries(folder), (QStringList{"audio.wav", "kit.q27kit", "notes.mid"}));
    QDir(root.path()).mkdir("plain"); // the take folder has the permissions any new folder gets
    EXPECT_EQ(QFileInfo(folder).permissions(), QFileInfo(root.filePath("plain")).permissions());

    const auto wav = test::readWav(folder + "/audio.wav");
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(wav->sampleRate, 48000);
    // The tape has not rolled since the export, so asking for the same window gives the same 72000
    // frames. The right channel of the ramp is the left one negated, so swapped channels would
    // show.
    EXPECT_EQ(wav->left, test::tapeSamples(tape.audio(2, 0.5)->left));
    EXPECT_EQ(wav->right, test::tapeSamples(tape.audio(2, 0.5)->right));

    // The note-on 1 s into the window, its note-off half a second later, the end at 1.5 s.
    struct Heard : StandardMidiFile::Visitor {
        std::vector<std::pair<std::int64_t, int>> messages;
        std::int64_t end = -1;
        void channelMessage(const StandardMidiFile::ChannelMessage& m) override {
            messages.emplace_back(m.tick, m.status);
        }
        void metaEvent(const StandardMidiFile::MetaEvent& m) override {
            // 0x2F is the end-of-track event; its tick tells how long the notes file lasts.
            if (m.type == 0x2F) end = m.tick;
        }
    } heard;
    const QByteArray midi = test::readAll(folder + "/notes.mid");
    StandardMidiFile::walk(
        {reinterpret_cast<const std::uint8_t*>(midi.data()), static_cast<std::size_t>(midi.size())}, heard);
    // One second is 960 ticks: 480 ticks to a quarter note at 120 BPM. 0x90 is a note-on and 0x80
    // a note-off, both on the first channel.
    EXPECT_EQ(heard.messages, (std::vector<std::pair<std::int64_t, int>>{{960, 0x90}, {1440, 0x80}}));
    EXPECT_EQ(heard.end, 1440);

    const QByteArray card = test::readAll(folder + "/kit.q27kit");
    // The text is compared before parsing because the order of the keys counts here, and a parsed
    // object would not show it. The second pad is the blank one with a name but no sample.
    EXPECT_TRUE(card.startsWith(R"({"bank":"A","kit":"deep dub","pads":["PAD 0","",)")) << card.toStdString();
    const auto decoded = nlohmann::json::parse(card.toStdString());
    ASSERT_EQ(decoded["pads"].size(), 16u);
    EXPECT_EQ(std::count(decoded["pads"].begin(), decoded["pads"].end(), ""), 12);
    EXPECT_EQ(decoded["pads"][15], "PAD 15");

    // The list is already up to date although appeared() was never called: an export reads the
    // takes again by itself.
    ASSERT_EQ(s->takes().size(), 1u);
    EXPECT_EQ(s->takes()[0].kinds(), (QStringList{"WAV", "MID", "PATCH"}));
}

TEST_F(TapeSheetTest, ExportNamesAndParts) {
    auto s = sheet();
    EXPECT_EQ(s->exportTake(2, 0).text, "TAKE SAVED · WAV + KIT"); // no note-on in the window
    // Frame 912000 lies inside the last two seconds, so the note-off is in the window and still
    // does not count as notes.
    TapeFiller(tape).note(48000 * 19, 60, false);
    EXPECT_EQ(s->exportTake(2, 0).text, "TAKE SAVED · WAV + KIT"); // only a note-off: no notes file
    model->setBankName(0, "");
    EXPECT_EQ(s->exportTake(2, 0).text, "TAKE SAVED · WAV + KIT");
    // The first two exports have the same name and second, so the later one gets " 2" instead of
    // touching the first. With an empty bank name the folder falls back to GROOVE.
    EXPECT_EQ(test::entries(takes()),
              (QStringList{"Q-27 DEEP DUB 92BPM 250102-030405", "Q-27 DEEP DUB 92BPM 250102-030405 2",
                           "Q-27 GROOVE 92BPM 250102-030405"}));
    // The crate print of the unnamed bank names it TAKE.
    EXPECT_EQ(s->crateName().name, "");
    EXPECT_EQ(s->crateName().bpm, 92);

    // A tape with no ring and nothing rolled: the export is refused before any take is named.
    TapeCore live(240, false);
    TapeSheetController onLive(*model, live, setup);
    EXPECT_EQ(onLive.exportTake(2, 0).text, "NOTHING ON TAPE THERE");
}

TEST_F(TapeSheetTest, AFailedExportLeavesNothingAndTouchesNoOlderTake) {
    placed("Q-27 OLD 250101-000000", {"audio.wav", "kit.q27kit"});
    const QStringList before = test::entries(takes());

    // The notes writer is only reached when the window holds a note-on, hence the note on the next
    // line. The message comes back in capitals behind "EXPORT FAILED".
    setup.writers.notes = [](auto, const QString&, double) { return WriteError("No space left on device"); };
    TapeFiller(tape).note(48000 * 19, 60, true);
    ExportResult result = sheet()->exportTake(2, 0);
    EXPECT_EQ(result.text, "EXPORT FAILED — NO SPACE LEFT ON DEVICE");
    EXPECT_FALSE(result.saved);
    // The same entries as before means that the half-made take is gone, hidden files included.
    EXPECT_EQ(test::entries(takes()), before);

    setup.writers = TakeWriters::standard();
    {
        // Two seconds of 16-bit stereo are 384000 bytes, well past this limit of 65536. The limit
        // holds for the whole process, so the inner block lifts it before the checks run.
        test::FileSizeLimit full(64 * 1024);
        result = sheet()->exportTake(2, 0);
    }
    EXPECT_EQ(result.text, "EXPORT FAILED — FILE TOO LARGE");
    EXPECT_EQ(test::entries(takes()), before);
    EXPECT_EQ(test::readAll(take("Q-27 OLD 250101-000000/audio.wav")), "x");
}

TEST_F(TapeSheetTest, TakesFolderThatIsAFile) {
    // A plain file sits where the takes folder should be. Both the export and the session name
    // have to give up without replacing it.
    test::writeAll(takes(), "not a folder");
    auto s = sheet();
    EXPECT_EQ(s->exportTake(2, 0).text, "EXPORT FAILED — COULD NOT MAKE THE TAKE FOLDER");
    EXPECT_EQ(s->sessionFileURL(), std::nullopt);
    EXPECT_EQ(test::readAll(takes()), "not a folder");
}

TEST_F(TapeSheetTest, SessionFilesAndTheDeck) {
    auto s = sheet();
    EXPECT_EQ(s->sessionFileURL(), take("Q-27 SESSION 250102-030405.wav"));
    test::writeAll(take("Q-27 SESSION 250102-030405.wav"), "an earlier session");
    // With the first name taken, the number goes before the extension.
    EXPECT_EQ(s->sessionFileURL(), take("Q-27 SESSION 250102-030405 2.wav"));

    TapeDeckState deck(tape, s->deckHost([] {}), defaults);
    deck.toggleSession();
    EXPECT_EQ(deck.toast(), "SESSION ROLLING — UP TO AN HOUR");
    // Rolled between the two toggles, so that the session has a second of sound to keep when it is
    // stopped.
    TapeFiller(tape).roll(48000);
    deck.toggleSession();
    EXPECT_EQ(deck.toast(), "SESSION DOWN — IN THE FOLDER");
    EXPECT_EQ(test::readAll(take("Q-27 SESSION 250102-030405.wav")), "an earlier session");
    EXPECT_TRUE(test::readWav(take("Q-27 SESSION 250102-030405 2.wav")));
    s->appeared();
    EXPECT_TRUE(s->takes().empty()); // sessions are files beside the takes, never takes
}

// A session killed before its first frame leaves its empty file: the next time the takes are read it
// goes, unless a running session holds it; a file with a frame, or not a session's, always stays.
TEST_F(TapeSheetTest, DeadEmptySessionsGoWhenTheSheetAppears) {
    QDir().mkpath(takes());
    const auto emptyWav = [&](const QString& name) {
        TapeWavStream stream; // what a killed session leaves: the header, no frame
        // open() and close() return an error or nothing, so ASSERT_FALSE here means success. A
        // failed ASSERT leaves only this lambda, not the test.
        ASSERT_FALSE(stream.open(take(name), 48000));
        ASSERT_FALSE(stream.close());
        ASSERT_EQ(QFileInfo(take(name)).size(), TapeWavStream::headerBytes);
    };
    const std::vector<float> oneFrame{0.5f};
    const QStringList dead{"Q-27 SESSION 250101-000000.wav", "Q-27 SESSION 250101-000000 2.wav",
                           "Q-27 SESSION 250101-000001.wav"};
    emptyWav(dead[0]);
    emptyWav(dead[1]);
    test::writeAll(take(dead[2]), ""); // killed before its header
    // Each name stands for one reason to stay: a real frame, a frame the header does not count,
    // contents that are no WAV, a running session, and two empty files whose names lack the
    // session's time stamp.
    QStringList kept{"Q-27 SESSION 250101-000002.wav",
                     "Q-27 SESSION 250101-000003.wav",
                     "Q-27 SESSION 250101-000004.wav",
                     "Q-27 SESSION 250101-000005.wav",
                     "Q-27 SESSION.wav",
                     "other.wav"};
    ASSERT_FALSE(writeTapeWAV(oneFrame, oneFrame, take(kept[0]), 48000));
    emptyWav(kept[1]);
    {
        QFile file(take(kept[1])); // frames written, killed before the header counted them
        ASSERT_TRUE(file.open(QIODevice::Append));
        // Four bytes are one 16-bit stereo frame. The header still counts none, so a check that
        // trusted the header would throw this recording away.
        file.write(QByteArray(4, '\x7f'));
    }
    test::writeAll(take(kept[2]), "an earlier session");
    TapeCore otherTape(240, false); // another instance's running session, with no frame yet
    ASSERT_TRUE(otherTape.session().start(take(kept[3])));
    emptyWav(kept[4]);
    emptyWav(kept[5]);

    sheet()->appeared();
    kept.sort();
    EXPECT_EQ(test::entries(takes()), kept);
    EXPECT_TRUE(otherTape.session().isRecording());
}

TEST_F(TapeSheetTest, ExportFromTheDeckThenTheShelfSend) {
    auto s = sheet();
    // Stores the setting in `defaults`, which the deck built next shares.
    s->appeared(); // the shelf print defaults to on
    TapeDeckState deck(tape, s->deckHost([] {}), defaults);
    EXPECT_TRUE(deck.printsToShelf());
    deck.setIn(1000 - 100, 1000);
    deck.exportSelection();
    EXPECT_EQ(deck.toast(), "TAKE SAVED · WAV + KIT");
    // The export's own toast comes at once; the shelf's answer replaces it later through the event
    // loop, so the test waits for the text to change.
    ASSERT_TRUE(test::waitUntil([&] { return deck.toast() != "TAKE SAVED · WAV + KIT"; }));
    EXPECT_EQ(deck.toast(), "THIS APP HAS NO NAME ON THE SHELF");
    deck.toggleShelfPrint();
    EXPECT_FALSE(deck.printsToShelf());
}

TEST_F(TapeSheetTest, SendingTakes) {
    auto s = sheet();
    std::optional<QString> answer;
    s->sendNewestTake([&](const QString& text) { answer = text; });
    // With no take there is nothing to wait for: the answer arrives before the call returns.
    EXPECT_EQ(answer, "NOTHING TO SEND");

    const GravelTake groove = placed("Q-27 GROOVE 250102-030405");
    // Cleared so that the wait below cannot end on the earlier answer.
    answer.reset();
    s->sendNewestTake([&](const QString& text) { answer = text; });
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, "THIS APP HAS NO NAME ON THE SHELF");

    s->send(groove);
    EXPECT_EQ(s->sendToast(), "SENDING GROOVE 250102-030405…");
    ASSERT_TRUE(test::waitUntil([&] { return s->sendToast() != "SENDING GROOVE 250102-030405…"; }));
    EXPECT_EQ(s->sendToast(), "THIS APP HAS NO NAME ON THE SHELF");

    s->send(groove);
    s.reset(); // an answer after the sheet has gone lands nowhere
    // The order matters: first the background work finishes and posts its answer, then the event
    // loop delivers it with the sheet already destroyed. An answer that still used the sheet would
    // fail here.
    waitForBackgroundWork();
    QCoreApplication::processEvents();
}

TEST_F(TapeSheetTest, TheTakesList) {
    // Only the first folder belongs in the list: the second carries another tag and the third
    // none. It has a kit but no audio, which is enough for a take.
    placed("Q-27 X", {"kit.q27kit"});
    placed("U-5 IDEA 250102-030405");
    placed("untagged");
    auto s = sheet();
    EXPECT_TRUE(s->takes().empty());
    EXPECT_FALSE(defaults->boolValue(TapeDeckState::printsToShelfKey));
    s->appeared();
    EXPECT_EQ(defaults->boolValue(TapeDeckState::printsToShelfKey), true);
    defaults->set(TapeDeckState::printsToShelfKey, false);
    s->appeared();
    EXPECT_EQ(defaults->boolValue(TapeDeckState::printsToShelfKey), false); // once set, the setting wins
    ASSERT_EQ(s->takes().size(), 1u);
    EXPECT_EQ(s->takes()[0].name, "Q-27 X");
    EXPECT_EQ(s->takes()[0].kinds(), QStringList{"PATCH"});
    EXPECT_FALSE(s->takes()[0].audio); // its play button is off

    // Without audio no player is even made, or the log would hold at least its "gone" line.
    s->togglePreview(s->takes()[0]);
    EXPECT_TRUE(played.empty());
}

TEST_F(TapeSheetTest, OnePreviewAtATime) {
    const GravelTake a = placed("Q-27 A");
    const GravelTake b = placed("Q-27 B");
    auto s = sheet();
    s->togglePreview(a);
    EXPECT_TRUE(s->isPlaying(a));
    s->togglePreview(b);
    EXPECT_FALSE(s->isPlaying(a));
    EXPECT_TRUE(s->isPlaying(b));
    s->togglePreview(b);
    EXPECT_FALSE(s->isPlaying(b));
    s->togglePreview(a);
    s->disappeared();
    EXPECT_FALSE(s->isPlaying(a));
    const QString pa = *a.audio;
    const QString pb = *b.audio;
    // Each player is stopped and destroyed before the next one starts, so two previews never
    // overlap. Playing a again makes a new player instead of reusing the old one.
    EXPECT_EQ(played, (std::vector<QString>{"play " + pa, "stop " + pa + " (file there)", "gone " + pa,
                                            "play " + pb, "stop " + pb + " (file there)", "gone " + pb,
                                            "play " + pa, "stop " + pa + " (file there)", "gone " + pa}));

    // A file that cannot be played: nothing plays, nothing is shown.
    setup.makePlayer = [](const QString&) { return nullptr; };
    // A new sheet, because the changed makePlayer has to be in `setup` when the sheet is built.
    auto silent = sheet();
    silent->togglePreview(a);
    EXPECT_FALSE(silent->isPlaying(a));
}

TEST_F(TapeSheetTest, EraseAfterTheQuestion) {
    const GravelTake a = placed("Q-27 A 250102-030405");
    auto s = sheet();
    s->appeared();
    s->askToErase(a);
    EXPECT_EQ(s->pendingDelete(), a);
    EXPECT_EQ(s->eraseMessage(), "A 250102-030405 — the files go with it.");
    s->cancelErase();
    EXPECT_EQ(s->pendingDelete(), std::nullopt);
    EXPECT_EQ(s->eraseMessage(), "");
    EXPECT_TRUE(QFileInfo::exists(a.url));

    // Starts the sound first, so played[0] is the play and played[1] the stop. FakePlayer looks
    // for the file at the moment it is stopped, which is how the log proves the order.
    s->togglePreview(a);
    s->askToErase(a);
    s->confirmErase();
    EXPECT_EQ(played[1], "stop " + *a.audio + " (file there)"); // the sound stops before the files go
    EXPECT_FALSE(QFileInfo::exists(a.url));
    EXPECT_TRUE(s->takes().empty());
    EXPECT_EQ(s->pendingDelete(), std::nullopt);

    // A take folder that is a link goes as a link; where it leads stays.
    test::writeAll(root.filePath("elsewhere/audio.wav"), "keep me");
    ASSERT_EQ(::symlink(QFile::encodeName(root.filePath("elsewhere")).constData(),
                        QFile::encodeName(take("Q-27 LINKED")).constData()),
              0);
    s->appeared();
    ASSERT_EQ(s->takes().size(), 1u);
    s->erase(s->takes()[0]);
    // isSymLink() looks at the link itself, whereas exists() would follow it and also say no for a
    // link whose target is missing.
    EXPECT_FALSE(QFileInfo(take("Q-27 LINKED")).isSymLink());
    EXPECT_EQ(test::readAll(root.filePath("elsewhere/audio.wav")), "keep me");

    // Only folders of the takes folder are erased.
    test::writeAll(root.filePath("outside/Q-27 B/audio.wav"), "keep me too");
    // The name carries the right tag, so only the folder's place can be the reason to refuse.
    s->erase(*GravelTake::fromFolder(root.filePath("outside/Q-27 B")));
    EXPECT_EQ(test::readAll(root.filePath("outside/Q-27 B/audio.wav")), "keep me too");
}

} // namespace
} // namespace q27
