#pragma once
// Small hand-built buffers, tables and a fake host for the realtime tests.
#include "Q27AU/engine/realtime/PadBuffer.h"
#include "Q27AU/engine/realtime/PadSamplerKernel.h"
#include "Q27AU/engine/realtime/RenderState.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace q27::test {

struct BufferShape {
    bool loop = false;
    bool gate = false;
    float gain = 1;
    double sampleRate = 48000;
};

inline std::shared_ptr<const PadBuffer> monoBuffer(std::vector<float> samples, BufferShape shape = {}) {
    auto buffer = std::make_shared<PadBuffer>();
    buffer->l = std::move(samples);
    buffer->loop = shape.loop;
    buffer->gate = shape.gate;
    buffer->gain = shape.gain;
    buffer->sampleRate = shape.sampleRate;
    return buffer;
}

// Every frame 1: the output then shows amplitude × fade directly.
inline std::shared_ptr<const PadBuffer> dcBuffer(std::size_t frames, BufferShape shape = {}) {
    return monoBuffer(std::vector<float>(frames, 1.0f), shape);
}

// Frame k holds k (+ offset): the output then shows the read position.
inline std::shared_ptr<const PadBuffer> rampBuffer(std::size_t frames, float offset = 0,
                                                   BufferShape shape = {}) {
    std::vector<float> samples(frames);
    for (std::size_t k = 0; k < frames; ++k)
        samples[k] = offset + static_cast<float>(k);
    return monoBuffer(std::move(samples), shape);
}

inline std::shared_ptr<const PadTable>
tableOf(std::initializer_list<std::pair<int, std::shared_ptr<const PadBuffer>>> pads,
        const char* name = "TEST") {
    auto table = std::make_shared<PadTable>();
    table->name = name;
    for (const auto& [pad, buffer] : pads)
        table->pads[pad] = buffer;
    return table;
}

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

// Renders `frames` frames into buffers first filled with garbage, so a missed write shows.
inline Stereo renderKernel(PadSamplerKernel& kernel, std::uint32_t frames) {
    Stereo out{std::vector<float>(frames, 777.0f), std::vector<float>(frames, 777.0f)};
    kernel.render(out.left.data(), out.right.data(), frames);
    return out;
}

inline PadSamplerKernel::Event trigger(int pad, float vel = 1) {
    return {PadSamplerKernel::Event::kTrigger, pad, vel};
}
inline PadSamplerKernel::Event release(int pad) {
    return {PadSamplerKernel::Event::kRelease, pad, 0};
}
inline PadSamplerKernel::Event stopAll() {
    return {PadSamplerKernel::Event::kStopAll, 0, 0};
}

// Pad p holds a two-frame buffer of gain p + 1, which sounds for exactly one frame: each hit shows as
// one impulse whose height names the pad.
inline std::shared_ptr<const PadTable> impulseTable() {
    auto table = std::make_shared<PadTable>();
    table->name = "IMPULSES";
    for (int pad = 0; pad < 16; ++pad)
        table->pads[pad] = monoBuffer({1.0f, 1.0f}, {.gain = static_cast<float>(pad + 1)});
    return table;
}

struct Onset {
    std::uint32_t frame;
    float value;
    bool operator==(const Onset&) const = default;
};

inline std::vector<Onset> onsets(const std::vector<float>& samples, std::uint32_t firstFrame = 0) {
    std::vector<Onset> found;
    for (std::uint32_t k = 0; k < samples.size(); ++k)
        if (samples[k] != 0) found.push_back({firstFrame + k, samples[k]});
    return found;
}

// A host in the test's hands: tempo, beat and transport are plain fields; the beat advances with every
// render while the transport moves, as a steady host's would.
class FakeHost {
public:
    explicit FakeHost(std::uint32_t maxFrames = 40000, double sampleRate = 48000) {
        state.setSampleRate(sampleRate);
        state.scratch.emplace(2, maxFrames);
        state.kernel.setTable(impulseTable());
        state.musicalContext = [this](double* currentTempo, double*, std::int64_t*, double* currentBeat,
                                      std::int64_t*, double*) {
            if (currentTempo) *currentTempo = tempo;
            if (currentBeat) *currentBeat = beat;
            return true;
        };
        state.transportState = [this](AUHostTransportStateFlags* flags, double*, double*, double*) {
            if (flags) *flags = moving ? AUHostTransportStateMoving : AUHostTransportStateFlags{};
            return true;
        };
    }

    void start() {
        state.restart = true;
        state.following = true;
    }

    // Renders n frames through the render block's body, stamped when the host gives host times;
    // answers the left channel.
    std::vector<float> render(std::uint32_t n, const AURenderEvent* events = nullptr) {
        left.assign(n, 777.0f);
        right.assign(n, 777.0f);
        AudioBufferList list;
        list.mNumberBuffers = 2;
        list.mBuffers[0] = {1, n * 4, left.data()};
        list.mBuffers[1] = {1, n * 4, right.data()};
        AudioTimeStamp stamp;
        if (heardAt) {
            stamp.mHostTime = hostTimeAfter(0, *heardAt);
            stamp.mFlags = kAudioTimeStampHostTimeValid;
            *heardAt += n / state.sampleRate();
        }
        state.render(n, &list, events, heardAt ? &stamp : nullptr);
        if (moving) beat += n * tempo / 60 / state.sampleRate();
        return left;
    }

    RenderState state;
    double tempo = 120;
    double beat = 0;
    bool moving = false;
    // When the next call's first frame is heard, in seconds of host time; none: calls are unstamped.
    std::optional<double> heardAt;
    std::vector<float> left;
    std::vector<float> right;
};

} // namespace q27::test
