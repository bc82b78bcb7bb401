#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace q27 {

class SessionSpool;

namespace test {
class TapeFiller;
}

// The tape that rolls behind the pads, seen from the reader's side: a ring of the most recent stereo
// audio as 16-bit frames, a ring of peaks (one per peakStride frames) and an optional ring of note
// events, all addressed in seconds behind live. Readers copy windows out; the deck leaves requests for
// whoever plays the tape. The tape owns its session spool. Main thread only, no lock.
class TapeCore final {
public:
    // One slot of the note ring; an empty slot has midi -1.
    struct Note {
        std::int64_t frame = 0;
        std::int32_t midi = -1;
        bool on = false;
    };

    // A note of a window, timed in seconds from the window's older end.
    struct WindowNote {
        double sec = 0;
        int midi = 0;
        bool on = false;

        bool operator==(const WindowNote&) const = default;
    };

    struct Audio {
        std::vector<float> left;
        std::vector<float> right;

        bool operator==(const Audio&) const = default;
    };

    // Audio since a frame, and the frame to ask from next time.
    struct AudioSince {
        std::vector<float> left;
        std::vector<float> right;
        std::int64_t end = 0;
    };

    static constexpr std::int64_t peakStride = 4800;
    static constexpr std::size_t noteSlots = 4096;

    // A tape of `seconds` (0 or more) with ten zero peaks per second and, when `trackNotes`, an empty
    // note ring. No audio storage is allocated.
    TapeCore(int seconds, bool trackNotes);
    ~TapeCore();
    TapeCore(const TapeCore&) = delete;
    TapeCore& operator=(const TapeCore&) = delete;

    // The session recorder of this tape, made on first use.
    SessionSpool& session();

    std::int64_t cap() const { return cap_; }
    std::int64_t total() const { return total_; }
    double sampleRate() const { return sampleRate_; }
    bool reviewing() const { return reviewing_; }
    bool playing() const { return playing_; }
    std::int64_t head() const { return head_; }
    std::int64_t seekRequest() const { return seekRequest_; }
    std::int64_t playEndRequest() const { return playEndRequest_; }

    // Asks the player to move the head to `behind` seconds before live, never older than the oldest
    // held frame.
    void seek(double behind);
    // Asks the player to stop playing `behind` seconds before live.
    void setPlayEnd(double behind);

    // The audio between two times behind live (the older end first); nothing unless the tape is
    // reviewing, or when the window is 0.05 s or shorter.
    std::optional<Audio> audio(double fromBehind, double toBehind) const;
    // The notes of a window, both ends included, oldest written first.
    std::vector<WindowNote> notes(double fromBehind, double toBehind) const;
    // `count` values for drawing the window, each the largest peak of its share of the window.
    std::vector<float> peaks(int count, double fromBehind, double toBehind) const;
    // The frames from `since` up to 0.1 s before live, never nearer than 0.1 s to the oldest slot
    // (the next to be overwritten).
    std::optional<AudioSince> audio(std::int64_t since) const;

    // The deck's requests, plain stores.
    std::int32_t playRequest = -1; // 1 play, 0 pause, -1 none
    bool liveRequest = false;
    bool loopSelection = false;
    bool capturing = true;

private:
    // Nothing in the program records onto the tape, so it has no writer API. The test tree's filler is
    // the one writer: it alone may reach the storage below.
    friend class test::TapeFiller;

    // The frames from start to end of a window given in seconds behind live (end is live - front).
    struct Window {
        std::int64_t start;
        std::int64_t end;
    };

    std::int64_t framesBehind(double seconds) const;
    std::int64_t heldFrames() const;
    Window window(double fromBehind, double toBehind) const;
    Audio frames(std::int64_t from, std::int64_t to) const;

    const bool trackNotes_;
    std::vector<std::int16_t> buf_; // 2 x cap_ samples, left then right; empty until a writer sets it up
    std::int64_t cap_ = 0;
    std::int64_t total_ = 0; // frames passed since the tape started: the live frame
    double sampleRate_ = 48000;
    std::vector<float> peaks_; // peak of stride k at k mod size
    bool reviewing_ = false;
    bool playing_ = false;
    std::int64_t head_ = 0;
    std::int64_t seekRequest_ = -1;
    std::int64_t playEndRequest_ = -1;
    std::vector<Note> noteRing_;
    std::size_t noteWrite_ = 0; // next slot to write; a scan from here meets the oldest first
    std::unique_ptr<SessionSpool> session_;
};

} // namespace q27
