// The screen core on a fake backend: settings, the transport table, pad presses, tap tempo and
// live recording, with a manual clock.
#include "Q27AU/device/LiveTiming.h"
#include "tests/device/DeviceScreenFixture.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

using namespace q27;
using namespace q27::test;
using Transport = Q27DeviceScreen::Transport;

TEST_F(DeviceScreenTest, FirstLaunchSettingsAndNothingWritten) {
    // Reading a missing setting must give its default without storing it; otherwise the file
    // checked at the end would exist.
    const auto screen = makeScreen();
    EXPECT_EQ(screen->fxFilter(), 0.5);
    for (const double fx : {screen->fxDelay(), screen->fxReverb(), screen->fxCrush(), screen->fxComp()})
        EXPECT_EQ(fx, 0);
    EXPECT_EQ(screen->velocitySense(), 0.9);
    EXPECT_EQ(screen->outPort(), 1);
    EXPECT_FALSE(screen->metroOn());
    EXPECT_FALSE(screen->familySync());
    EXPECT_FALSE(screen->partFace());
    EXPECT_EQ(screen->transport(), Transport::idle);
    EXPECT_EQ(screen->stepStartDate(), clock);
    EXPECT_FALSE(QFile::exists(defaults->filePath())) << "building the screen wrote the defaults";
}

TEST_F(DeviceScreenTest, StoredFlagsAreReadOnlyAsBools) {
    const struct {
        nlohmann::json familySync;
        nlohmann::json metroOn;
        bool familyOn, metroOn_;
    } cases[] = {
        {true, true, true, true},
        {"true", 1, false, false}, // a text or a number is not a Bool
        {nullptr, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.familySync.dump());
        // Stored before the screen is built, because the flags are read during construction.
        defaults->set("familySync.v1", c.familySync);
        defaults->set("metroOn.v2", c.metroOn);
        const auto screen = makeScreen();
        EXPECT_EQ(screen->familySync(), c.familyOn);
        EXPECT_EQ(screen->metroOn(), c.metroOn_);
    }
}

TEST_F(DeviceScreenTest, FxChangesReachTheUnitOncePerRealChange) {
    const auto screen = makeScreen();
    // Of the three calls only this one changes a value, so one push is expected, and it carries
    // all five values with the filter first and the delay second.
    screen->setFxDelay(0.25);
    screen->setFxDelay(0.25); // equal: stored, not pushed again
    screen->setFxFilter(0.5);
    EXPECT_EQ(backend.callsOf("fx"), QStringList{"fx 0.5 0.25 0 0 0"});
    EXPECT_EQ(defaults->number("q27.fxDelay"), 0.25);
    EXPECT_EQ(defaults->number("q27.fxFilter"), 0.5); // a touch without change still stores
}

