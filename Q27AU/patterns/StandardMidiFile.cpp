/*
 * Finds the track chunks of a MIDI file held in memory and passes their events to a visitor, one
 * track after another. The chunks are views into the caller's bytes, and only ticksPerQuarter()
 * looks at the header's signature.
 */
#include "Q27AU/patterns/StandardMidiFile.h"

#include <algorithm>

namespace q27::StandardMidiFile {

namespace {

// Does no bounds check: the caller makes sure that count bytes exist from pos on.
std::uint64_t readBigEndian(Bytes data, std::uint64_t pos, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | data[pos + static_cast<std::uint64_t>(i)];
    return value;
}

} // namespace

std::optional<int> ticksPerQuarter(Bytes data) {
    if (data.size() < 14 || !std::equal(data.begin(), data.begin() + 4, "MThd")) return std::nullopt;
    const int division = data[12] << 8 | data[13];
    // A set top bit means SMPTE time instead of ticks per quarter note. The bytes 01 E0 give 480.
    if (division == 0 || (division & 0x8000)) return std::nullopt;
    return division;
}

std::vector<Bytes> trackChunks(Bytes data) {
    std::vector<Bytes> tracks;
    std::uint64_t pos = 14;
    while (pos + 8 <= data.size()) {
        const bool isTrack = std::equal(data.begin() + static_cast<std::ptrdiff_t>(pos),
                                        data.begin() + static_cast<std::ptrdiff_t>(pos + 4), "MTrk");
        const std::uint64_t length = readBigEndian(data, pos + 4, 4);
        const std::uint64_t next = pos + 8 + length;
        // A track claiming more than is left is cut at the end: in 30 bytes, a chunk at 14 with
        // length 100 yields 8 bytes. Other chunk types are stepped over.
        if (isTrack)
            tracks.push_back(data.subspan(pos + 8, std::min<std::uint64_t>(next, data.size()) - pos - 8));
        pos = next;
    }
    return tracks;
}

void walk(Bytes data, Visitor& visitor) {
    for (const Bytes track : trackChunks(data)) {
        TrackReader reader(track);
        reader.readWhile(
            [&](const ChannelMessage& message) {
                visitor.channelMessage(message);
                return true;
            },
            [&](const MetaEvent& meta) {
                visitor.metaEvent(meta);
                return true;
            });
        visitor.trackEnd(reader.tick());
    }
}

} // namespace q27::StandardMidiFile
