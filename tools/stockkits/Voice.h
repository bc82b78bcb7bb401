#pragma once
#include "Dsp.h"
#include "Random.h"

#include <vector>

namespace q27::stockkits {

// A pitched layer: a glide from startHz to endHz (exponential, time constant `sweep`; 0 holds
// startHz) under an attack/decay envelope. With fmIndex > 0 a sine modulator at fmRatio × the pitch
// bends the phase, fading with the envelope (bells, metallic clicks).
struct Tone {
    enum class Wave { Sine, Triangle, Square };
    double startHz = 100.0;
    double endHz = 100.0;
    double sweep = 0.0;
    double t60 = 0.3;
    double level = 1.0;
    double attack = 0.0005;
    double offset = 0.0;
    Wave wave = Wave::Sine;
    double fmRatio = 0.0;
    double fmIndex = 0.0;
};

// Filtered white noise. bursts > 1 retriggers short bursts `burstGap` apart before the last one
// decays with t60: the shape of a hand clap.
struct Noise {
    Svf::Mode mode = Svf::Mode::Bandpass;
    double fromHz = 5000.0;
    double toHz = 5000.0;
    double sweep = 0.0;
    double q = 0.7;
    double t60 = 0.2;
    double level = 1.0;
    double attack = 0.0005;
    double offset = 0.0;
    int bursts = 1;
    double burstGap = 0.01;
    double burstT60 = 0.03;
};

// Six detuned squares at inharmonic ratios through a band-pass and a high-pass: hats and cymbals.
struct Metal {
    double baseHz = 400.0;
    double t60 = 0.1;
    double level = 1.0;
    double attack = 0.0005;
    double bandHz = 9000.0;
    double highpassHz = 7000.0;
};

// One drum sound: layers summed, then shaped. The layers' levels only weigh them against each other:
// the sound's level in its kit is set afterwards, by its loudness.
struct Voice {
    std::vector<Tone> tones;
    std::vector<Noise> noises;
    std::vector<Metal> metals;
    double drive = 0.0;
    double highpassHz = 0.0;
    double lowpassHz = 0.0;
    bool steepFilters = false; // 24 dB per octave instead of 12 (telephone band)
    double gate = 0.0;         // seconds after which the sound is cut, 0 = never
    double tremoloHz = 0.0;
    double tremoloDepth = 0.0;
    double pan = 0.0;   // -1 left ... 1 right (stereo kits)
    double width = 0.0; // 0 noise identical in both channels ... 1 independent (stereo kits)

    Voice with(Tone t) const {
        return copy([&](Voice& v) { v.tones.push_back(t); });
    }
    Voice with(Noise n) const {
        return copy([&](Voice& v) { v.noises.push_back(n); });
    }
    Voice with(Metal m) const {
        return copy([&](Voice& v) { v.metals.push_back(m); });
    }
    Voice panned(double p) const {
        return copy([&](Voice& v) { v.pan = p; });
    }
    Voice widened(double w) const {
        return copy([&](Voice& v) { v.width = w; });
    }
    Voice driven(double d) const {
        return copy([&](Voice& v) { v.drive = d; });
    }
    Voice gated(double seconds) const {
        return copy([&](Voice& v) { v.gate = seconds; });
    }
    Voice tremolo(double hz, double depth) const {
        return copy([&](Voice& v) {
            v.tremoloHz = hz;
            v.tremoloDepth = depth;
        });
    }
    Voice band(double highpass, double lowpass) const {
        return copy([&](Voice& v) {
            v.highpassHz = highpass;
            v.lowpassHz = lowpass;
        });
    }

private:
    template <typename F> Voice copy(F change) const {
        Voice v = *this;
        change(v);
        return v;
    }
};

// What a whole kit shares: saturation, a small room, tape speed wobble and hiss, bit and rate crush.
struct Character {
    double drive = 0.0;
    double room = 0.0; // wet level of a small room
    double wowDepth = 0.0;
    double wowHz = 1.5;
    double flutterDepth = 0.0;
    double flutterHz = 11.0;
    double tapeLowpassHz = 0.0;
    double hissDb = 0.0; // 0 = no hiss
    int bits = 0;        // 0 = no bit crush
    int hold = 1;        // keep every n-th sample (rate crush)
};

// Renders one sound as interleaved frames, starting and ending at silence, at no particular level.
std::vector<float> render(const Voice& voice, const Character& character, double rate, int channels,
                          Random random);

} // namespace q27::stockkits
