/*
 * Sums a voice's layers into one double buffer per channel, then runs the buffers through a fixed
 * chain of in-place effects and interleaves the result as floats. The length is set once, at the
 * start, so a tail that doesn't fit is cut and faded. The voice's own shaping comes before the
 * kit's drive, room, tape and crush, and the end fades come last. Several stages first scale the
 * joint peak to 1, so absolute level means nothing until a later step sets it. Random draws come
 * from forks of the one generator passed in, so equal arguments give equal samples.
 */
#include "Voice.h"

#include <algorithm>
#include <array>

namespace q27::stockkits {
namespace {

using Channels = std::array<std::vector<double>, 2>;

// The floor also keeps the buffer longer than the fade-in of fadeEnds, which writes its first
// samples without checking the length.
constexpr double kShortest = 0.2;
constexpr double kLongest = 2.0;
// Shorter than the 0.6 s decay in addRoom: the tail has dropped about 35 dB (60 * 0.35 / 0.6) when
// the buffer ends, and fadeEnds takes it to zero.
constexpr double kRoomTail = 0.35;
constexpr double kGateFade = 0.008;

// The latest layer end decides. A tone with t60 0.3 gated at 0.1 in a kit with room gives min(0.3,
// 0.108) + 0.35 = 0.458 s. The gate caps the length before the room is added, because the room
// rings on after a gated hit.
double duration(const Voice& v, const Character& c) {
    double d = 0.0;
    for (const Tone& t : v.tones)
        d = std::max(d, t.offset + t.t60);
    for (const Noise& n : v.noises)
        d = std::max(d, n.offset + (n.bursts - 1) * n.burstGap + n.t60);
    for (const Metal& m : v.metals)
        d = std::max(d, m.t60);
    if (v.gate > 0.0) d = std::min(d, v.gate + kGateFade);
    if (c.room > 0.0) d += kRoomTail;
    return std::clamp(d, kShortest, kLongest);
}

// Adds to `out` rather than replacing it, so tones stack. Phase is accumulated step by step
// instead of computed from time, which keeps the wave continuous while the pitch glides.
void renderTone(const Tone& tone, double rate, std::vector<double>& out) {
    Envelope envelope(tone.offset, tone.attack, tone.t60, rate);
    Glide pitch(tone.startHz, tone.endHz, tone.sweep, rate);
    const auto start = static_cast<std::size_t>(std::lround(tone.offset * rate));
    double phase = 0.0;
    double fmPhase = 0.0;
    double* x = out.data();
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The envelope was given the offset and counts from the start of the buffer, so it must
        // advance on the skipped samples too. The glide knows no offset and starts moving only at
        // `start`.
        const double amp = envelope.next();
        if (i < start) continue;
        const double step = pitch.next() / rate;
        const double p = advance(phase, step);
        const double m = advance(fmPhase, tone.fmRatio * step);
        double s = 0.0;
        switch (tone.wave) {
        case Tone::Wave::Sine:
            // The envelope scales the modulation depth as well as the level, so the tone gets
            // purer as it fades.
            s = tone.fmIndex > 0.0 ? std::sin(kTwoPi * p + tone.fmIndex * amp * std::sin(kTwoPi * m))
                                   : std::sin(kTwoPi * p);
            break;
        case Tone::Wave::Triangle:
            s = triangleWave(p);
            break;
        case Tone::Wave::Square:
            s = squareWave(p, step);
            break;
        }
        x[i] += tone.level * amp * s;
    }
}

// The clap shape: short bursts `burstGap` apart, the last one with the long decay; timed from the
// layer's offset.
std::vector<Envelope> noiseEnvelopes(const Noise& n, double rate) {
    std::vector<Envelope> bursts;
    bursts.reserve(static_cast<std::size_t>(std::max(n.bursts, 0)));
    // With 3 bursts 0.01 apart, envelopes start at 0, 0.01 and 0.02 s; the first two decay with
    // burstT60, the third with t60. Zero or fewer bursts give no envelopes, and the layer is
    // silent.
    for (int b = 0; b < n.bursts; ++b)
        bursts.emplace_back(b * n.burstGap, n.attack, b + 1 < n.bursts ? n.burstT60 : n.t60, rate);
    return bursts;
}

void renderNoise(const Noise& noise, double width, double rate, Random random, Channels& out, int channels) {
    // Separate streams keep the left channel the same whatever the width, and the same in mono as
    // in stereo.
    Random first = random.fork(1);
    Random second = random.fork(2);
    // Width becomes an angle from 0 to a quarter turn. As cos² + sin² = 1, the right channel's
    // noise keeps its power at any width: 0.5 mixes both sources at 0.707, 1 leaves only the
    // second.
    const double mix = 0.5 * std::numbers::pi * std::clamp(width, 0.0, 1.0);
    const double cosMix = std::cos(mix), sinMix = std::sin(mix);
    std::array<Svf, 2> filters;
    for (Svf& f : filters)
        f.setup(noise.fromHz, noise.q, rate);
    const bool sweeping = noise.sweep > 0.0 && noise.fromHz != noise.toHz;
    Glide cutoff(noise.fromHz, noise.toHz, noise.sweep, rate);
    std::vector<Envelope> envelopes = noiseEnvelopes(noise, rate);
    const auto start = static_cast<std::size_t>(std::lround(noise.offset * rate));
    double* left = out[0].data();
    double* right = out[1].data();
    // Starting at the offset means the envelopes, timed from the layer's own start, need no offset
    // of their own. A layer that begins past the end of the buffer adds nothing.
    for (std::size_t i = start; i < out[0].size(); ++i) {
        if (sweeping) {
            const double hz = cutoff.next();
            for (int c = 0; c < channels; ++c)
                filters[c].setup(hz, noise.q, rate);
        }
        double amp = 0.0;
        for (Envelope& e : envelopes)
            amp += e.next();
        amp *= noise.level;
        const double a = first.bipolar();
        left[i] += amp * filters[0].process(a, noise.mode);
        if (channels == 2)
            right[i] += amp * filters[1].process(cosMix * a + sinMix * second.bipolar(), noise.mode);
    }
}

void renderMetal(const Metal& metal, double width, double rate, Random random, Channels& out, int channels) {
    // The ratios of a classic six-oscillator analogue hat.
    static constexpr std::array<double, 6> kRatios{1.0, 1.4827, 1.8003, 2.5460, 2.6303, 3.8967};
    for (int c = 0; c < channels; ++c) {
        // At full width the right side runs 0.6% sharp, 402.4 Hz against 400, so the two sides
        // drift apart.
        const double detune = c == 0 ? 1.0 : 1.0 + 0.006 * width;
        double phases[kRatios.size()];
        double steps[kRatios.size()];
        for (std::size_t k = 0; k < kRatios.size(); ++k) {
            // Both channels draw from one stream, left first, so their starting phases differ even
            // at width 0.
            phases[k] = random.unit();
            steps[k] = metal.baseHz * kRatios[k] * detune / rate;
        }
        Svf band, high;
        band.setup(metal.bandHz, 0.9, rate);
        high.setup(metal.highpassHz, 0.7, rate);
        Envelope envelope(0.0, metal.attack, metal.t60, rate);
        double* x = out[c].data();
        for (std::size_t i = 0; i < out[c].size(); ++i) {
            double sum = 0.0;
            for (std::size_t k = 0; k < kRatios.size(); ++k)
                sum += squareWave(advance(phases[k], steps[k]), steps[k]);
            const double s = high.process(band.process(sum / 6.0, Svf::Mode::Bandpass), Svf::Mode::Highpass);
            x[i] += metal.level * envelope.next() * s;
        }
    }
}

// One gain for both channels keeps the stereo balance: peaks of 0.5 and 0.25 with a target of 1
// become 1 and 0.5.
void normalise(Channels& ch, int channels, double target) {
    double peak = 0.0;
    for (int c = 0; c < channels; ++c) {
        const double* x = ch[c].data();
        for (std::size_t i = 0; i < ch[c].size(); ++i)
            peak = std::max(peak, std::abs(x[i]));
    }
    // Silence has no peak to scale and would divide by zero.
    if (peak <= 0.0) return;
    const double gain = target / peak;
    for (int c = 0; c < channels; ++c) {
        double* x = ch[c].data();
        for (std::size_t i = 0; i < ch[c].size(); ++i)
            x[i] *= gain;
    }
}

// From full scale, so the same drive bends every sound alike.
void saturate(double drive, Channels& ch, int channels) {
    normalise(ch, channels, 1.0);
    for (int c = 0; c < channels; ++c)
        for (double& x : ch[c])
            x = softClip(x, drive);
}

void filter(std::vector<double>& x, Svf::Mode mode, double hz, int passes, double rate) {
    for (int p = 0; p < passes; ++p) {
        // A new filter for each pass and call, so no state carries over from the other channel.
        Svf f;
        f.setup(hz, std::numbers::sqrt2 / 2.0, rate);
        for (double& s : x)
            s = f.process(s, mode);
    }
}

void shapeVoice(const Voice& v, double rate, Channels& ch, int channels) {
    const int passes = v.steepFilters ? 2 : 1;
    for (int c = 0; c < channels; ++c) {
        std::vector<double>& x = ch[c];
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            // The factor swings between 1 and 1 - depth and starts at 1, so the attack keeps its
            // full level.
            if (v.tremoloDepth > 0.0)
                x[i] *= 1.0 - v.tremoloDepth * 0.5 * (1.0 - std::cos(kTwoPi * v.tremoloHz * t));
            if (v.gate > 0.0 && t > v.gate)
                x[i] *= t > v.gate + kGateFade
                            ? 0.0
                            : 0.5 * (1.0 + std::cos(std::numbers::pi * (t - v.gate) / kGateFade));
        }
        if (v.highpassHz > 0.0) filter(x, Svf::Mode::Highpass, v.highpassHz, passes, rate);
        if (v.lowpassHz > 0.0) filter(x, Svf::Mode::Lowpass, v.lowpassHz, passes, rate);
    }
    // Drive comes before the pan, so both channels are bent at their unpanned levels.
    if (v.drive > 0.0) saturate(v.drive, ch, channels);
    if (channels == 2) {
        // Equal-power pan scaled so the centre is unity: pan 0 gives √2 * 0.707 = 1 on both sides,
        // pan 1 gives 0 and √2.
        const double angle = 0.25 * std::numbers::pi * (std::clamp(v.pan, -1.0, 1.0) + 1.0);
        for (double& x : ch[0])
            x *= std::numbers::sqrt2 * std::cos(angle);
        for (double& x : ch[1])
            x *= std::numbers::sqrt2 * std::sin(angle);
    }
}