TEST_F(DeviceScreenTest, TransportTable) {
    // Loaded because an armed press on an empty pad starts no take.
    loaded(12);
    enum class Event { play, rec, armedPadPress };
    // The first events bring a new screen into the state to test, then one more event is applied.
    // Play ends in idle from both playing and recording, while REC during a recording stops only
    // the recording: play, REC, REC leaves it playing.
    const struct {
        std::vector<Event> before;
        Event event;
        Transport after;
    } cases[] = {
        {{}, Event::rec, Transport::armed},
        {{Event::rec}, Event::rec, Transport::idle},
        {{Event::rec}, Event::play, Transport::playing}, // armed is cleared, nothing records
        {{Event::rec}, Event::armedPadPress, Transport::recording},
        {{}, Event::play, Transport::playing},
        {{Event::play}, Event::rec, Transport::recording},
        {{Event::play, Event::rec}, Event::rec, Transport::playing},
        {{Event::play}, Event::play, Transport::idle},
        {{Event::play, Event::rec}, Event::play, Transport::idle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case after " << c.before.size() << " events");
        const auto screen = makeScreen();
        const auto apply = [&](Event e) {
            if (e == Event::play) screen->playButtonTapped();
            if (e == Event::rec) screen->recButtonTapped();
            if (e == Event::armedPadPress) screen->padPressed(pad(12), 1);
        };
        for (const Event e : c.before)
            apply(e);
        apply(c.event);
        EXPECT_EQ(screen->transport(), c.after);
        // Both flags must agree with the transport: armed is the only state with REC armed, and
        // recording counts as playing.
        EXPECT_EQ(screen->recArmed(), c.after == Transport::armed);
        EXPECT_EQ(screen->isPatternPlaying(),
                  c.after == Transport::playing || c.after == Transport::recording);
        screen->stopPattern();
    }
}

TEST_F(DeviceScreenTest, PadPressDecisions) {
    // The defaults describe a one-shot pad with a sample and an idle transport, so a case names
    // only what differs.
    struct Setup {
        bool sample = true, looping = false, gate = false, playing = false, armed = false, recording = false;
    };
    // A second press releases a pad only if it loops, is playing and is not a gate pad; such a
    // press neither selects nor records. A looping gate pad is triggered again instead. An armed
    // press sounds the pad first and only then stages and starts the pattern, so the player's hit
    // does not wait for it.
    const struct {
        const char* name;
        Setup setup;
        QStringList calls; // what reaches the engine, in order
        bool selected;
        bool playingAfter;
        Transport transport;
    } cases[] = {
        {"one-shot", {}, {"trigger 12 1"}, true, true, Transport::idle},
        {"empty pad while armed", {.sample = false, .armed = true}, {}, true, false, Transport::armed},
        {"latched loop", {.looping = true, .playing = true}, {"release 12"}, false, false, Transport::idle},
        {"looping gate pad",
         {.looping = true, .gate = true, .playing = true},
         {"trigger 12 1"},
         true,
         true,
         Transport::idle},
        {"loop not yet playing", {.looping = true}, {"trigger 12 1"}, true, true, Transport::idle},
        {"armed",
         {.armed = true},
         {"trigger 12 1", "stage 16", "startFollow 0"},
         true,
         true,
         Transport::recording},
        {"latched loop while recording",
         {.looping = true, .playing = true, .recording = true},
         {"release 12"},
         false,
         false,
         Transport::recording},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied so that the count of events at the end shows this press alone.
        model->patternStore().setPattern("0_0", {});
        PadSlot& p = pad(12);
        // The same pad serves all the cases, so what the one before left on it has to go first.
        p.clear();
        if (c.setup.sample) p.setSampleURL("/samples/kick.wav");
        p.setIsLooping(c.setup.looping);
        p.setGate(c.setup.gate);
        // Set by hand, so a loop counts as latched without a trigger call that would blur the
        // list.
        p.setIsPlaying(c.setup.playing);
        const auto screen = makeScreen();
        if (c.setup.armed) screen->recButtonTapped();
        if (c.setup.recording) {
            // Recording is reached by play and then REC, not through an armed press, which would
            // already trigger the pad and store a hit.
            screen->playButtonTapped();
            screen->recButtonTapped();
        }
        // Drops what the setup itself sent, such as the staging when playback starts.
        backend.calls.clear();

        screen->padPressed(p, 1);
        EXPECT_EQ(backend.calls, c.calls);
        EXPECT_EQ(screen->lastPad() == &p, c.selected);
        EXPECT_EQ(p.isPlaying(), c.playingAfter);
        EXPECT_EQ(screen->transport(), c.transport);
        // The armed hit is stored on step 0 after the first stage, which did not hold it; a latched
        // loop's second press is not recorded.
        EXPECT_EQ(model->events(0).size(), std::string(c.name) == "armed" ? 1u : 0u);
        screen->stopPattern();
    }
}

TEST_F(DeviceScreenTest, ReleaseActsOnlyOnGatePadsWithASample) {
    const auto screen = makeScreen();
    // Release needs both a gate pad and a sample; with either one lacking, nothing reaches the
    // engine and the pad stays lit.
    const struct {
        bool sample, gate;
        bool released;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        PadSlot& p = pad(3);
        p.clear();
        if (c.sample) p.setSampleURL("/samples/hat.wav");
        p.setGate(c.gate);
        // Lit in all cases, so a release that wrongly acts is visible on the pad as well as in the
        // calls.
        p.setIsPlaying(true);
        backend.calls.clear();
        screen->padReleased(p);
        EXPECT_EQ(backend.calls, c.released ? QStringList{"release 3"} : QStringList{});
        EXPECT_EQ(p.isPlaying(), !c.released);
    }
}

TEST_F(DeviceScreenTest, ATriggerLightsThePadFor120Milliseconds) {
    const auto screen = makeScreen();
    PadSlot& p = loaded(5);
    screen->trigger(p, std::nullopt, 1);
    EXPECT_TRUE(p.isPlaying());
    EXPECT_TRUE(p.isTriggerFlash());
    // The two advances look at 0.119 s and 0.121 s, just before and just after the flash ends.
    main.advance(0.119);
    EXPECT_TRUE(p.isTriggerFlash());
    main.advance(0.002);
    EXPECT_FALSE(p.isTriggerFlash());
    EXPECT_TRUE(p.isPlaying()); // a one-shot stays lit until playback stops

    // An empty pad neither lights nor reaches the engine, so the trigger count stays at the one
    // from pad 5.
    PadSlot& empty = pad(6);
    screen->trigger(empty, std::nullopt, 1);
    EXPECT_FALSE(empty.isPlaying());
    EXPECT_EQ(backend.callsOf("trigger").size(), 1);
}

TEST_F(DeviceScreenTest, TapTempo) {
    // The tempo comes from the mean interval: taps at 0, 0.5 and 1.1 s average 0.55 s, which is
    // 109.09 and becomes 109, where the last interval alone would give 100. Results are kept
    // within 40 to 200. A gap of 3 s starts a new series with one tap, while 2.99 s still counts
    // and gives 20, raised to 40.
    const struct {
        std::vector<double> taps; // seconds from the first
        std::size_t kept;
        double bpm; // 0: unchanged
    } cases[] = {
        {{0, 0.5}, 2, 120},      {{0, 0.2}, 2, 200},                                     // 300 limited
        {{0, 2}, 2, 40},                                                                 // 30 limited
        {{0, 0.5, 1.1}, 3, 109}, {{0, 3.0}, 1, 0},   {{0, 2.99}, 2, 40}, {{0, 0}, 2, 0}, // no interval
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "taps " << c.taps.size() << " last " << c.taps.back());
        // 97 is not the result of any row, so an unchanged tempo can be told from a computed one.
        model->setBpm(97);
        // Removed after setting the tempo, so that a stored value can only come from the taps.
        defaults->remove("bpm");
        const auto screen = makeScreen();
        const double start = clock;
        for (const double at : c.taps) {
            clock = start + at;
            screen->tapTempo();
        }
        EXPECT_EQ(screen->tapTimes().size(), c.kept);
        EXPECT_EQ(model->bpm(), c.bpm ? c.bpm : 97);
        EXPECT_EQ(defaults->number("bpm"), c.bpm ? std::optional<double>(c.bpm) : std::nullopt);
    }
    // The first tap is kept but has no interval to give a tempo.
    EXPECT_EQ(tempoFromTaps({}, 5).taps, std::vector<double>{5});
    // The last tap lies 5 s in the future, so the interval is negative and must not become a
    // tempo.
    EXPECT_EQ(tempoFromTaps({10}, 5).bpm, std::nullopt); // the clock set back
}

