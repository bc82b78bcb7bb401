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

void walkTrack(Bytes data, std::uint64_t pos, const std::uint64_t end, Visitor& visitor) {
    std::int64_t tick = 0;
    std::uint8_t runningStatus = 0; // 0: none in force (a status byte has its top bit set)

    while (pos < end) {
        const Quantity delta = readQuantity(data, pos, end);
        if (delta.end == Quantity::End::overlong) break;
        tick = saturatingAdd(tick, delta.value);
        if (delta.end == Quantity::End::cut || pos >= end) break;

        std::uint8_t status;
        if (data[pos] & 0x80) {
            status = data[pos++];
            runningStatus = status;
        } else if (runningStatus) {
            status = runningStatus;
        } else {
            // A data byte with no status in force: taken as a message of two data bytes.
            if (end - pos < 2) break;
            pos += 2;
            continue;
        }

        if (status == 0xF0 || status == 0xF7) {
            runningStatus = 0;
            const Quantity length = readQuantity(data, pos, end);
            if (length.end == Quantity::End::overlong) break;
            pos += std::min(length.value, end - pos);
            continue;
        }
        if (status == 0xFF) {
            runningStatus = 0;
            if (pos >= end) break;
            const std::uint8_t type = data[pos++];
            const Quantity length = readQuantity(data, pos, end);
            if (length.end == Quantity::End::overlong) break;
            const std::uint64_t size = std::min(length.value, end - pos);
            visitor.metaEvent({tick, type, data.subspan(pos, size)});
            pos += size;
            continue;
        }
        if (status >= 0xF0) { // other system bytes: skipped as two data bytes
            if (end - pos < 2) break;
            pos += 2;
            continue;
        }

        const std::uint64_t dataBytes = (status >= 0xC0 && status <= 0xDF) ? 1 : 2;
        if (end - pos < dataBytes) break;
        const std::uint8_t data1 = data[pos];
        const std::uint8_t data2 = dataBytes == 2 ? data[pos + 1] : 0;
        pos += dataBytes;
        visitor.channelMessage({tick, status, data1, data2});
    }
    visitor.trackEnd(tick);
}

} // namespace

std::optional<int> ticksPerQuarter(Bytes data) {
    if (data.size() < 14 || !std::equal(data.begin(), data.begin() + 4, "MThd")) return std::nullopt;
    const int division = data[12] << 8 | data[13];
    if (division == 0 || (division & 0x8000)) return std::nullopt;
    return division;
}

void walk(Bytes data, Visitor& visitor) {
    std::uint64_t pos = 14;
    while (pos + 8 <= data.size()) {
        const bool isTrack = std::equal(data.begin() + static_cast<std::ptrdiff_t>(pos),
                                        data.begin() + static_cast<std::ptrdiff_t>(pos + 4), "MTrk");
        const std::uint64_t length = readBigEndian(data, pos + 4, 4);
        const std::uint64_t next = pos + 8 + length;
        if (isTrack) walkTrack(data, pos + 8, std::min<std::uint64_t>(next, data.size()), visitor);
        pos = next;
    }
}

} // namespace q27::StandardMidiFile