// A small Schroeder room: four damped combs and two all-passes per side, the right side slightly
// longer so the tail spreads.
void addRoom(double wet, double rate, Channels& ch, int channels) {
    static constexpr std::array<double, 4> kCombs{0.0297, 0.0371, 0.0411, 0.0437};
    static constexpr std::array<double, 2> kAllpasses{0.0050, 0.0017};
    constexpr double kDecay = 0.6;
    constexpr double kSpread = 0.0011;
    const std::size_t n = ch[0].size();
    // A copy taken before any tail is added; otherwise the right side would be fed the left side's
    // room.
    std::vector<double> input(ch[0]);
    if (channels == 2)
        for (std::size_t i = 0; i < n; ++i)
            input[i] = 0.5 * (input[i] + ch[1][i]);
    const double* in = input.data();
    for (int c = 0; c < channels; ++c) {
        std::vector<double> tail(n, 0.0);
        double* out = tail.data();
        for (double seconds : kCombs) {
            const auto delay = static_cast<std::size_t>((seconds + c * kSpread) * rate);
            // Gain per trip that loses 60 dB in kDecay seconds: the 0.0297 s comb gets about 0.71,
            // the 0.0437 s one about 0.60, so all four die away together.
            const double feedback = std::pow(10.0, -3.0 * seconds / kDecay);
            std::vector<double> line(delay, 0.0);
            double* cell = line.data();
            OnePole damping;
            damping.setup(5000.0, rate);
            for (std::size_t i = 0, at = 0; i < n; ++i, at = at + 1 == delay ? 0 : at + 1) {
                // Read before write: the cell still holds the value from `delay` samples ago.
                // `delay` must be at least 1.
                const double delayed = cell[at];
                cell[at] = in[i] + feedback * damping.process(delayed);
                out[i] += 0.25 * delayed;
            }
        }
        for (double seconds : kAllpasses) {
            const auto delay = static_cast<std::size_t>((seconds + c * kSpread * 0.3) * rate);
            std::vector<double> line(delay, 0.0);
            double* cell = line.data();
            for (std::size_t i = 0, at = 0; i < n; ++i, at = at + 1 == delay ? 0 : at + 1) {
                const double delayed = cell[at];
                // The all-passes run in series on the summed combs, thickening the echoes while
                // leaving the level of each frequency unchanged.
                const double v = out[i] + 0.6 * delayed;
                cell[at] = v;
                out[i] = delayed - 0.6 * v;
            }
        }
        double* x = ch[c].data();
        for (std::size_t i = 0; i < n; ++i)
            x[i] += wet * out[i];
    }
}

