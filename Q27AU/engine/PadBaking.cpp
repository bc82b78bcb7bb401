#include "Q27AU/engine/PadBaking.h"

#include "Q27AU/engine/AudioLoading.h"
#include "platform/Log.h"
#include "platform/SharedLibrary.h"

#include <rubberband/rubberband-c.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace q27 {

namespace {

constexpr float kTrimThreshold = 0.001f;     // start above it or end below 1 minus it
constexpr float kEnvelopeThreshold = 0.001f; // attack or release above it
constexpr float kEnvelopeSeconds = 0.5f;     // per unit of attack or release
constexpr float kCharacterThreshold = 0.005f;
constexpr float kPitchThreshold = 0.01f;
constexpr float kSpeedThreshold = 0.001f;
constexpr float kMaxSemitones = 24;
constexpr float kMinRate = 0.5f, kMaxRate = 1.5f;
constexpr std::size_t kRenderBlock = 4096;
constexpr std::size_t kRenderHeadroom = 16384;
constexpr float kSilence = 0.0001f;
constexpr std::size_t kShortestResult = 2;
constexpr float kMaxGain = 4;
constexpr int kLowestPriority = 19; // the highest nice value

bool needsTrimStage(const PadSettings& settings) {
    return settings.reverse || settings.startPoint > kTrimThreshold ||
           settings.endPoint < 1 - kTrimThreshold || settings.attack > kEnvelopeThreshold ||
           settings.release > kEnvelopeThreshold;
}

bool needsTimePitch(const PadSettings& settings) {
    return std::fabs(settings.pitch) > kPitchThreshold || std::fabs(settings.speed - 1) > kSpeedThreshold;
}

// The region start...end of the buffer, reversed on request, with linear fades. The settings come
// from another program's file, so they are limited to 0...1 before any arithmetic. Positions are
// computed in single precision and truncated, as the settings are stored; the fade-in's first
// frame is silent and the fade-out's last frame keeps 1/R of its level.
PcmBuffer trimReverseEnvelope(const PcmBuffer& in, const PadSettings& settings) {
    const float start = std::clamp(settings.startPoint, 0.0f, 1.0f);
    const float end = std::clamp(settings.endPoint, 0.0f, 1.0f);
    const float attack = std::clamp(settings.attack, 0.0f, 1.0f);
    const float release = std::clamp(settings.release, 0.0f, 1.0f);

    const auto len = static_cast<std::int64_t>(in.frameLength());
    const auto sr = static_cast<float>(in.sampleRate);
    const std::int64_t s =
        std::clamp(static_cast<std::int64_t>(start * static_cast<float>(len)), std::int64_t{0}, len - 1);
    const std::int64_t e =
        std::max(std::min(static_cast<std::int64_t>(end * static_cast<float>(len)), len), s + 1);
    const std::int64_t n = e - s;
    const auto aN = static_cast<std::int64_t>(attack * kEnvelopeSeconds * sr);
    const auto rN = static_cast<std::int64_t>(release * kEnvelopeSeconds * sr);
    const std::int64_t A = std::min(aN, n);
    const std::int64_t R = std::min(rN, n);

    PcmBuffer out;
    out.sampleRate = in.sampleRate;
    out.channels.reserve(in.channels.size());
    for (const auto& source : in.channels) {
        std::vector<float> region(static_cast<std::size_t>(n));
        for (std::int64_t j = 0; j < n; ++j) {
            float x = source[static_cast<std::size_t>(settings.reverse ? e - 1 - j : s + j)];
            if (j < A && aN > 0) x *= static_cast<float>(j) / static_cast<float>(A);
            if (j > n - R && rN > 0) x *= static_cast<float>(n - j) / static_cast<float>(R);
            region[static_cast<std::size_t>(j)] = x;
        }
        out.channels.push_back(std::move(region));
    }
    return out;
}

// Sample-and-hold for crush^2 * 40 frames and 2^(12 - 8 crush) levels, halves rounded away from 0.
void crush(std::vector<float>& channel, float amount) {
    const auto hold = static_cast<std::size_t>(amount * amount * 40.0f);
    const float levels = std::pow(2.0f, 12.0f - 8.0f * amount);
    float held = 0;
    for (std::size_t i = 0; i < channel.size(); ++i) {
        if (i % (hold + 1) == 0) held = channel[i];
        channel[i] = std::round(levels * held) / levels;
    }
}

// tanh saturation scaled so that full scale comes out at 0.95.
void drive(std::vector<float>& channel, float amount) {
    const float k = 1.0f + 9.0f * amount;
    const float scale = 0.95f / std::tanh(k);
    for (float& x : channel)
        x = scale * std::tanh(k * x);
}

// One pole: below 0 a low-pass from 20 kHz down to 150 Hz, above 0 a high-pass from 20 Hz up to
// 3 kHz (the input minus the low-passed signal).
void tone(std::vector<float>& channel, float amount, float sampleRate) {
    const bool lowPass = amount < 0;
    const float cutoff =
        lowPass ? 20000.0f * std::pow(0.0075f, std::fabs(amount)) : 20.0f * std::pow(150.0f, amount);
    const float a = std::exp(-6.283185f * cutoff / sampleRate);
    float y = 0;
    for (float& x : channel) {
        y = y + (x - y) * (1 - a);
        x = lowPass ? y : x - y;
    }
}

// The first frame in which any channel reaches the silence threshold, or the length when none does.
std::size_t firstAudibleFrame(const PcmBuffer& buffer) {
    std::size_t first = buffer.frameLength();
    for (const auto& channel : buffer.channels) {
        const auto it = std::find_if(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(first),
                                     [](float x) { return std::fabs(x) >= kSilence; });
        first = static_cast<std::size_t>(it - channel.begin());
    }
    return first;
}

bool audibleAt(const PcmBuffer& buffer, std::size_t frame) {
    return std::any_of(buffer.channels.begin(), buffer.channels.end(),
                       [frame](const auto& channel) { return std::fabs(channel[frame]) >= kSilence; });
}

// Rubber Band's R3 engine restricted to its short window. Measured on 1-second stereo drum and sine
// material at 48 kHz (pitch +3 with speed 1.2, and pitch +12), one thread each:
//   R2 (default options)   ~100 ms; a pure tone comes out amplitude-modulated (fit residual -5 dB);
//                          87 % of a click's energy stays within its onset window
//   R3 short window         ~70 ms; residual -45 dB (+12) and -71 dB (+3); 95 % at the onset
//   R3 standard window     ~170 ms; residual -63 dB and -79 dB; 96 % at the onset
// The short window costs less than R2 and sounds close to the full R3 on percussive material,
// which is what pads hold; the standard window would more than double every bake of a kit.
constexpr RubberBandOptions kStretcherOptions = RubberBandOptionProcessOffline | RubberBandOptionEngineFiner |
                                                RubberBandOptionWindowShort | RubberBandOptionThreadingNever;

// Rubber Band's functions, resolved from librubberband.so.2 when a pad first needs pitch or speed: a
// kit without either, and a render of one, never load the library.
struct RubberBandFunctions {
    decltype(&::rubberband_new) create;
    decltype(&::rubberband_delete) destroy;
    decltype(&::rubberband_set_expected_input_duration) set_expected_input_duration;
    decltype(&::rubberband_set_max_process_size) set_max_process_size;
    decltype(&::rubberband_study) study;
    decltype(&::rubberband_process) process;
    decltype(&::rubberband_available) available;
    decltype(&::rubberband_retrieve) retrieve;
};

// Resolved once for the program, whichever bake thread comes first.
const SharedLibrary::Table<RubberBandFunctions>& loadRubberBand() {
    static SharedLibrary library("librubberband.so.2");
    static const auto loaded =
        library.resolveTable<RubberBandFunctions>([](const auto& resolve, RubberBandFunctions& f) {
            return resolve("rubberband_new", f.create) && resolve("rubberband_delete", f.destroy) &&
                   resolve("rubberband_set_expected_input_duration", f.set_expected_input_duration) &&
                   resolve("rubberband_set_max_process_size", f.set_max_process_size) &&
                   resolve("rubberband_study", f.study) && resolve("rubberband_process", f.process) &&
                   resolve("rubberband_available", f.available) && resolve("rubberband_retrieve", f.retrieve);
        });
    return loaded;
}

// Renders the whole buffer through the stretcher into at most `capacity` frames. Absent when the
// render stops before the stretcher has delivered all of its output. The caller has checked that
// every length fits the library's unsigned int.
std::optional<PcmBuffer> stretch(const RubberBandFunctions& rubberBand, const PcmBuffer& in, double rate,
                                 float pitch, std::size_t capacity) {
    const std::size_t channels = in.channelCount();
    const std::size_t len = in.frameLength();
    const std::unique_ptr<RubberBandState_, decltype(rubberBand.destroy)> stretcher(
        rubberBand.create(static_cast<unsigned>(in.sampleRate), static_cast<unsigned>(channels),
                          kStretcherOptions, 1.0 / rate, std::pow(2.0, static_cast<double>(pitch) / 12.0)),
        rubberBand.destroy);
    if (!stretcher) return std::nullopt;
    rubberBand.set_expected_input_duration(stretcher.get(), static_cast<unsigned>(len));
    rubberBand.set_max_process_size(stretcher.get(), static_cast<unsigned>(kRenderBlock));

    std::vector<const float*> inputs(channels);
    const auto pointInputs = [&](std::size_t at) {
        for (std::size_t c = 0; c < channels; ++c)
            inputs[c] = in.channels[c].data() + at;
    };
    for (std::size_t at = 0; at < len; at += kRenderBlock) {
        const std::size_t n = std::min(kRenderBlock, len - at);
        pointInputs(at);
        rubberBand.study(stretcher.get(), inputs.data(), static_cast<unsigned>(n), at + n == len ? 1 : 0);
        noteLoadProgress();
    }

    PcmBuffer out;
    out.sampleRate = in.sampleRate;
    out.channels.assign(channels, std::vector<float>(capacity));
    std::vector<float*> outputs(channels);
    std::size_t filled = 0, fed = 0;
    while (filled < capacity) {
        const int available = rubberBand.available(stretcher.get());
        if (available < 0) break; // finished, everything retrieved
        if (available > 0) {
            const std::size_t n =
                std::min({static_cast<std::size_t>(available), kRenderBlock, capacity - filled});
            for (std::size_t c = 0; c < channels; ++c)
                outputs[c] = out.channels[c].data() + filled;
            const std::size_t got =
                rubberBand.retrieve(stretcher.get(), outputs.data(), static_cast<unsigned>(n));
            if (got == 0) return std::nullopt;
            filled += got;
        } else if (fed < len) {
            const std::size_t n = std::min(kRenderBlock, len - fed);
            pointInputs(fed);
            rubberBand.process(stretcher.get(), inputs.data(), static_cast<unsigned>(n),
                               fed + n == len ? 1 : 0);
            fed += n;
            noteLoadProgress();
        } else {
            return std::nullopt; // all input given, no output and not finished
        }
    }
    for (auto& channel : out.channels)
        channel.resize(filled);
    return out;
}

// Runs job(i) once for every i below `count` on threads of their own; returns when every job has
// ended. Once `stop` is requested no further job starts.
template <typename Job>
void runOnBakeThreads(std::size_t count, const std::stop_token& stop, const Job& job) {
    const unsigned cores = std::thread::hardware_concurrency();
    const std::size_t threads = std::min<std::size_t>(count, cores > 1 ? cores - 1 : 1);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // Linux gives each thread a nice value of its own; these threads end with the bake.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLowestPriority);
        for (std::size_t i = next++; i < count && !stop.stop_requested(); i = next++)
            job(i);
    };
    std::vector<std::jthread> workers;
    for (std::size_t w = 0; w < threads; ++w)
        workers.emplace_back(work);
} // joined here, before what `job` uses goes

