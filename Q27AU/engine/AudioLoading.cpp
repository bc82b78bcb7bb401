#include "Q27AU/engine/AudioLoading.h"

#include "Q27AU/engine/Q27AUShared.h"
#include "platform/OutsideFile.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

namespace q27 {

namespace {

constexpr std::size_t kConversionHeadroom = 64;
// Files are read and converted in pieces of this many samples, so a file is only ever held once: in
// the buffer that leaves here.
constexpr std::size_t kPieceSamples = 16384;

// The pieces one thread reads, splits and converts through, made once and reused for every piece of
// every file it loads. Never zero-filled: each piece is written before it is read.
struct PieceBuffers {
    std::unique_ptr<float[]> interleaved = std::make_unique_for_overwrite<float[]>(kPieceSamples);
    std::unique_ptr<float[]> left = std::make_unique_for_overwrite<float[]>(kPieceSamples);
    std::unique_ptr<float[]> right = std::make_unique_for_overwrite<float[]>(kPieceSamples);

    static PieceBuffers& ofThisThread() {
        thread_local PieceBuffers buffers;
        return buffers;
    }
};

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
struct ResamplerDeleter {
    void operator()(soxr_t resampler) const { soxr_delete(resampler); }
};

// libsndfile keeps the reason for a failed open in globals that every open on any thread rewrites,
// and its text buffer can be torn. Loads open one at a time, so that no other load replaces the
// number between this open's failure and its reading; the number's fixed text says why. Hands the
// descriptor to libsndfile, which closes it whether the open succeeds or not.
SNDFILE* openSoundFile(OutsideFile source, SF_INFO& info, int& error) {
    static std::mutex opening;
    const std::lock_guard lock(opening);
    SNDFILE* file = sf_open_fd(source.release(), SFM_READ, &info, SF_TRUE);
    error = file ? SF_ERR_NO_ERROR : sf_error(nullptr);
    return file;
}

std::atomic<std::uint64_t> progress{0};

// Why a file was not loaded: one line each, the path first.
std::nullopt_t logRefusal(const QString& path, const QString& why, QString* refusal) {
    Q27AUShared::log().error("load: %s: %s", qUtf8Printable(path), qUtf8Printable(why));
    if (refusal) *refusal = why;
    return std::nullopt;
}

// The file's first channel, and its second when `outputs` is 2, of `frames` interleaved frames, with
// every value that is not a finite number replaced by silence and the rest held within the loudest sample.
void splitChannels(const float* interleaved, std::size_t frames, int channels, std::size_t outputs,
                   float* const* out) {
    const auto stride = static_cast<std::size_t>(channels);
    const auto finite = [](float x) {
        return std::isfinite(x) ? std::clamp(x, -loadable::kLoudestSample, loadable::kLoudestSample) : 0.0f;
    };
    for (std::size_t c = 0; c < outputs; ++c)
        for (std::size_t i = 0; i < frames; ++i)
            out[c][i] = finite(interleaved[i * stride + c]);
}

// Where the pieces of a file go: appended to the result at 48 kHz, through a resampler otherwise.
// The result's channels only reserve their room, so no sample is written twice.
class StandardRateSink {
public:
    StandardRateSink(double rate, std::size_t frames, std::size_t channels, PieceBuffers& pieces)
        : pieces_(pieces) {
        capacity_ =
            rate == standardFormat.sampleRate
                ? frames
                : static_cast<std::size_t>(static_cast<double>(frames) * standardFormat.sampleRate / rate) +
                      kConversionHeadroom;
        out_.sampleRate = standardFormat.sampleRate;
        out_.channels.resize(channels);
        for (auto& channel : out_.channels) // never through a prototype: that would be one more copy
            channel.reserve(capacity_);
        if (rate == standardFormat.sampleRate) return;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t error = nullptr;
        resampler_.reset(soxr_create(rate, standardFormat.sampleRate, static_cast<unsigned>(channels), &error,
                                     &io, &quality, nullptr));
        if (error) resampler_.reset();
        if (!resampler_) error_ = QString("the resampler could not start: %1").arg(soxr_strerror(error));
    }

    const QString& error() const { return error_; }

    // Room for the next piece, of at most kPieceSamples frames at the file's rate: one array a channel.
    float* const* piece() { return pieceChannels_.data(); }

    // Takes the piece just written into piece().
    bool add(std::size_t frames) {
        if (!resampler_) {
            append(pieceChannels_.data(), frames);
            return true;
        }
        std::size_t used = 0;
        while (used < frames) {
            const float* from[] = {pieceChannels_[0] + used, pieceChannels_[1] + used};
            std::size_t took = 0;
            if (!convert(from, frames - used, &took)) return false;
            used += took;
        }
        return true;
    }