// Catmull-Rom interpolation between samples; silence outside the buffer.
double cubicAt(const double* x, long size, double pos) {
    // Position 2.25 reads samples 1 to 4 with f = 0.25. A whole position returns its sample
    // exactly.
    const long i = static_cast<long>(std::floor(pos));
    const double f = pos - static_cast<double>(i);
    double y[4];
    for (long k = 0; k < 4; ++k)
        y[k] = i - 1 + k < 0 || i - 1 + k >= size ? 0.0 : x[i - 1 + k];
    return y[1] +
           0.5 * f *
               (y[2] - y[0] +
                f * (2.0 * y[0] - 5.0 * y[1] + 4.0 * y[2] - y[3] + f * (3.0 * (y[1] - y[2]) + y[3] - y[0])));
}

// Tape: the playback speed wobbles (slow wow, fast flutter), then gentle saturation, a duller top
// and hiss.
void applyTape(const Character& c, double rate, Random random, Channels& ch, int channels) {
    const double wowPhase = random.unit();
    const double flutterPhase = random.unit();
    const std::size_t n = ch[0].size();
    std::vector<double> positions(n);
    double pos = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        // Stored before the step, so playback starts at sample 0. Both channels share these
        // positions and wobble together.
        positions[i] = pos;
        pos += 1.0 + c.wowDepth * std::sin(kTwoPi * (c.wowHz * t + wowPhase)) +
               c.flutterDepth * std::sin(kTwoPi * (c.flutterHz * t + flutterPhase));
    }
    normalise(ch, channels, 1.0);
    const double hiss = c.hissDb < 0.0 ? dbToGain(c.hissDb) : 0.0;
    for (int k = 0; k < channels; ++k) {
        // Reads can fall behind the sample being written, so the source must be a copy.
        const std::vector<double> dry = ch[k];
        Svf top;
        top.setup(c.tapeLowpassHz > 0.0 ? c.tapeLowpassHz : 0.45 * rate, std::numbers::sqrt2 / 2.0, rate);
        OnePole hissColour;
        hissColour.setup(6000.0, rate);
        Random hissSource = random.fork(10 + k);
        double* out = ch[k].data();
        for (std::size_t i = 0; i < n; ++i) {
            double x = softClip(cubicAt(dry.data(), static_cast<long>(n), positions[i]), 1.2);
            if (c.tapeLowpassHz > 0.0) x = top.process(x, Svf::Mode::Lowpass);
            out[i] = x + hiss * hissColour.process(hissSource.bipolar());
        }
    }
}