// A mono buffer gets its one channel on the right side too; two channels stay as they are.
void holdBothSides(PcmBuffer& buffer) {
    if (buffer.channels.size() == 1) buffer.channels.push_back(buffer.channels.front());
}

} // namespace

void bakeCharacter(PcmBuffer& buffer, float toneAmount, float driveAmount, float crushAmount,
                   float panAmount) {
    toneAmount = std::clamp(toneAmount, -1.0f, 1.0f);
    driveAmount = std::clamp(driveAmount, 0.0f, 1.0f);
    crushAmount = std::clamp(crushAmount, 0.0f, 1.0f);
    panAmount = std::clamp(panAmount, -1.0f, 1.0f);
    if (buffer.channels.empty() || buffer.frameLength() == 0) return;

    if (crushAmount >= kCharacterThreshold)
        for (auto& channel : buffer.channels)
            crush(channel, crushAmount);
    if (driveAmount >= kCharacterThreshold)
        for (auto& channel : buffer.channels)
            drive(channel, driveAmount);
    if (std::fabs(toneAmount) >= kCharacterThreshold)
        for (auto& channel : buffer.channels)
            tone(channel, toneAmount, static_cast<float>(buffer.sampleRate));
    if (std::fabs(panAmount) >= kCharacterThreshold) {
        holdBothSides(buffer); // a panned mono source sounds apart on its two sides
        const float left = std::sqrt(std::max(0.0f, 1 - panAmount));
        const float right = std::sqrt(std::max(0.0f, 1 + panAmount));
        const float loudest = std::max({1.0f, left, right});
        for (float& x : buffer.channels[0])
            x *= left / loudest;
        for (float& x : buffer.channels[1])
            x *= right / loudest;
    }
}

