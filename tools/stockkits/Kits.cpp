/*
 * Describes eight sixteen-sound drum kits as plain data; no audio is computed here. Small helpers
 * turn a few musical parameters into tones, metal layers and noise bursts, which are chained onto
 * a Voice and then shaped by calls such as driven, widened or band. Each kit function pairs its
 * sixteen voices with a file format and kit-wide settings, and stockKits gathers the results. The
 * functions share no mutable state, so they can run in any order, but the order of the sounds
 * inside a kit carries meaning: patterns rely on the same place holding a comparable sound in
 * every kit.
 */
#include "Kits.h"

namespace q27::stockkits {
namespace {

using Mode = Svf::Mode;
using Wave = Tone::Wave;
using Container = FileFormat::Container;
using Encoding = FileFormat::Encoding;

// --- Building blocks shared by the kits. Frequencies in Hz, times in seconds.

Tone partial(double hz, double t60, double level = 1.0, double attack = 0.0005) {
    // Equal start and end frequencies mean there is nothing to glide, so the sweep can stay at its
    // default. Designated initializers must follow the order in which Tone declares its members.
    return Tone{.startHz = hz, .endHz = hz, .t60 = t60, .level = level, .attack = attack};
}

// A very short high-passed noise that marks the strike. The attack of 0.2 ms is shorter than a
// partial's 0.5 ms, so the click speaks first.
Noise click(double hz, double t60, double level) {
    return Noise{
        .mode = Mode::Highpass, .fromHz = hz, .toHz = hz, .t60 = t60, .level = level, .attack = 0.0002};
}

// A sine that drops from startHz to endHz, with a beater click on top: the sound a kit is levelled by.
Voice kick(double startHz, double endHz, double sweep, double t60, double clickLevel, double drive) {
    // The tone carries the body and the noise only the first instant: its band stays at 3500 Hz
    // and dies within 12 ms whatever the kick's pitch. kick(160, 48, 0.035, 0.5, 0.5, 1.2) falls
    // from 160 to 48 Hz over a half-second decay, with the click at half level. Changing drive
    // shifts the balance of the whole kit, not only this sound.
    return Voice{}
        .with(Tone{.startHz = startHz, .endHz = endHz, .sweep = sweep, .t60 = t60})
        .with(Noise{.mode = Mode::Bandpass,
                    .fromHz = 3500,
                    .toHz = 3500,
                    .q = 0.8,
                    .t60 = 0.012,
                    .level = clickLevel,
                    .attack = 0.0002})
        .driven(drive);
}

// Two drum-head modes and the wires' noise.
Voice snare(double toneHz, double toneT60, double wiresHz, double wiresT60, double wiresLevel) {
    // toneHz is the pitch the head settles on, not the one it starts from. With 185 Hz and 0.14 s,
    // the first tone drops from 296 to 185 Hz, while the second stays at about 294 Hz, at level
    // 0.45 and with a decay of 0.098 s. The low q spreads the wires over a wide band around
    // wiresHz, so they read as noise and not as a pitch.
    return Voice{}
        .with(Tone{.startHz = 1.6 * toneHz, .endHz = toneHz, .sweep = 0.008, .t60 = toneT60})
        .with(partial(1.59 * toneHz, 0.7 * toneT60, 0.45))
        .with(Noise{.mode = Mode::Bandpass,
                    .fromHz = wiresHz,
                    .toHz = wiresHz,
                    .q = 0.45,
                    .t60 = wiresT60,
                    .level = wiresLevel,
                    .attack = 0.0008});
}

// A clap is one noise band struck several times in quick succession. The defaults ask for four
// bursts 11 ms apart, so the last starts about 33 ms after the first. Each burst has its own short
// decay of 0.03 s, while tail sets how long the sound lingers; fewer bursts and a smaller gap give
// a finger snap.
Voice clap(double centreHz, double tail, int bursts = 4, double gap = 0.011) {
    return Voice{}
        .with(Noise{.mode = Mode::Bandpass,
                    .fromHz = centreHz,
                    .toHz = centreHz,
                    .q = 1.3,
                    .t60 = tail,
                    .attack = 0.0003,
                    .bursts = bursts,
                    .burstGap = gap,
                    .burstT60 = 0.03})
        .widened(0.7);
}

// brightHz places every filter, so one value moves the whole hat up or down: at 7500 Hz the metal
// is high-passed there and its band sits at 9750 Hz. The noise decays in 0.8 of t60, leaving the
// metal to finish the sound. A closed and an open hat that share baseHz sound like the same pair
// of cymbals.
Voice hat(double baseHz, double t60, double brightHz, double noiseLevel) {
    return Voice{}
        .with(Metal{.baseHz = baseHz, .t60 = t60, .bandHz = 1.3 * brightHz, .highpassHz = brightHz})
        .with(Noise{.mode = Mode::Highpass,
                    .fromHz = brightHz,
                    .toHz = brightHz,
                    .t60 = 0.8 * t60,
                    .level = noiseLevel})
        .widened(0.5);
}

// Two metal layers with unrelated base frequencies keep the long decay from settling into a single
// pitch. For baseHz 470, t60 1.5 and brightHz 6000, the second layer sits at about 644 Hz, decays
// in 1.05 s and has its band at 12000 Hz against 8400 Hz for the first. Since that band is at
// twice brightHz, brightHz has to stay below a quarter of the sample rate to keep it under the
// Nyquist limit.
Voice cymbal(double baseHz, double t60, double brightHz, double noiseLevel) {
    return Voice{}
        .with(Metal{
            .baseHz = baseHz, .t60 = t60, .attack = 0.001, .bandHz = 1.4 * brightHz, .highpassHz = brightHz})
        .with(Metal{.baseHz = 1.37 * baseHz,
                    .t60 = 0.7 * t60,
                    .level = 0.6,
                    .attack = 0.001,
                    .bandHz = 2.0 * brightHz,
                    .highpassHz = brightHz})
        .with(Noise{.mode = Mode::Highpass,
                    .fromHz = brightHz,
                    .toHz = brightHz,
                    .t60 = t60,
                    .level = noiseLevel,
                    .attack = 0.001})
        .widened(0.9);
}

// The wash of a ride, a stick ping and the bell's inharmonic partials (bell sets their level).
Voice ride(double bellHz, double t60, double bell) {
    // bell scales only the four partials; wash, ping and hiss keep fixed levels, so it sets the
    // balance between a washy ride and a ringing one. At 0.6 the partials get 0.30, 0.21, 0.15 and
    // 0.09. Higher partials also decay sooner: with t60 1.5 they last 1.2, 0.9, 0.675 and 0.45 s.
    // The wash takes its base from bellHz as well, at 0.62 of it, but its filters do not move.
    return Voice{}
        .with(Metal{.baseHz = 0.62 * bellHz, .t60 = t60, .level = 0.6, .bandHz = 9000, .highpassHz = 4500})
        .with(partial(bellHz, 0.8 * t60, 0.5 * bell))
        .with(partial(1.52 * bellHz, 0.6 * t60, 0.35 * bell))
        .with(partial(2.17 * bellHz, 0.45 * t60, 0.25 * bell))
        .with(partial(2.89 * bellHz, 0.3 * t60, 0.15 * bell))
        .with(
            Noise{.mode = Mode::Bandpass, .fromHz = 6500, .toHz = 6500, .q = 1.2, .t60 = 0.03, .level = 0.5})
        .with(Noise{.mode = Mode::Highpass, .fromHz = 8000, .toHz = 8000, .t60 = 0.7 * t60, .level = 0.15})
        .widened(0.8);
}

// A pitched head that settles from drop × hz down to hz, an overtone and a stick click.
Voice tom(double hz, double t60, double drop, double sweep = 0.06) {
    // drop is a ratio, and 1 would hold the pitch still. tom(95, 0.55, 1.4) falls from 133 to 95
    // Hz while the overtone falls from 199.5 to 142.5 Hz; both use the same sweep, so they stay a
    // fifth apart throughout. The overtone is gone in 0.22 s, which leaves a purer tail.
    return Voice{}
        .with(Tone{.startHz = drop * hz, .endHz = hz, .sweep = sweep, .t60 = t60})
        .with(Tone{
            .startHz = drop * 1.5 * hz, .endHz = 1.5 * hz, .sweep = sweep, .t60 = 0.4 * t60, .level = 0.25})
        .with(
            Noise{.mode = Mode::Bandpass, .fromHz = 1500, .toHz = 1500, .q = 0.7, .t60 = 0.02, .level = 0.3});
}

// All decays are 50 ms or less, so the rim is heard as a knock with a colour. rim(1700) adds a
// partial at 3910 Hz, a ratio of 2.3 that falls outside the harmonic series.
Voice rim(double hz) {
    return Voice{}
        .with(Tone{.startHz = hz, .endHz = hz, .t60 = 0.05, .wave = Wave::Triangle})
        .with(partial(2.3 * hz, 0.03, 0.5))
        .with(click(4000, 0.008, 0.6));
}

// Two square waves a little short of a fifth apart, at 560 and about 830 Hz for the first kit,
// clash into the familiar clank. The band's lower limit of 450 Hz does not follow hz, so a cowbell
// tuned below it would lose its fundamental.
Voice cowbell(double hz, double t60) {
    return Voice{}
        .with(Tone{.startHz = hz, .endHz = hz, .t60 = t60, .level = 0.8, .wave = Wave::Square})
        .with(Tone{
            .startHz = 1.4815 * hz, .endHz = 1.4815 * hz, .t60 = t60, .level = 0.8, .wave = Wave::Square})
        .band(450, 4500);
}

// A single pure partial with a faint 4 ms click; the default decay of 60 ms is what keeps it dry.
Voice clave(double hz, double t60 = 0.06) {
    return Voice{}.with(partial(hz, t60)).with(click(5000, 0.004, 0.3));
}

// The pitch starts 15 percent high and settles almost at once: woodblock(900) goes from 1035 to
// 900 Hz, under a short partial at 2430 Hz.
Voice woodblock(double hz) {
    return Voice{}
        .with(Tone{.startHz = 1.15 * hz, .endHz = hz, .sweep = 0.004, .t60 = 0.12})
        .with(partial(2.7 * hz, 0.05, 0.3))
        .with(click(3000, 0.005, 0.3));
}

// The slow attack of 18 ms replaces the hard edge of a strike with the swell of moving grains. Two
// bursts 35 ms apart give the forth and back of the hand, so the attack has to stay shorter than
// that gap.
Voice shaker(double t60, double brightHz) {
    return Voice{}
        .with(Noise{.mode = Mode::Highpass,
                    .fromHz = brightHz,
                    .toHz = brightHz,
                    .t60 = t60,
                    .attack = 0.018,
                    .bursts = 2,
                    .burstGap = 0.035,
                    .burstT60 = 0.05})
        .widened(0.6);
}

// Partials with their own decays: bells, bars, struck metal objects.
Voice struck(std::initializer_list<Tone> partials) {
    // Starts from an empty Voice and assigns each result of with back, which keeps every partial
    // whether with changes the voice in place or returns a new one. An empty list yields a Voice
    // without any parts.
    Voice v;
    for (const Tone& t : partials)
        v = v.with(t);
    return v;
}

// Two sine tones, like a telephone's keypad or line signals, cut after `length`.
Voice signal(double lowHz, double highHz, double length) {
    // The two-second decay is far longer than the signal, so the tones stay nearly level until the
    // gate ends them: over 0.18 s they lose only about 5.4 dB. The 4 ms attack softens the start,
    // and both tones have the same level.
    return Voice{}.with(partial(lowHz, 2.0, 1.0, 0.004)).with(partial(highHz, 2.0, 1.0, 0.004)).gated(length);
}

// Takes the voice by value, so the flag is set on this function's own copy. The limits of 300 and
// 3400 Hz are those of the classic telephone voice band; a fundamental below 300 Hz, such as the
// 230 Hz phone snare's, is meant to be thinned.
Voice telephone(Voice v) {
    v.steepFilters = true;
    return v.band(300, 3400);
}

// --- The kits. They share one layout, so a pattern plays on any of them: bottom row kick, snare,
// closed and open hat; above them a second kick, a second snare, a clap and a colour of the kit;
// then three toms and a crash; the top row a ride and three sounds of the kit's own. Each sound's role
// sets its level in the kit. A kit is levelled by its kick's peak, so the drive on a kick (or on the
// whole kit) sets how loud the kit plays: it is chosen so the eight play a groove equally loud.

// Punchy and driving: a saturated kick with a hard click, a snappy snare, bright hats.
Kit dirivo() {
    // The kit's drive comes on top of the drives given to single voices, so the kick's 1.2 and the
    // kit's 1.3 have to be tuned together. Closed and open hat share their base of 440 Hz and
    // their pan, and the pedal hat shares the pan, which keeps the three in one spot of the stereo
    // image. The toms spread from -0.4 through the centre to 0.4.
    return {"Kit 1 - DIRIVO",
            {Container::Wav, Encoding::Pcm24, "wav", 48000, 2},
            {.drive = 1.3},
            {
                {"01_Kick", Role::Kick, kick(160, 48, 0.035, 0.5, 0.5, 1.2)},
                {"02_Snare", Role::Snare, snare(185, 0.14, 4500, 0.24, 1.0).driven(1.5)},
                {"03_Closed_Hat", Role::Hat, hat(440, 0.07, 7500, 0.5).panned(0.2)},
                {"04_Open_Hat", Role::Hat, hat(440, 0.5, 7000, 0.5).panned(0.2)},
                {"05_Kick_Boom", Role::Kick, kick(110, 42, 0.06, 1.2, 0.2, 1.2)},
                {"06_Rim", Role::Percussion, rim(1700).panned(-0.15)},
                {"07_Clap", Role::Snare, clap(1300, 0.28)},
                {"08_Pedal_Hat", Role::Hat, hat(400, 0.045, 5000, 0.2).panned(0.2)},
                {"09_Low_Tom", Role::Tom, tom(95, 0.55, 1.4).panned(-0.4)},
                {"10_Mid_Tom", Role::Tom, tom(135, 0.45, 1.4)},
                {"11_High_Tom", Role::Tom, tom(185, 0.38, 1.4).panned(0.4)},
                {"12_Crash", Role::Crash, cymbal(470, 1.5, 6000, 0.6).panned(-0.3)},
                {"13_Ride", Role::Ride, ride(820, 1.5, 0.6).panned(0.35)},
                {"14_Cowbell", Role::Percussion, cowbell(560, 0.35).panned(0.25)},
                {"15_Clave", Role::Percussion, clave(2500).panned(-0.3)},
                {"16_Zap", Role::Effect,
                 Voice{}.with(Tone{.startHz = 2400, .endHz = 90, .sweep = 0.05, .t60 = 0.35})},
            }};
}

// Soft, deep and airy: long falling sub, brushed snare, glides down on the toms, a room around it all.
Kit trustFall() {
    // No kit drive is set here, only the room; the kick's own 0.8 is the one drive in the kit. The
    // toms start at 1.9 times their pitch and take about four times the default sweep, so the low
    // one is heard falling from 171 to 90 Hz. The glass bell's partials are at 1, 2.76 and 5.4
    // times 1200 Hz, close to the modes of a free bar, and retuning it means scaling all three.
    return {"Kit 2 - TRUST FALL",
            {Container::Aiff, Encoding::Pcm16, "aif", 44100, 2},
            {.room = 0.28},
            {
                {"01_Kick", Role::Kick, kick(95, 38, 0.09, 0.9, 0.15, 0.8)},
                {"02_Snare", Role::Snare, snare(170, 0.18, 2800, 0.4, 1.2).band(0, 7000)},
                {"03_Closed_Hat", Role::Hat, hat(380, 0.09, 6000, 1.2).band(0, 11000).panned(0.25)},
                {"04_Open_Hat", Role::Hat, hat(380, 0.7, 6000, 1.0).band(0, 11000).panned(0.25)},
                {"05_Sub_Drop", Role::Effect,
                 Voice{}.with(Tone{.startHz = 120, .endHz = 28, .sweep = 0.45, .t60 = 1.4, .attack = 0.004})},
                {"06_Brush", Role::Snare,
                 Voice{}
                     .with(Noise{.mode = Mode::Bandpass,
                                 .fromHz = 1800,
                                 .toHz = 4500,
                                 .sweep = 0.08,
                                 .q = 0.5,
                                 .t60 = 0.35,
                                 .attack = 0.045})
                     .widened(0.8)},
                {"07_Snap", Role::Snare, clap(2100, 0.12, 2, 0.006).with(partial(1800, 0.03, 0.4))},
                {"08_Shaker", Role::Percussion, shaker(0.18, 5000).panned(-0.3)},
                {"09_Low_Tom", Role::Tom, tom(90, 0.8, 1.9, 0.25).panned(-0.4)},
                {"10_Mid_Tom", Role::Tom, tom(125, 0.7, 1.9, 0.22)},
                {"11_High_Tom", Role::Tom, tom(170, 0.6, 1.9, 0.2).panned(0.4)},
                {"12_Crash", Role::Crash, cymbal(380, 1.5, 3500, 0.8).band(0, 8000).panned(-0.3)},
                {"13_Ride", Role::Ride, ride(700, 1.5, 0.4).band(0, 9000).panned(0.35)},
                {"14_Woodblock", Role::Percussion, woodblock(900).panned(0.3)},
                {"15_Glass_Bell", Role::Percussion,
                 struck({partial(1200, 1.2, 1.0, 0.002), partial(3312, 0.8, 0.4, 0.002),
                         partial(6480, 0.4, 0.15, 0.002)})
                     .panned(-0.25)},
                {"16_Air_Fall", Role::Effect,
                 Voice{}
                     .with(Noise{.mode = Mode::Bandpass,
                                 .fromHz = 7000,
                                 .toHz = 250,
                                 .sweep = 0.5,
                                 .q = 4.0,
                                 .t60 = 1.3,
                                 .attack = 0.08})
                     .widened(1.0)},
            }};
}

// Snappy and mid-forward, an eighties gated snare, and percussion from the telephone line:
// keypad tones and the ringer.
Kit callNow() {
    // The format is mono, so no sound is panned. The dial sounds use the standard keypad pairs of
    // a row and a column tone: 697 and 1209 Hz for 1, 770 and 1336 Hz for 5, 852 and 1477 Hz for
    // 9. These must stay exact to be recognised, and all lie inside the telephone band. The ring's
    // highest partial, 2970 Hz, was also placed below the 3400 Hz limit.
    return {
        "Kit 3 - CALL NOW",
        {Container::Caf, Encoding::Pcm16, "caf", 48000, 1},
        {.drive = 1.0},
        {
            {"01_Kick", Role::Kick, kick(140, 55, 0.03, 0.4, 0.5, 3.0).with(partial(1200, 0.02, 0.3))},
            {"02_Snare", Role::Snare, snare(200, 0.12, 4000, 0.5, 1.3).gated(0.22)},
            {"03_Closed_Hat", Role::Hat, hat(480, 0.05, 8000, 0.4)},
            {"04_Open_Hat", Role::Hat, hat(480, 0.35, 8000, 0.4)},
            {"05_Kick_Knock", Role::Kick, kick(170, 60, 0.02, 0.3, 1.0, 2.5).with(partial(1500, 0.015, 0.4))},
            {"06_Phone_Snare", Role::Snare, telephone(snare(230, 0.1, 2500, 0.25, 1.0).driven(2.0))},
            {"07_Clap", Role::Snare, clap(1500, 0.3, 4, 0.009)},
            {"08_Ring", Role::Percussion,
             telephone(
                 struck({partial(900, 0.9, 1.0, 0.002), partial(1890, 0.6, 0.5), partial(2970, 0.4, 0.3)}))
                 .tremolo(20, 0.9)},
            {"09_Low_Tom", Role::Tom, tom(110, 0.45, 1.5)},
            {"10_Mid_Tom", Role::Tom, tom(150, 0.4, 1.5)},
            {"11_High_Tom", Role::Tom, tom(200, 0.35, 1.5)},
            {"12_Crash", Role::Crash, cymbal(520, 1.3, 6500, 0.5)},
            {"13_Ride", Role::Ride, ride(880, 1.3, 0.5)},
            {"14_Dial_1", Role::Percussion, telephone(signal(697, 1209, 0.18))},
            {"15_Dial_5", Role::Percussion, telephone(signal(770, 1336, 0.18))},
            {"16_Dial_9", Role::Percussion, telephone(signal(852, 1477, 0.18))},
        }};
}

// Lo-fi and crunchy: driven hard, eight bits at a quarter of the rate, and the objects in a
// lunchbox as percussion.
Kit lunchbox() {
    // Holding over four samples at 44100 Hz leaves an effective rate of 11025 Hz, whose upper
    // limit is about 5.5 kHz. The hats are high-passed at 6000 Hz, above that limit, so what is
    // heard of them is largely folded back as grit. Raising their brightness therefore does not
    // simply make them brighter. In the bottle, the noise is centred on the 420 Hz the tone
    // settles on; move both together.
    return {
        "Kit 4 - LUNCHBOX",
        {Container::Wav, Encoding::Pcm16, "wav", 44100, 1},
        {.drive = 2.5, .bits = 8, .hold = 4},
        {
            {"01_Kick", Role::Kick, kick(130, 50, 0.04, 0.45, 0.4, 0.6)},
            {"02_Snare", Role::Snare, snare(190, 0.12, 3500, 0.22, 1.2)},
            {"03_Closed_Hat", Role::Hat, hat(420, 0.05, 6000, 0.6)},
            {"04_Open_Hat", Role::Hat, hat(420, 0.35, 6000, 0.6)},
            {"05_Kick_Dusty", Role::Kick, kick(100, 45, 0.05, 0.7, 0.1, 1.5).band(0, 2500)},
            {"06_Rim", Role::Percussion, rim(1500)},
            {"07_Clap", Role::Snare, clap(1100, 0.22)},
            {"08_Tin_Can", Role::Percussion,
             struck({partial(620, 0.25), partial(1480, 0.18, 0.7), partial(2390, 0.12, 0.5),
                     partial(3710, 0.08, 0.3)})
                 .with(click(3000, 0.005, 0.5))
                 .driven(1.5)},
            {"09_Low_Tom", Role::Tom, tom(100, 0.4, 1.5)},
            {"10_Mid_Tom", Role::Tom, tom(140, 0.35, 1.5)},
            {"11_High_Tom", Role::Tom, tom(190, 0.3, 1.5)},
            {"12_Crash", Role::Crash, cymbal(450, 1.3, 5000, 0.7)},
            {"13_Ride", Role::Ride, ride(700, 1.2, 0.5)},
            {"14_Lid", Role::Percussion,
             struck({partial(310, 0.6), partial(770, 0.5, 0.8), partial(1290, 0.4, 0.6),
                     partial(2050, 0.3, 0.4), partial(3120, 0.2, 0.3)})
                 .with(Metal{.baseHz = 520, .t60 = 0.15, .level = 0.4, .bandHz = 5000, .highpassHz = 2500})},
            {"15_Bottle", Role::Percussion,
             Voice{}
                 .with(Tone{.startHz = 520, .endHz = 420, .sweep = 0.01, .t60 = 0.25, .attack = 0.002})
                 .with(Noise{.mode = Mode::Bandpass,
                             .fromHz = 420,
                             .toHz = 420,
                             .q = 5.0,
                             .t60 = 0.2,
                             .level = 0.5,
                             .attack = 0.003})},
            {"16_Crunch", Role::Effect,
             Voice{}
                 .with(Noise{.mode = Mode::Highpass,
                             .fromHz = 2000,
                             .toHz = 2000,
                             .t60 = 0.08,
                             .bursts = 6,
                             .burstGap = 0.018,
                             .burstT60 = 0.02})
                 .driven(4.0)},
        }};
}

// Everything played back from a worn tape: the pitch wobbles, the top is soft, hiss underneath.
Kit wowAndFlutter() {
    // The tape settings act on the kit as a whole, so the voices themselves are ordinary. Hiss at
    // -54 dB is a gain of about 0.002. The tape stop keeps its two squares a fifth apart all the
    // way down, from 220 and 330 Hz to 20 and 30 Hz, because both ends have the ratio 1.5 and the
    // sweeps are equal; changing one tone alone would make the chord drift.
    return {"Kit 5 - WOW & FLUTTER",
            {Container::Aiff, Encoding::Pcm24, "aiff", 48000, 2},
            {.drive = 0.8,
             .wowDepth = 0.012,
             .wowHz = 1.7,
             .flutterDepth = 0.003,
             .flutterHz = 11,
             .tapeLowpassHz = 9000,
             .hissDb = -54},
            {
                {"01_Kick", Role::Kick, kick(120, 50, 0.05, 0.6, 0.25, 0.6)},
                {"02_Snare", Role::Snare, snare(180, 0.16, 3500, 0.3, 1.0)},
                {"03_Closed_Hat", Role::Hat, hat(400, 0.07, 6500, 0.6).panned(0.2)},
                {"04_Open_Hat", Role::Hat, hat(400, 0.55, 6500, 0.6).panned(0.2)},
                {"05_Kick_Soft", Role::Kick, kick(90, 45, 0.07, 0.8, 0.05, 0.5)},
                {"06_Rim", Role::Percussion, rim(1600).panned(-0.15)},
                {"07_Clap", Role::Snare, clap(1200, 0.3)},
                {"08_Tambourine", Role::Percussion,
                 Voice{}
                     .with(Metal{.baseHz = 900, .t60 = 0.3, .bandHz = 9000, .highpassHz = 6000})
                     .with(Noise{.mode = Mode::Highpass,
                                 .fromHz = 7000,
                                 .toHz = 7000,
                                 .t60 = 0.25,
                                 .level = 0.6,
                                 .bursts = 2,
                                 .burstGap = 0.02,
                                 .burstT60 = 0.04})
                     .widened(0.6)
                     .panned(0.35)},
                {"09_Low_Tom", Role::Tom, tom(90, 0.6, 1.3).panned(-0.4)},
                {"10_Mid_Tom", Role::Tom, tom(125, 0.5, 1.3)},
                {"11_High_Tom", Role::Tom, tom(170, 0.45, 1.3).panned(0.4)},
                {"12_Crash", Role::Crash, cymbal(450, 1.5, 5500, 0.6).panned(-0.3)},
                {"13_Ride", Role::Ride, ride(760, 1.4, 0.5).panned(0.35)},
                {"14_Conga", Role::Percussion,
                 tom(330, 0.25, 1.25, 0.015).with(click(2500, 0.01, 0.4)).panned(-0.25)},
                {"15_Bongo", Role::Percussion,
                 tom(470, 0.18, 1.2, 0.01).with(click(3000, 0.008, 0.4)).panned(0.25)},
                {"16_Tape_Stop", Role::Effect,
                 Voice{}
                     .with(Tone{.startHz = 220,
                                .endHz = 20,
                                .sweep = 0.5,
                                .t60 = 1.2,
                                .attack = 0.003,
                                .wave = Wave::Square})
                     .with(Tone{.startHz = 330,
                                .endHz = 30,
                                .sweep = 0.5,
                                .t60 = 1.2,
                                .level = 0.6,
                                .attack = 0.003,
                                .wave = Wave::Square})
                     .band(0, 2000)},
            }};
}

// Tight and clicky: sharp transients, short decays, nothing rings on; a touch of drive keeps the
// transients from leaving the kit quieter than the others.
Kit scalpel() {
    // At 96000 Hz even the shortest parts span enough samples to keep their shape: a click's
    // attack of 0.2 ms is about 19 samples, against 9 at 44100 Hz, and a decay of 4 ms is 384. In
    // the snip, the tone's offset of 0.035 equals the burst gap, so it lands with the second snip;
    // change the two values together.
    return {
        "Kit 6 - SCALPEL",
        {Container::Caf, Encoding::Pcm24, "caf", 96000, 1},
        {.drive = 1.6},
        {
            {"01_Kick", Role::Kick, kick(200, 55, 0.012, 0.3, 0.6, 3.0).with(partial(3000, 0.004, 0.3))},
            {"02_Snare", Role::Snare,
             snare(210, 0.07, 5000, 0.1, 1.2).with(click(6000, 0.004, 0.6)).band(150, 0)},
            {"03_Closed_Hat", Role::Hat, hat(500, 0.025, 9000, 0.4)},
            {"04_Open_Hat", Role::Hat, hat(500, 0.2, 9000, 0.4)},
            {"05_Kick_Short", Role::Kick, kick(260, 65, 0.006, 0.12, 1.2, 1.0)},
            {"06_Rim", Role::Percussion, rim(2100)},
            {"07_Clap", Role::Snare, clap(1800, 0.09, 3, 0.006)},
            {"08_Click", Role::Percussion, Voice{}.with(click(3000, 0.004, 1.0)).with(partial(4000, 0.006))},
            {"09_Low_Tom", Role::Tom, tom(120, 0.18, 1.3, 0.015)},
            {"10_Mid_Tom", Role::Tom, tom(165, 0.15, 1.3, 0.015)},
            {"11_High_Tom", Role::Tom, tom(220, 0.13, 1.3, 0.015)},
            {"12_Crash", Role::Crash, cymbal(560, 0.7, 7500, 0.4)},
            {"13_Ride", Role::Ride, ride(900, 0.9, 0.5)},
            {"14_Clave", Role::Percussion, clave(2600, 0.04)},
            {"15_Cut", Role::Effect,
             Voice{}
                 .with(click(1500, 0.05, 1.0))
                 .with(Tone{.startHz = 8000, .endHz = 800, .sweep = 0.005, .t60 = 0.03, .level = 0.5})},
            {"16_Snip", Role::Effect,
             Voice{}
                 .with(Noise{.mode = Mode::Bandpass,
                             .fromHz = 5000,
                             .toHz = 5000,
                             .q = 2.0,
                             .t60 = 0.004,
                             .attack = 0.0002,
                             .bursts = 2,
                             .burstGap = 0.035,
                             .burstT60 = 0.004})
                 .with(Tone{.startHz = 4200, .endHz = 4200, .t60 = 0.02, .level = 0.3, .offset = 0.035})},
        }};
}

// A live rock kit in a small room, with three rides: the wash, the bell and the edge.
Kit rideOrDie() {
    // The three rides share one pan position and differ mainly in the bell argument: 0.6 puts the
    // lowest bell partial at 0.30, 1.6 raises it to 0.80, and 0.3 lowers it to 0.15 so that the
    // added noise above 5000 Hz dominates the edge. The room is less than half of the second kit's
    // 0.28, enough to place the drums without blurring them.
    return {"Kit 7 - RIDE OR DIE",
            {Container::Wav, Encoding::Pcm16, "wav", 44100, 2},
            {.drive = 0.8, .room = 0.12},
            {
                {"01_Kick", Role::Kick, kick(105, 52, 0.03, 0.42, 0.6, 2.5)},
                {"02_Snare", Role::Snare, snare(195, 0.2, 3800, 0.35, 1.1).driven(1.2)},
                {"03_Closed_Hat", Role::Hat, hat(360, 0.08, 6500, 0.8).panned(0.3)},
                {"04_Open_Hat", Role::Hat, hat(360, 0.7, 6000, 0.8).panned(0.3)},
                {"05_Kick_Hard", Role::Kick, kick(125, 55, 0.02, 0.4, 1.2, 3.0)},
                {"06_Rimshot", Role::Snare, snare(220, 0.18, 4000, 0.3, 1.0).with(click(2500, 0.01, 1.5))},
                {"07_Clap", Role::Snare, clap(1250, 0.3)},
                {"08_Pedal_Hat", Role::Hat, hat(360, 0.05, 5000, 0.3).panned(0.3)},
                {"09_Floor_Tom", Role::Tom, tom(82, 0.9, 1.25, 0.05).panned(-0.45)},
                {"10_Rack_Tom", Role::Tom, tom(120, 0.7, 1.25, 0.05)},
                {"11_High_Tom", Role::Tom, tom(160, 0.6, 1.25, 0.05).panned(0.4)},
                {"12_Crash", Role::Crash, cymbal(420, 1.6, 5000, 0.7).panned(-0.35)},
                {"13_Ride", Role::Ride, ride(650, 1.6, 0.6).panned(0.45)},
                {"14_Ride_Bell", Role::Ride, ride(650, 1.5, 1.6).panned(0.45)},
                {"15_Ride_Edge", Role::Ride,
                 ride(600, 1.6, 0.3)
                     .with(Noise{.mode = Mode::Highpass,
                                 .fromHz = 5000,
                                 .toHz = 5000,
                                 .t60 = 1.2,
                                 .level = 0.35,
                                 .attack = 0.001})
                     .panned(0.45)},
                {"16_Cowbell", Role::Percussion, cowbell(540, 0.4).panned(-0.2)},
            }};
}

// Metallic and cold: inharmonic partials, bright phase-modulated strikes, a touch of drive on the
// spikes so the kit plays as loud as the others.
Kit cobalt() {
    // A strike whose modulator runs at 1.41 times the tone's frequency. As that is no whole-number
    // ratio, the sidebands miss the harmonic series and the ear hears metal. At 900 Hz the
    // modulator is at 1269 Hz, which puts the first upper sideband at 2169 Hz. It returns a Tone
    // and not a Voice, so it fits both with and struck.
    const auto metallic = [](double hz, double t60) {
        return Tone{.startHz = hz, .endHz = hz, .t60 = t60, .level = 0.6, .fmRatio = 1.41, .fmIndex = 2.0};
    };
    // Most added strikes follow drum or bar modes. The snare's 525 and 706 Hz are about 1.59 and
    // 2.14 times its 330 Hz, and each tom's strike is at 1.59 times its pitch, such as 175 over
    // 110 Hz; retuning a drum means retuning its strike. The pipe's partials are near 2.76, 5.40
    // and 8.93 times 480 Hz, the series of a free bar.
    return {
        "Kit 8 - COBALT",
        {Container::Caf, Encoding::Float, "caf", 48000, 2},
        {.drive = 1.4},
        {
            {"01_Kick", Role::Kick, kick(180, 48, 0.025, 0.45, 0.3, 2.5).with(metallic(900, 0.03))},
            {"02_Snare", Role::Snare,
             Voice{}
                 .with(Tone{.startHz = 500, .endHz = 330, .sweep = 0.006, .t60 = 0.12})
                 .with(metallic(525, 0.1))
                 .with(metallic(706, 0.08))
                 .with(Noise{.mode = Mode::Highpass, .fromHz = 3000, .toHz = 3000, .t60 = 0.22, .level = 0.8})
                 .widened(0.5)},
            {"03_Closed_Hat", Role::Hat, hat(620, 0.05, 8500, 0.3).with(metallic(7000, 0.02)).panned(0.25)},
            {"04_Open_Hat", Role::Hat, hat(620, 0.45, 8500, 0.3).with(metallic(7000, 0.1)).panned(0.25)},
            {"05_Kick_Steel", Role::Kick, kick(150, 45, 0.03, 0.5, 0.2, 1.0).with(metallic(300, 0.15))},
            {"06_Rim", Role::Percussion, rim(2300).with(metallic(3100, 0.03)).panned(-0.2)},
            {"07_Clap", Role::Snare, clap(2200, 0.25, 4, 0.008).widened(0.9)},
            {"08_Chain", Role::Percussion,
             Voice{}
                 .with(Noise{.mode = Mode::Bandpass,
                             .fromHz = 6000,
                             .toHz = 6000,
                             .q = 6.0,
                             .t60 = 0.2,
                             .attack = 0.0003,
                             .bursts = 5,
                             .burstGap = 0.028,
                             .burstT60 = 0.04})
                 .widened(0.8)
                 .panned(0.3)},
            {"09_Low_Tom", Role::Tom, tom(110, 0.5, 1.3).with(metallic(175, 0.25)).panned(-0.4)},
            {"10_Mid_Tom", Role::Tom, tom(150, 0.45, 1.3).with(metallic(239, 0.22))},
            {"11_High_Tom", Role::Tom, tom(200, 0.4, 1.3).with(metallic(318, 0.2)).panned(0.4)},
            {"12_Crash", Role::Crash, cymbal(640, 1.5, 7000, 0.5).panned(-0.3)},
            {"13_Ride", Role::Ride, ride(1050, 1.5, 0.8).panned(0.35)},
            {"14_Pipe", Role::Percussion,
             struck({partial(480, 1.3, 1.0, 0.001), partial(1323, 0.8, 0.5, 0.001),
                     partial(2594, 0.4, 0.3, 0.001), partial(4288, 0.2, 0.15, 0.001)})
                 .panned(-0.25)},
            {"15_Anvil", Role::Percussion,
             struck({metallic(520, 0.9), metallic(1310, 0.7), metallic(2270, 0.5), metallic(3370, 0.4)})
                 .with(click(4000, 0.006, 0.6))},
            {"16_Shard", Role::Effect,
             Voice{}
                 .with(Tone{.startHz = 3200, .endHz = 3200, .t60 = 0.35, .fmRatio = 1.414, .fmIndex = 3.0})
                 .with(partial(4700, 0.25, 0.5))
                 .with(click(9000, 0.03, 0.4))
                 .widened(1.0)},
        }};
}

} // namespace

// Builds all kits afresh on each call, in the order of the numbers in their names. Between them
// they use every container and encoding that AudioWriter.cpp handles, in mono and stereo, at
// 44100, 48000 and 96000 Hz, so changing one kit's format can leave a case unused.
std::vector<Kit> stockKits() {
    return {dirivo(), trustFall(), callNow(), lunchbox(), wowAndFlutter(), scalpel(), rideOrDie(), cobalt()};
}

} // namespace q27::stockkits