void crush(const Character& c, Channels& ch, int channels) {
    normalise(ch, channels, 1.0);
    // 8 bits give 128 steps per unit, so samples round to multiples of 1/128. The peak was set to
    // 1 first, so each sound uses the whole grid.
    const double steps = c.bits > 0 ? std::ldexp(1.0, c.bits - 1) : 0.0;
    for (int k = 0; k < channels; ++k) {
        double held = 0.0;
        for (std::size_t i = 0; i < ch[k].size(); ++i) {
            // With hold 4, samples 0, 4, 8 are taken and each is repeated until the next. `hold`
            // must be at least 1.
            if (i % static_cast<std::size_t>(c.hold) == 0) held = ch[k][i];
            ch[k][i] = steps > 0.0 ? std::round(held * steps) / steps : held;
        }
    }
}

void blockDc(double rate, Channels& ch, int channels) {
    // A constant input cancels in x - x1, and what remains in y1 shrinks by r per sample, about
    // 0.9974 at 48 kHz.
    const double r = 1.0 - kTwoPi * 20.0 / rate;
    for (int c = 0; c < channels; ++c) {
        double x1 = 0.0, y1 = 0.0;
        for (double& x : ch[c]) {
            const double y = x - x1 + r * y1;
            x1 = x;
            x = y1 = y;
        }
    }
}