    // The whole file, at 48 kHz: absent when the resampler failed or ran out of room.
    std::optional<PcmBuffer> finish() {
        if (resampler_) {
            std::size_t before = 0;
            do {
                before = filled();
                if (!convert(nullptr, 0, nullptr)) return std::nullopt; // drains what the resampler holds
            } while (filled() > before);
        }
        return std::move(out_);
    }

private:
    std::size_t filled() const { return out_.channels[0].size(); }

    void append(const float* const* from, std::size_t frames) {
        for (std::size_t c = 0; c < out_.channels.size(); ++c)
            out_.channels[c].insert(out_.channels[c].end(), from[c], from[c] + frames);
    }

    // The resampler's output goes through the interleaved piece, split in two halves, which the
    // input no longer needs once it is split.
    bool convert(const float* const* inputs, std::size_t frames, std::size_t* took) {
        const std::size_t room = std::min(kPieceSamples / 2, capacity_ - filled());
        float* outputs[] = {pieces_.interleaved.get(), pieces_.interleaved.get() + kPieceSamples / 2};
        std::size_t produced = 0;
        const soxr_error_t error =
            soxr_process(resampler_.get(), inputs, frames, took, outputs, room, &produced);
        append(outputs, produced);
        if (error)
            error_ = QString("the conversion failed: %1").arg(error);
        else if (took && *took == 0 && produced == 0)
            error_ = "the conversion ran out of room";
        return error_.isEmpty();
    }

    PieceBuffers& pieces_;
    std::array<float*, standardFormat.channels> pieceChannels_{pieces_.left.get(), pieces_.right.get()};
    std::size_t capacity_ = 0;
    PcmBuffer out_;
    std::unique_ptr<soxr, ResamplerDeleter> resampler_;
    QString error_;
};

} // namespace

QString unloadableReason(const SF_INFO& info) {
    if (info.frames <= 0 || info.channels <= 0) return QStringLiteral("no audio in the file");
    if (info.samplerate < loadable::kLowestRate || info.samplerate > loadable::kHighestRate)
        return QStringLiteral("a sample rate of %1 Hz is outside 1 kHz to 768 kHz").arg(info.samplerate);
    if (static_cast<double>(info.frames) / info.samplerate > loadable::kLongestSeconds)
        return QStringLiteral("longer than 20 minutes");
    return {};
}

std::uint64_t loadProgress() {
    return progress.load(std::memory_order_relaxed);
}

void noteLoadProgress() {
    progress.fetch_add(1, std::memory_order_relaxed);
}

std::optional<PcmBuffer> loadPCM(const QString& path, QString* refusal) {
    const auto refuse = [&](const QString& why) { return logRefusal(path, why, refusal); };
    OutsideFile source = OutsideFile::open(path, outside_file_limit::kSample);
    if (!source.isOpen()) return refuse(source.reason().mid(path.size() + 2));
    SF_INFO info{};
    int openError = SF_ERR_NO_ERROR;
    const std::unique_ptr<SNDFILE, SoundFileCloser> file(openSoundFile(std::move(source), info, openError));
    if (!file) return refuse(sf_error_number(openError));
    if (const QString why = unloadableReason(info); !why.isEmpty()) return refuse(why);

    try {
        PieceBuffers& pieces = PieceBuffers::ofThisThread();
        const std::size_t channels = std::min<std::size_t>(static_cast<std::size_t>(info.channels),
                                                           standardFormat.channels);
        StandardRateSink sink(info.samplerate, static_cast<std::size_t>(info.frames), channels, pieces);
        if (!sink.error().isEmpty()) return refuse(sink.error());
        const std::size_t pieceFrames =
            std::max<std::size_t>(1, kPieceSamples / static_cast<std::size_t>(info.channels));
        sf_count_t total = 0;
        while (total < info.frames) {
            const sf_count_t want =
                std::min<sf_count_t>(static_cast<sf_count_t>(pieceFrames), info.frames - total);
            const sf_count_t got = sf_readf_float(file.get(), pieces.interleaved.get(), want);
            if (got <= 0) break;
            const auto frames = static_cast<std::size_t>(got);
            splitChannels(pieces.interleaved.get(), frames, info.channels, channels, sink.piece());
            if (!sink.add(frames)) return refuse(sink.error());
            total += got;
            noteLoadProgress();
        }
        if (sf_error(file.get()) != SF_ERR_NO_ERROR) return refuse(sf_strerror(file.get()));
        if (total == 0) return refuse("no audio could be read");
        std::optional<PcmBuffer> buffer = sink.finish();
        if (!buffer) return refuse(sink.error());
        return buffer;
    } catch (const std::bad_alloc&) {
        return refuse("not enough memory to hold it");
    }
}

} // namespace q27
