#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>

namespace q27 {

// Files that other programs write (kit.json, kit samples, kit folder entries, MIDI files, the
// settings file, dropped files) are opened only through here: without blocking, so a FIFO never
// stalls a thread; only when they are regular files; and only up to a size that fits their kind,
// so a link to /dev/zero or a runaway file cannot exhaust memory.
namespace outside_file_limit {
inline constexpr std::int64_t kKitJson = std::int64_t{1} << 20;
inline constexpr std::int64_t kMidi = std::int64_t{64} << 20;
inline constexpr std::int64_t kSample = std::int64_t{2} << 30;
// The files this program writes and reads back at start-up: what is there may not be its own, and
// it is decoded on the main thread before the window answers, so each is capped well above the most
// this program writes into it and a larger one is set aside unread. 160 pads of state.json, with
// bookmarks of the longest paths, stay under 1.5 MiB; 80 pattern slots of 8 full bars of 16 pads
// under 10 MiB (the user's pattern presets are patterns too); the bars of 80 slots under 2 KiB; the
// settings (bank names, slots, levels) a few KiB.
inline constexpr std::int64_t kSettings = std::int64_t{1} << 20;
inline constexpr std::int64_t kPadState = std::int64_t{4} << 20;
inline constexpr std::int64_t kPatterns = std::int64_t{16} << 20;
inline constexpr std::int64_t kPatternBars = std::int64_t{64} << 10;
} // namespace outside_file_limit

enum class OutsideFileStatus { Opened, Missing, NotRegular, TooLarge, Unreadable };

// An open descriptor of a regular file, closed with the object unless released.
class OutsideFile {
public:
    OutsideFile() = default;
    OutsideFile(OutsideFile&& other) noexcept;
    OutsideFile& operator=(OutsideFile&& other) noexcept;
    OutsideFile(const OutsideFile&) = delete;
    OutsideFile& operator=(const OutsideFile&) = delete;
    ~OutsideFile();

    // Opens `path` for reading. Never blocks on a FIFO or device; refuses anything that is not a
    // regular file once links are followed, and a file larger than `maxBytes`.
    static OutsideFile open(const QString& path, std::int64_t maxBytes);

    OutsideFileStatus status() const { return status_; }
    bool isOpen() const { return status_ == OutsideFileStatus::Opened; }
    // Why the file was refused, for one log line ("… is not a regular file"); empty when open.
    const QString& reason() const { return reason_; }
    std::int64_t size() const { return size_; }
    int descriptor() const { return fd_; }
    // Hands the descriptor to a library that closes it itself (sf_open_fd with close_desc).
    int release();

    // The whole content, at most the limit it was opened with; false when reading failed or the
    // file grew past the limit while being read (then reason() says so).
    bool readAll(QByteArray& out);

private:
    int fd_ = -1;
    OutsideFileStatus status_ = OutsideFileStatus::Missing;
    QString path_;
    QString reason_;
    std::int64_t size_ = 0;
    std::int64_t maxBytes_ = 0;
};

struct OutsideFileRead {
    OutsideFileStatus status = OutsideFileStatus::Missing;
    QByteArray bytes;
    QString reason;
    bool ok() const { return status == OutsideFileStatus::Opened; }
};

// Opens and reads the whole file in one step.
OutsideFileRead readOutsideFile(const QString& path, std::int64_t maxBytes);

} // namespace q27
