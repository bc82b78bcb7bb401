#pragma once
// The low-level walk through a Standard MIDI File, shared by everything that reads one: the header's
// timing, the track chunks, delta times, running status, and skipping of SysEx and system bytes.
// The bytes come from other programs, so every length is distrusted: positions are unsigned 64-bit
// and never pass the data's end, ticks saturate at the largest 64-bit value, and a variable-length
// number longer than four bytes ends its track.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace q27::StandardMidiFile {

using Bytes = std::span<const std::uint8_t>;

// Ticks a quarter note from the header, or nothing when the bytes do not start with a header or
// count time in time-code frames (which have no quarter notes) or in zero ticks.
std::optional<int> ticksPerQuarter(Bytes data);

// A channel voice message at its absolute tick. data2 is 0 for the one-data-byte messages
// (program change, channel pressure).
struct ChannelMessage {
    std::int64_t tick;
    std::uint8_t status;
    std::uint8_t data1;
    std::uint8_t data2;
};

// A meta event at its absolute tick; `bytes` is cut short when the file ends inside it.
struct MetaEvent {
    std::int64_t tick;
    std::uint8_t type;
    Bytes bytes;
};

// What a walk reports, track by track, in file order.
class Visitor {
public:
    virtual ~Visitor() = default;
    virtual void channelMessage(const ChannelMessage&) {}
    virtual void metaEvent(const MetaEvent&) {}
    // After each track chunk, with the tick the walk reached (the last delta time counts even when
    // the track is cut before its message).
    virtual void trackEnd(std::int64_t) {}
};

// The body of every "MTrk" chunk after the 14-byte header, in file order; other chunks are skipped
// and a chunk the data cuts short ends with the data.
std::vector<Bytes> trackChunks(Bytes data);

// One track's messages one at a time, for readers that interleave tracks as they go.
class TrackReader {
public:
    explicit TrackReader(Bytes track) : track_(track) {}
    // Hands the messages on in order, each to `onChannel` (a ChannelMessage) or `onMeta` (a
    // MetaEvent), for as long as the callback answers true. True when a callback stopped the walk
    // (the next call goes on after its message); false once the track has ended. The messages reach
    // the callbacks in registers and the walk keeps its place in registers from one to the next:
    // through memory either would cost more than the parsing.
    template <class OnChannel, class OnMeta> bool readWhile(OnChannel&& onChannel, OnMeta&& onMeta);
    // The tick reached so far; once readWhile() has answered false, the track's end (see
    // Visitor::trackEnd).
    std::int64_t tick() const { return tick_; }

private:
    Bytes track_;
    std::uint64_t pos_ = 0;
    std::int64_t tick_ = 0;
    std::uint8_t runningStatus_ = 0; // 0: none in force (a status byte has its top bit set)
    bool ended_ = false;
};

// Walks every track chunk (trackChunks) with a TrackReader. Any bytes are safe.
void walk(Bytes data, Visitor& visitor);

// The reader is defined here so that loops over messages compile into one piece: the render's
// timeline parses millions of them.
namespace detail {

inline constexpr std::int64_t maxTick = std::numeric_limits<std::int64_t>::max();

inline std::int64_t saturatingAdd(std::int64_t tick, std::uint64_t delta) {
    const auto room = static_cast<std::uint64_t>(maxTick - tick);
    return delta >= room ? maxTick : tick + static_cast<std::int64_t>(delta);
}

// A variable-length quantity: 7-bit groups, most significant first.
struct Quantity {
    enum class End { complete, cut, overlong };
    std::uint64_t value = 0;
    End end = End::complete;
};

// Cut: the data ended inside it, and the groups read so far count. Overlong: a fifth byte belongs
// to it, which no well-formed file writes.
inline Quantity readQuantity(Bytes data, std::uint64_t& pos, std::uint64_t end) {
    Quantity q;
    for (int groups = 0;; ++groups) {
        if (pos >= end) {
            q.end = Quantity::End::cut;
            return q;
        }
        if (groups == 4) {
            q.end = Quantity::End::overlong;
            return q;
        }
        const std::uint8_t byte = data[pos++];
        q.value = (q.value << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) return q;
    }
}

} // namespace detail

template <class OnChannel, class OnMeta> bool TrackReader::readWhile(OnChannel&& onChannel, OnMeta&& onMeta) {
    // The walk runs on locals and stores them back once: the bytes are read as characters, which
    // may alias the reader, so members would be stored and reloaded at every byte.
    if (ended_) return false;
    const std::uint64_t end = track_.size();
    std::uint64_t pos = pos_;
    std::int64_t tick = tick_;
    std::uint8_t runningStatus = runningStatus_;
    bool stopped = false;
    while (pos < end) {
        const detail::Quantity delta = detail::readQuantity(track_, pos, end);
        if (delta.end == detail::Quantity::End::overlong) break;
        tick = detail::saturatingAdd(tick, delta.value);
        if (delta.end == detail::Quantity::End::cut || pos >= end) break;

        std::uint8_t status;
        if (track_[pos] & 0x80) {
            status = track_[pos++];
            runningStatus = status;
        } else if (runningStatus) {
            status = runningStatus;
        } else {
            // A data byte with no status in force: taken as a message of two data bytes.
            if (end - pos < 2) break;
            pos += 2;
            continue;
        }

        if (status < 0xF0) { // channel messages first: they are nearly all of a file
            const std::uint64_t dataBytes = (status >= 0xC0 && status <= 0xDF) ? 1 : 2;
            if (end - pos < dataBytes) break;
            const std::uint8_t data1 = track_[pos];
            const std::uint8_t data2 = dataBytes == 2 ? track_[pos + 1] : 0;
            pos += dataBytes;
            if (onChannel(ChannelMessage{tick, status, data1, data2})) continue;
            stopped = true;
            break;
        }
        if (status == 0xFF) {
            runningStatus = 0;
            if (pos >= end) break;
            const std::uint8_t type = track_[pos++];
            const detail::Quantity length = detail::readQuantity(track_, pos, end);
            if (length.end == detail::Quantity::End::overlong) break;
            const std::uint64_t size = std::min(length.value, end - pos);
            const MetaEvent meta{tick, type, track_.subspan(pos, size)};
            pos += size;
            if (onMeta(meta)) continue;
            stopped = true;
            break;
        }
        if (status == 0xF0 || status == 0xF7) {
            runningStatus = 0;
            const detail::Quantity length = detail::readQuantity(track_, pos, end);
            if (length.end == detail::Quantity::End::overlong) break;
            pos += std::min(length.value, end - pos);
            continue;
        }
        // Other system bytes: skipped as two data bytes.
        if (end - pos < 2) break;
        pos += 2;
    }
    pos_ = pos;
    tick_ = tick;
    runningStatus_ = runningStatus;
    if (!stopped) ended_ = true;
    return stopped;
}

} // namespace q27::StandardMidiFile