TEST_F(DeviceScreenTest, TempoLearnCountsEveryPressAsATap) {
    const auto screen = makeScreen();
    screen->setTempoLearn(true);
    // The tap is counted before it matters whether the pad has a sample; the second press 0.5 s
    // later then makes 120.
    screen->padPressed(pad(0), 1); // empty: still a tap
    clock += 0.5;
    screen->padPressed(loaded(1), 1);
    EXPECT_EQ(model->bpm(), 120);
    EXPECT_EQ(screen->tapTimes().size(), 2u);
    // Starting playback also ends the learn mode, so later presses no longer change the tempo.
    screen->playButtonTapped();
    EXPECT_FALSE(screen->tempoLearn());
}

// Until the unit has announced a step of this run, the face's tempo is all there is to go by.
TEST_F(DeviceScreenTest, LiveHitsQuantiseAtTheFacesTempoBeforeAStepIsAnnounced) {
    // At 120 a step lasts 0.125 s. A hit belongs to the next step only when it is close to it:
    // 0.08 s is 0.64 steps and stays on 0, 0.09 s is 0.72 steps and goes to 1, which fits adding
    // 0.3 and rounding down. Two seconds are 16 steps, back to 0 in one bar but step 16 in two. A
    // negative time gives 0 and does not wrap to the pattern's end.
    const struct {
        double bpm;
        std::int64_t bars;
        double elapsed;
        std::int64_t step;
    } cases[] = {
        {120, 1, 0.08, 0}, {120, 1, 0.09, 1}, {120, 1, 2.0, 0}, // 16.3 wraps
        {120, 2, 2.0, 16}, {60, 1, 0.2, 1},   {120, 1, -0.5, 0}, {200, 8, 0.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpm << " bpm, " << c.elapsed << " s");
        // The calculation is checked by itself first, then the same numbers go through a real
        // recording, so a failure tells which of the two is wrong.
        EXPECT_EQ(quantisedStep(c.elapsed, sixteenthSeconds(c.bpm), c.bars), c.step);

        model->patternStore().setPattern("0_0", {});
        model->patternStore().setPatternBars("0_0", c.bars);
        model->setBpm(c.bpm);
        const auto screen = makeScreen();
        screen->playButtonTapped();
        screen->recButtonTapped();
        // No step is announced between play and the press, so the time counts from the start of
        // playback. The clock runs on from case to case; only the distance matters.
        clock += c.elapsed;
        screen->padPressed(loaded(9), 1);
        ASSERT_EQ(model->events(0).size(), 1u);
        EXPECT_EQ(model->events(0)[0].step, c.step);
        EXPECT_EQ(model->events(0)[0].key, 9);
        screen->stopPattern();
    }
}

