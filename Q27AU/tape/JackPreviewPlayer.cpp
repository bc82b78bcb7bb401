#include "Q27AU/tape/JackPreviewPlayer.h"

#include "platform/JackClient.h"
#include "platform/Log.h"
#include "platform/OutsideFile.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace q27 {

namespace {

constexpr std::size_t chunkFrames = 2048;
constexpr std::size_t frameBytes = 2 * sizeof(float);
constexpr double ringSeconds = 1.0;
constexpr std::chrono::milliseconds kConnectionWait{500};

const Logger& tapeLog() {
    static const Logger logger("tape");
    return logger;
}

// What plays: the file, the client, the ring and the reader. Shared by the player and the threads that
// open and close its client, so that neither waits on the main thread for a server that may hang; the
// last of them to let go closes the client and frees the rest.
class Playback {
public:
    Playback(SNDFILE* file, const SF_INFO& info) : file_(file), info_(info) {}

    // Closes the client, unless its server shut it down: libjack closes that one (see leaveToLibjack).
    ~Playback() {
        stopping_.request_stop();
        if (reader_.joinable()) reader_.join();
        if (client_ && !serverGone_.load()) {
            if (active_) jack_->deactivate(client_);
            jack_->client_close(client_);
        }
        if (ring_) jack_->ringbuffer_free(ring_);
        if (resampler_) soxr_delete(resampler_);
        sf_close(file_);
    }
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // On a thread of its own: the client and everything it plays from. Without a server, or when the
    // player went first, it ends as a preview that finished.
    void connect() {
        const OpenedJackClient opened = openJackClient("q27-preview");
        if (!opened.client) tapeLog().info("preview: %s", opened.failure.c_str());
        client_ = opened.client;
        jack_ = opened.jack;
        const bool started = client_ && !stopping_.stop_requested() && start();
        if (!started) finished_.store(true, std::memory_order_release);
        {
            std::lock_guard lock(settling_);
            outcome_ = started ? Outcome::playable : Outcome::failed;
        }
        settled_.notify_all();
    }

    enum class Outcome { connecting, playable, failed };
    // Waits up to `limit` for connect() to end: a server that answers does so at once.
    Outcome waitForConnection(std::chrono::milliseconds limit) {
        std::unique_lock lock(settling_);
        settled_.wait_for(lock, limit, [&] { return outcome_ != Outcome::connecting; });
        return outcome_;
    }

