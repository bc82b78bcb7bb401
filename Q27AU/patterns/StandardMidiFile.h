#pragma once
// The low-level walk through a Standard MIDI File, shared by everything that reads one: the header's
// timing, the track chunks, delta times, running status, and skipping of SysEx and system bytes.
// The bytes come from other programs, so every length is distrusted: positions are unsigned 64-bit
// and never pass the data's end, ticks saturate at the largest 64-bit value, and a variable-length
// number longer than four bytes ends its track.
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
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
    using Message = std::variant<ChannelMessage, MetaEvent>;

    explicit TrackReader(Bytes track) : track_(track) {}
    // The next channel message or meta event; none once the track has ended.
    std::optional<Message> next();
    // The tick reached so far; once next() has answered none, the track's end (see Visitor::trackEnd).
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

} // namespace q27::StandardMidiFile