// Once the unit announces steps, a hit is measured in steps of the length it plays them at (the host's
// tempo), not at the tempo the face shows; a new run goes by the face's tempo again until its first
// step comes.
TEST_F(DeviceScreenTest, LiveHitsQuantiseWithTheStepThatPlays) {
    // Face and host tempo differ in most rows, so that measuring with the wrong one lands on
    // another step. At 130 a step lasts 0.1154 s, so 0.23 s is 1.99 steps and goes to 2.
    const struct {
        double faceBpm, playedBpm;
        double elapsed; // after step 0 is heard
        std::int64_t step;
    } cases[] = {
        {120, 120, 0.08, 0},       {120, 120, 0.09, 1},       // the tempos agree
        {108, 130, 60.0 / 130, 4}, {130, 108, 60.0 / 108, 4}, // a beat of the host's: at ♩108, 3; at ♩130, 5
        {108, 130, 0.23, 2},                                  // 1.99 steps; at ♩108, 1.66: step 1
        {200, 40, 1.3, 3},                                    // 3.47 steps; at ♩200, 17.3: step 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "face " << c.faceBpm << ", played " << c.playedBpm << ", " << c.elapsed << " s");
        model->patternStore().setPattern("0_0", {});
        model->setBpm(c.faceBpm);
        const auto screen = makeScreen();
        screen->playButtonTapped();
        screen->recButtonTapped();
        clock += 0.01;
        // The announcement comes 30 ms early. Elapsed time has to count from the moment the step
        // is heard, not from when the call was made.
        const double heard = clock + 0.03; // announced ahead of being heard
        screen->followSixteenth(0, heard, sixteenthSeconds(c.playedBpm));
        clock = heard + c.elapsed;
        screen->padPressed(loaded(9), 1);
        // A press at full velocity is stored without one, just as a tap in the grid is.
        EXPECT_EQ(model->patternStore().events(0, 0), (std::vector<PatternEvent>{{c.step, 9, {}, {}}}));
        EXPECT_EQ(model->bpm(), c.faceBpm) << "the face's tempo keeps its other roles";

        // A new run: a hit before its first step goes by the face's tempo.
        screen->stopPattern();
        // Emptied so that only the new run's hit is compared.
        model->patternStore().setPattern("0_0", {});
        screen->playButtonTapped();
        screen->recButtonTapped();
        // The step length of the stopped run must be forgotten. In the last row 1.3 s is 17.3
        // steps at the face's 200, so step 1; the old length would still give 3.
        clock += c.elapsed;
        screen->padPressed(loaded(9), 1);
        EXPECT_EQ(model->patternStore().events(0, 0),
                  (std::vector<PatternEvent>{
                      {quantisedStep(c.elapsed, sixteenthSeconds(c.faceBpm), 1), 9, {}, {}}}));
        screen->stopPattern();
    }
}