    bool serverWentAway() const { return serverGone_.load(); }
    void play() { playing_.store(true, std::memory_order_release); }
    void stop() {
        playing_.store(false, std::memory_order_release);
        stopping_.request_stop();
    }
    bool isPlaying() const {
        return playing_.load(std::memory_order_acquire) && !finished_.load(std::memory_order_acquire);
    }

private:
    // Ports, ring, converter and reader; the client runs from here on, silent until play().
    bool start() {
        const JackFunctions& jack = *jack_;
        left_ = jack.port_register(client_, "out_L", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        right_ = jack.port_register(client_, "out_R", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!left_ || !right_) return false;
        const double rate = jack.get_sample_rate(client_);
        if (rate != info_.samplerate) {
            soxr_error_t error = nullptr;
            const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
            const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
            resampler_ = soxr_create(info_.samplerate, rate, 2, &error, &io, &quality, nullptr);
            if (error) return false;
        }
        ring_ = jack.ringbuffer_create(static_cast<std::size_t>(rate * ringSeconds) * frameBytes);
        if (!ring_) return false;
        scratch_.resize(std::max<std::size_t>(jack.get_buffer_size(client_), 4096) * 2);
        setJackCallbacks(jack, client_, callbacks_);
        reader_ = std::thread([this] { read(stopping_.get_token()); });
        if (jack.activate(client_) != 0) return false;
        active_ = true;
        connectToOutputs();
        return true;
    }

    void connectToOutputs() {
        const JackFunctions& jack = *jack_;
        const char** outputs =
            jack.get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
        if (!outputs) return;
        if (outputs[0]) {
            jack.connect(client_, jack.port_name(left_), outputs[0]);
            jack.connect(client_, jack.port_name(right_), outputs[1] ? outputs[1] : outputs[0]);
        }
        jack.free(outputs);
    }

    // The JACK process thread: no allocation, no waiting.
    static int process(jack_nframes_t frames, void* arg) noexcept {
        auto& self = *static_cast<Playback*>(arg);
        auto* left = static_cast<float*>(self.jack_->port_get_buffer(self.left_, frames));
        auto* right = static_cast<float*>(self.jack_->port_get_buffer(self.right_, frames));
        std::size_t done = 0;
        if (self.playing_.load(std::memory_order_acquire)) {
            // Read done first: once the reader is done, the space read after it is all there is.
            const bool readerDone = self.readerDone_.load(std::memory_order_acquire);
            while (done < frames) {
                const std::size_t take = std::min({self.jack_->ringbuffer_read_space(self.ring_) / frameBytes,
                                                   frames - done, self.scratch_.size() / 2});
                if (take == 0) break;
                self.jack_->ringbuffer_read(self.ring_, reinterpret_cast<char*>(self.scratch_.data()),
                                            take * frameBytes);
                for (std::size_t i = 0; i < take; ++i) {
                    left[done + i] = self.scratch_[2 * i];
                    right[done + i] = self.scratch_[2 * i + 1];
                }
                done += take;
            }
            if (readerDone && self.jack_->ringbuffer_read_space(self.ring_) < frameBytes)
                self.finished_.store(true, std::memory_order_release);
        }
        std::fill(left + done, left + frames, 0.0f);
        std::fill(right + done, right + frames, 0.0f);
        return 0;
    }

    static void shutDown(void* self) noexcept {
        auto& playback = *static_cast<Playback*>(self);
        playback.finished_.store(true);
        playback.serverGone_.store(true);
    }

    // The reader thread: the file in chunks, as stereo at the server's rate, into the ring.
    void read(const std::stop_token& stop) {
        const JackFunctions& jack = *jack_;
        const auto channels = static_cast<std::size_t>(info_.channels);
        std::vector<float> in(chunkFrames * channels);
        std::vector<float> stereo(chunkFrames * 2);
        const double ratio = jack.get_sample_rate(client_) / static_cast<double>(info_.samplerate);
        std::vector<float> converted((static_cast<std::size_t>(chunkFrames * ratio) + 256) * 2);
        while (!stop.stop_requested()) {
            const sf_count_t got = sf_readf_float(file_, in.data(), static_cast<sf_count_t>(chunkFrames));
            if (got <= 0) break;
            const auto count = static_cast<std::size_t>(got);
            for (std::size_t i = 0; i < count; ++i) {
                stereo[2 * i] = in[i * channels];
                stereo[2 * i + 1] = in[i * channels + (channels > 1 ? 1 : 0)];
            }
            if (!resampler_) {
                push(stereo.data(), count, stop);
                continue;
            }
            std::size_t used = 0;
            while (used < count && !stop.stop_requested()) {
                std::size_t taken = 0;
                std::size_t made = 0;
                soxr_process(resampler_, stereo.data() + 2 * used, count - used, &taken, converted.data(),
                             converted.size() / 2, &made);
                push(converted.data(), made, stop);
                used += taken;
                if (taken == 0 && made == 0) break;
            }
        }
        if (resampler_) {
            std::size_t made = 0;
            do {
                soxr_process(resampler_, nullptr, 0, nullptr, converted.data(), converted.size() / 2, &made);
                push(converted.data(), made, stop);
            } while (made > 0 && !stop.stop_requested());
        }
        readerDone_.store(true, std::memory_order_release);
    }

    // Whole frames into the ring, waiting while it is full.
    void push(const float* frames, std::size_t count, const std::stop_token& stop) {
        const JackFunctions& jack = *jack_;
        while (count > 0 && !stop.stop_requested()) {
            const std::size_t room = jack.ringbuffer_write_space(ring_) / frameBytes;
            if (room == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            const std::size_t take = std::min(room, count);
            jack.ringbuffer_write(ring_, reinterpret_cast<const char*>(frames), take * frameBytes);
            frames += 2 * take;
            count -= take;
        }
    }

    SNDFILE* file_;
    SF_INFO info_;
    jack_client_t* client_ = nullptr;
    const JackFunctions* jack_ = nullptr;
    jack_port_t* left_ = nullptr;
    jack_port_t* right_ = nullptr;
    jack_ringbuffer_t* ring_ = nullptr;
    soxr_t resampler_ = nullptr;
    std::vector<float> scratch_; // the process thread's
    std::atomic<bool> playing_{false};
    std::atomic<bool> readerDone_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> serverGone_{false};
    const JackCallbacks callbacks_{&Playback::process, nullptr, &Playback::shutDown, this};
    bool active_ = false;
    std::stop_source stopping_; // the player stopped or went: the reader ends, and no client starts
    std::thread reader_;
    std::mutex settling_;
    std::condition_variable settled_;
    Outcome outcome_ = Outcome::connecting;
};

class Player final : public PreviewPlayer {
public:
    Player(QString url, std::shared_ptr<Playback> playback)
        : url_(std::move(url)), playback_(std::move(playback)) {}
    // The sound stops at once; the client is closed on a thread of its own, which a hanging server may
    // keep for good, or left to libjack once its server went away.
    ~Player() override {
        playback_->stop();
        if (playback_->serverWentAway())
            leaveToLibjack(std::move(playback_));
        else
            std::thread([playback = std::move(playback_)]() mutable { playback.reset(); }).detach();
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void play() override {
        if (!stopped_) playback_->play();
    }
    void stop() override {
        stopped_ = true;
        playback_->stop();
    }
    bool isPlaying() const override { return playback_->isPlaying(); }
    const QString& url() const override { return url_; }

private:
    QString url_;
    std::shared_ptr<Playback> playback_;
    bool stopped_ = false;
};

} // namespace

std::unique_ptr<PreviewPlayer> JackPreviewPlayer::open(const QString& path) {
    OutsideFile outside = OutsideFile::open(path, outside_file_limit::kSample);
    if (!outside.isOpen()) {
        tapeLog().error("preview: %s", qPrintable(outside.reason()));
        return nullptr;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(outside.release(), SFM_READ, &info, SF_TRUE);
    if (!file) {
        tapeLog().error("preview: %s: %s", qPrintable(path), sf_strerror(nullptr));
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(file);
        return nullptr;
    }
    // The client opens on a thread of its own. A server that answers does so at once: no server means
    // no player, as does a client that cannot start. One that hangs keeps neither the caller nor the
    // program's end waiting: the player plays once it answers.
    auto playback = std::make_shared<Playback>(file, info);
    std::thread([playback] { playback->connect(); }).detach();
    if (playback->waitForConnection(kConnectionWait) == Playback::Outcome::failed) return nullptr;
    return std::make_unique<Player>(path, std::move(playback));
}

} // namespace q27
