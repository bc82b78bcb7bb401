#pragma once
#include <algorithm>
#include <cmath>
#include <numbers>

namespace q27::stockkits {

inline constexpr double kTwoPi = 2.0 * std::numbers::pi;
// exp(-kT60 * t / t60) falls by 60 dB at t == t60.
inline constexpr double kT60 = 6.907755278982137;

inline double dbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}

// Attack ramp (half a sine, so it starts without a corner) into an exponential decay, stepped one
// sample at a time; silent until `delay` has passed.
class Envelope {
public:
    Envelope(double delay, double attack, double t60, double rate)
        : wait_(std::lround(std::max(delay, 0.0) * rate)),
          attack_(std::max<long>(1, std::lround(attack * rate))), factor_(std::exp(-kT60 / (t60 * rate))) {}

    double next() {
        if (wait_ > 0) {
            --wait_;
            return 0.0;
        }
        const double rise = elapsed_ < attack_
                                ? std::sin(0.5 * std::numbers::pi * static_cast<double>(elapsed_) /
                                           static_cast<double>(attack_))
                                : 1.0;
        ++elapsed_;
        const double value = rise * level_;
        level_ *= factor_;
        return value;
    }

private:
    long wait_;
    long attack_;
    long elapsed_ = 0;
    double level_ = 1.0;
    double factor_;
};

// An exponential glide from `from` towards `to` with time constant `tau` (0 holds `from`).
class Glide {
public:
    Glide(double from, double to, double tau, double rate)
        : to_(to), distance_(from - to), factor_(tau > 0.0 ? std::exp(-1.0 / (tau * rate)) : 1.0) {}

    double next() {
        const double value = to_ + distance_;
        distance_ *= factor_;
        return value;
    }

private:
    double to_;
    double distance_;
    double factor_;
};

// Advances a phase in [0, 1) by step (< 1) and returns the phase before the step.
inline double advance(double& phase, double step) {
    const double current = phase;
    phase += step;
    if (phase >= 1.0) phase -= 1.0;
    return current;
}

// Topology-preserving state-variable filter: stable under fast cutoff sweeps.
class Svf {
public:
    enum class Mode { Lowpass, Highpass, Bandpass };

    void setup(double cutoffHz, double q, double rate) {
        const double fc = std::clamp(cutoffHz, 10.0, 0.45 * rate);
        g_ = std::tan(std::numbers::pi * fc / rate);
        k_ = 1.0 / q;
        a1_ = 1.0 / (1.0 + g_ * (g_ + k_));
    }

    double process(double x, Mode mode) {
        const double v3 = x - ic2_;
        const double v1 = a1_ * ic1_ + g_ * a1_ * v3;
        const double v2 = ic2_ + g_ * v1;
        ic1_ = 2.0 * v1 - ic1_;
        ic2_ = 2.0 * v2 - ic2_;
        switch (mode) {
        case Mode::Lowpass:
            return v2;
        case Mode::Bandpass:
            return v1;
        case Mode::Highpass:
            break;
        }
        return x - k_ * v1 - v2;
    }

private:
    double g_ = 0, k_ = 1, a1_ = 1, ic1_ = 0, ic2_ = 0;
};

// First-order low-pass, for gentle tone shaping and hiss colour.
class OnePole {
public:
    void setup(double cutoffHz, double rate) { a_ = 1.0 - std::exp(-kTwoPi * cutoffHz / rate); }
    double process(double x) { return y_ += a_ * (x - y_); }

private:
    double a_ = 1, y_ = 0;
};

// Correction of a hard edge by a band-limited step, so squares do not alias audibly.
inline double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// phase in [0, 1), step = frequency / rate.
inline double squareWave(double phase, double step) {
    double v = phase < 0.5 ? 1.0 : -1.0;
    v += polyBlep(phase, step);
    v -= polyBlep(phase < 0.5 ? phase + 0.5 : phase - 0.5, step);
    return v;
}

// Starts at zero and rises, like a sine.
inline double triangleWave(double phase) {
    const double shifted = phase < 0.75 ? phase + 0.25 : phase - 0.75;
    return 1.0 - 4.0 * std::abs(shifted - 0.5);
}

inline double softClip(double x, double drive) {
    return drive <= 0.0 ? x : std::tanh(drive * x) / std::tanh(drive);
}

} // namespace q27::stockkits