TEST_F(DeviceScreenTest, GridAuditions) {
    const auto screen = makeScreen();
    loaded(2);
    // The arguments are step, pad and whether the cell is now on; only a cell switched on may
    // sound.
    screen->auditionOnToggle(5, 2, false); // a step switched off plays nothing
    screen->auditionOnToggle(5, 3, true);  // an empty pad neither
    EXPECT_EQ(backend.callsOf("trigger"), QStringList{});
    screen->auditionOnToggle(5, 2, true);
    EXPECT_EQ(backend.callsOf("trigger"), QStringList{"trigger 2 1"});
    EXPECT_EQ(screen->lastPad(), nullptr) << "a toggle selects nothing";

    // Auditioning a row selects its pad as well as playing it, unlike a toggle, but only when the
    // pad has a sample.
    screen->auditionRow(3);
    EXPECT_EQ(screen->lastPad(), nullptr) << "an empty row is neither played nor selected";
    screen->auditionRow(2);
    EXPECT_EQ(backend.callsOf("trigger").size(), 2);
    EXPECT_EQ(screen->lastPad(), &pad(2));
}

TEST_F(DeviceScreenTest, EachPartAnnouncesOnlyItsOwnRealChangesOnceTheyHaveLanded) {
    const auto screen = makeScreen();
    // Started before anyone listens, so its own changes are not counted. Steps are followed only
    // while the pattern plays, and two of the cases need that.
    screen->startPattern();
    // The order has to match the array below, because an index into that array is turned back into
    // a Part.
    enum Part { transport, playback, panel, sheets, lastPad, settings };
    const std::array<ScreenPart*, 6> parts{&screen->transportState(), &screen->playback(), &screen->panel(),
                                           &screen->sheets(),         &screen->lastPadState(),
                                           &screen->settings()};
    // One screen serves all the cases, so their order matters: "the same step again" and its like
    // are only repeats because the case before made the change.
    const struct {
        const char* name;
        std::function<void()> act;
        std::vector<Part> announcing;
    } cases[] = {
        {"a step", [&] { screen->followSixteenth(5, clock, stepAt120); }, {playback}},
        {"the same step again", [&] { screen->followSixteenth(5, clock, stepAt120); }, {}},
        {"the metronome", [&] { screen->toggleMetronome(); }, {transport}},
        {"a sheet", [&] { screen->openExport(); }, {sheets}},
        {"the open sheet again", [&] { screen->openExport(); }, {}},
        {"an FX knob", [&] { screen->setFxFilter(0.7); }, {settings}},
        {"the knob to where it is", [&] { screen->setFxFilter(0.7); }, {}},
        {"the panel's expansion", [&] { screen->togglePatternExpanded(); }, {panel}},
        {"a pad without a sample", [&] { screen->select(pad(3)); }, {lastPad}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counters live for one case and the listeners refer to them, so the connections are
        // cut before the case ends; a listener left over would write to a counter that is gone.
        std::array<int, 6> heard{};
        std::vector<QMetaObject::Connection> connections;
        for (std::size_t i = 0; i < parts.size(); ++i)
            connections.push_back(QObject::connect(parts[i], &ScreenPart::changed, [&heard, i] { ++heard[i]; }));
        c.act();
        for (const auto& connection : connections)
            QObject::disconnect(connection);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const bool expected = std::find(c.announcing.begin(), c.announcing.end(), Part(i)) != c.announcing.end();
            // Only whether a part spoke is checked, not how often; a part that speaks without
            // being listed fails as well.
            EXPECT_EQ(heard[i] > 0, expected) << "part " << i;
        }
    }

    // A listener reads the new value, not the old one.
    std::int64_t seen = -1;
    QObject::connect(&screen->playback(), &ScreenPart::changed, [&] { seen = screen->currentStep(); });
    // Step 6 differs from the 5 left by the table, so it is a real change and is announced.
    screen->followSixteenth(6, clock, stepAt120);
    EXPECT_EQ(seen, 6);
}