std::optional<PcmBuffer> renderTimePitch(const PcmBuffer& buffer, float pitch, float speed) {
    pitch = std::clamp(pitch, -kMaxSemitones, kMaxSemitones);
    const float rate = std::clamp(speed, kMinRate, kMaxRate);
    const std::size_t len = buffer.frameLength();
    if (buffer.channels.empty() || len == 0 || buffer.sampleRate <= 0) return std::nullopt;

    const std::size_t leadIn = firstAudibleFrame(buffer);
    const double capacity = static_cast<double>(len) / rate + kRenderHeadroom;
    // Rubber Band counts frames in unsigned int.
    constexpr auto kMostFrames = std::numeric_limits<unsigned>::max();
    if (capacity > kMostFrames || len > kMostFrames) return std::nullopt;
    const auto& rubberBand = loadRubberBand();
    if (!rubberBand.functions) {
        kitLog().error("pitch and speed cannot be applied: %s", rubberBand.failure.c_str());
        return std::nullopt;
    }

    std::optional<PcmBuffer> rendered;
    try {
        if (len >= kRenderBlock) {
            rendered =
                stretch(*rubberBand.functions, buffer, rate, pitch, static_cast<std::size_t>(capacity));
        } else {
            // The short window gives no output at all for a few hundred frames; trailing silence lets
            // a very short sound through, and the tail trim below takes it off again.
            PcmBuffer padded = buffer;
            for (auto& channel : padded.channels)
                channel.resize(kRenderBlock, 0.0f);
            rendered =
                stretch(*rubberBand.functions, padded, rate, pitch, static_cast<std::size_t>(capacity));
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!rendered) return std::nullopt;

    // Cut the render's own latency but keep the input's silent lead-in, stretched by the rate; cut the
    // silent tail, never past the first kept frame.
    const std::size_t outLength = rendered->frameLength();
    const std::size_t first = firstAudibleFrame(*rendered);
    const auto stretchedLeadIn = static_cast<std::size_t>(static_cast<double>(leadIn) / rate);
    const std::size_t from = first > stretchedLeadIn ? first - stretchedLeadIn : 0;
    std::size_t to = outLength;
    while (to > from + 1 && !audibleAt(*rendered, to - 1))
        --to;
    to = std::min(std::max(to, from + 1), outLength);
    if (to < from + kShortestResult) return std::nullopt;

    for (auto& channel : rendered->channels) {
        channel.erase(channel.begin() + static_cast<std::ptrdiff_t>(to), channel.end());
        channel.erase(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(from));
        channel.shrink_to_fit();
    }
    return rendered;
}

std::shared_ptr<const PadBuffer> makePadBuffer(PcmBuffer buffer, const PadSettings& settings) {
    if (buffer.channels.empty() || buffer.frameLength() < kShortestResult) return nullptr;
    auto out = std::make_shared<PadBuffer>();
    out->l = std::move(buffer.channels[0]);
    if (buffer.channels.size() >= 2) out->r = std::move(buffer.channels[1]); // else mono: `l` plays on both
    out->sampleRate = buffer.sampleRate;
    out->loop = settings.isLooping;
    out->gate = settings.gate;
    // The volume is another program's number: a gain past 4 (3e38, say) only overflows the mix.
    out->gain = std::isnan(settings.volume) ? 0.0f : std::clamp(settings.volume, 0.0f, kMaxGain);
    return out;
}

std::shared_ptr<const PadBuffer> buildPadBuffer(const QString& url, const PadSettings& settings,
                                                QString* refusal) {
    const auto refuse = [&](const char* why) -> std::shared_ptr<const PadBuffer> {
        if (refusal) *refusal = QString::fromUtf8(why);
        return nullptr;
    };
    try {
        std::optional<PcmBuffer> buffer = loadPCM(url, refusal);
        if (!buffer) return nullptr;
        if (needsTrimStage(settings)) buffer = trimReverseEnvelope(*buffer, settings);
        bakeCharacter(*buffer, settings.tone, settings.drive, settings.crush, settings.pan);
        if (needsTimePitch(settings)) {
            holdBothSides(*buffer); // the stretcher's result depends on how many channels go in together
            buffer = renderTimePitch(*buffer, settings.pitch, settings.speed);
            if (!buffer) return refuse("pitch and speed could not be applied");
        }
        std::shared_ptr<const PadBuffer> pad = makePadBuffer(std::move(*buffer), settings);
        return pad ? pad : refuse("fewer than 2 frames left to play");
    } catch (const std::bad_alloc&) {
        return refuse("not enough memory to bake it"); // this pad stays empty; the others bake on
    }
}

std::vector<std::shared_ptr<const PadBuffer>> buildPadBuffers(const std::vector<PadSource>& sources,
                                                              const std::stop_token& stop,
                                                              std::vector<QString>* refusals) {
    std::vector<std::shared_ptr<const PadBuffer>> results(sources.size());
    if (refusals) refusals->assign(sources.size(), QString());
    runOnBakeThreads(sources.size(), stop, [&](std::size_t i) {
        if (sources[i].url)
            results[i] =
                buildPadBuffer(*sources[i].url, sources[i].settings, refusals ? &(*refusals)[i] : nullptr);
    });
    return results;
}

} // namespace q27
