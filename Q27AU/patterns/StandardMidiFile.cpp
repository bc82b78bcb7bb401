#include "Q27AU/patterns/StandardMidiFile.h"

#include <algorithm>
#include <limits>

namespace q27::StandardMidiFile {

namespace {

constexpr std::int64_t maxTick = std::numeric_limits<std::int64_t>::max();

std::int64_t saturatingAdd(std::int64_t tick, std::uint64_t delta) {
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
Quantity readQuantity(Bytes data, std::uint64_t& pos, std::uint64_t end) {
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
    if (division == 0 || (division & 0x8000)) return std::nullopt;
    return division;
}

std::optional<TrackReader::Message> TrackReader::next() {
    const std::uint64_t end = track_.size();
    while (!ended_ && pos_ < end) {
        const Quantity delta = readQuantity(track_, pos_, end);
        if (delta.end == Quantity::End::overlong) break;
        tick_ = saturatingAdd(tick_, delta.value);
        if (delta.end == Quantity::End::cut || pos_ >= end) break;

        std::uint8_t status;
        if (track_[pos_] & 0x80) {
            status = track_[pos_++];
            runningStatus_ = status;
        } else if (runningStatus_) {
            status = runningStatus_;
        } else {
            // A data byte with no status in force: taken as a message of two data bytes.
            if (end - pos_ < 2) break;
            pos_ += 2;
            continue;
        }

        if (status == 0xF0 || status == 0xF7) {
            runningStatus_ = 0;
            const Quantity length = readQuantity(track_, pos_, end);
            if (length.end == Quantity::End::overlong) break;
            pos_ += std::min(length.value, end - pos_);
            continue;
        }
        if (status == 0xFF) {
            runningStatus_ = 0;
            if (pos_ >= end) break;
            const std::uint8_t type = track_[pos_++];
            const Quantity length = readQuantity(track_, pos_, end);
            if (length.end == Quantity::End::overlong) break;
            const std::uint64_t size = std::min(length.value, end - pos_);
            const MetaEvent meta{tick_, type, track_.subspan(pos_, size)};
            pos_ += size;
            return meta;
        }
        if (status >= 0xF0) { // other system bytes: skipped as two data bytes
            if (end - pos_ < 2) break;
            pos_ += 2;
            continue;
        }

        const std::uint64_t dataBytes = (status >= 0xC0 && status <= 0xDF) ? 1 : 2;
        if (end - pos_ < dataBytes) break;
        const std::uint8_t data1 = track_[pos_];
        const std::uint8_t data2 = dataBytes == 2 ? track_[pos_ + 1] : 0;
        pos_ += dataBytes;
        return ChannelMessage{tick_, status, data1, data2};
    }
    ended_ = true;
    return std::nullopt;
}

std::vector<Bytes> trackChunks(Bytes data) {
    std::vector<Bytes> tracks;
    std::uint64_t pos = 14;
    while (pos + 8 <= data.size()) {
        const bool isTrack = std::equal(data.begin() + static_cast<std::ptrdiff_t>(pos),
                                        data.begin() + static_cast<std::ptrdiff_t>(pos + 4), "MTrk");
        const std::uint64_t length = readBigEndian(data, pos + 4, 4);
        const std::uint64_t next = pos + 8 + length;
        if (isTrack)
            tracks.push_back(data.subspan(pos + 8, std::min<std::uint64_t>(next, data.size()) - pos - 8));
        pos = next;
    }
    return tracks;
}

void walk(Bytes data, Visitor& visitor) {
    for (const Bytes track : trackChunks(data)) {
        TrackReader reader(track);
        while (const std::optional<TrackReader::Message> message = reader.next()) {
            if (const auto* channel = std::get_if<ChannelMessage>(&*message))
                visitor.channelMessage(*channel);
            else
                visitor.metaEvent(std::get<MetaEvent>(*message));
        }
        visitor.trackEnd(reader.tick());
    }
}

} // namespace q27::StandardMidiFile