// Raised-cosine fades so neither end clicks, whatever the layers left there.
void fadeEnds(double rate, Channels& ch, int channels) {
    const std::size_t n = ch[0].size();
    const std::size_t in = std::max<std::size_t>(2, static_cast<std::size_t>(0.0003 * rate));
    // 30 ms, but at most a tenth of the sound: at 48 kHz a 0.2 s sound of 9600 frames fades over
    // 960 rather than 1440.
    const std::size_t out = std::min(static_cast<std::size_t>(0.03 * rate), n / 10);
    for (int c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < in; ++i)
            ch[c][i] *=
                0.5 * (1.0 - std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(in)));
        for (std::size_t i = 0; i < out; ++i)
            ch[c][n - 1 - i] *=
                0.5 * (1.0 - std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(out)));
    }
}

} // namespace

// `channels` must be 1 or 2; in mono the second buffer stays empty.
std::vector<float> render(const Voice& voice, const Character& character, double rate, int channels,
                          Random random) {
    const auto frames = static_cast<std::size_t>(std::lround(duration(voice, character) * rate));
    Channels ch{std::vector<double>(frames, 0.0), std::vector<double>(channels == 2 ? frames : 0, 0.0)};

    // Tones are rendered once and copied to each channel, so they sit in the centre until the pan.
    std::vector<double> pitched(frames, 0.0);
    for (const Tone& tone : voice.tones)
        renderTone(tone, rate, pitched);
    for (int c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < frames; ++i)
            ch[c][i] = pitched[i];
    // Each layer gets its own tag, from 101 up, so its draws don't depend on how many the others
    // use. Adding a noise shifts the tags of the metals and changes their sound.
    std::uint64_t layer = 100;
    for (const Noise& noise : voice.noises)
        renderNoise(noise, voice.width, rate, random.fork(++layer), ch, channels);
    for (const Metal& metal : voice.metals)
        renderMetal(metal, voice.width, rate, random.fork(++layer), ch, channels);

    shapeVoice(voice, rate, ch, channels);
    if (character.drive > 0.0) saturate(character.drive, ch, channels);
    if (character.room > 0.0) addRoom(character.room, rate, ch, channels);
    if (character.wowDepth > 0.0 || character.flutterDepth > 0.0 || character.hissDb < 0.0)
        applyTape(character, rate, random.fork(7), ch, channels);
    // Before the crush, since filtering afterwards would smear its steps.
    blockDc(rate, ch, channels);
    if (character.bits > 0 || character.hold > 1) crush(character, ch, channels);
    // Last, because hiss or a held sample can leave the ends away from zero.
    fadeEnds(rate, ch, channels);

    std::vector<float> interleaved(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[i * channels + c] = static_cast<float>(ch[c][i]);
    return interleaved;
}

} // namespace q27::stockkits
