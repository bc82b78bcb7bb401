/*
 * Collects raw MIDI events per track and turns them into a Standard MIDI File on request. The
 * named helpers all encode their bytes and pass them to event(), which appends to the latest
 * track. Sorting and the change from absolute to delta times happen only in bytes(), so events may
 * be added in any tick order. write() saves what bytes() returns.
 */
#pragma once
// Standard MIDI Files for tests and benchmarks, built from events at absolute ticks.
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace q27::test {

// A Standard MIDI File with quarter-note timing, one track per `track()`.
class MidiFileBuilder {
public:
    explicit MidiFileBuilder(int ticksPerQuarter) : division_(ticksPerQuarter) {}

    MidiFileBuilder& track() {
        tracks_.emplace_back();
        return *this;
    }
    // Events of the current track at absolute ticks; events of one tick keep the order given.
    MidiFileBuilder& event(std::int64_t tick, std::vector<std::uint8_t> bytes) {
        // Events added before any track() call open the first track themselves.
        if (tracks_.empty()) track();
        tracks_.back().push_back({tick, std::move(bytes)});
        return *this;
    }
    MidiFileBuilder& noteOn(std::int64_t tick, int note, int velocity = 127, int channel = 9) {
        // Channels count from 0 and must stay within 0 to 15 to leave the status bits alone; the
        // default 9 gives 0x99.
        return event(tick, {std::uint8_t(0x90 | channel), std::uint8_t(note), std::uint8_t(velocity)});
    }
    MidiFileBuilder& noteOff(std::int64_t tick, int note, int channel = 9) {
        return event(tick, {std::uint8_t(0x80 | channel), std::uint8_t(note), 0});
    }
    MidiFileBuilder& controller(std::int64_t tick, int number, int value, int channel = 0) {
        return event(tick, {std::uint8_t(0xB0 | channel), std::uint8_t(number), std::uint8_t(value)});
    }
    MidiFileBuilder& tempo(std::int64_t tick, std::uint32_t microsPerQuarter) {
        // The tempo takes three bytes, high byte first: 500000 is 0x07A120, stored as 07 A1 20.
        // Bits above the 24th are dropped.
        return event(tick, {0xFF, 0x51, 0x03, std::uint8_t(microsPerQuarter >> 16),
                            std::uint8_t(microsPerQuarter >> 8), std::uint8_t(microsPerQuarter)});
    }
    // A track name (meta event 3) shorter than 128 bytes.
    MidiFileBuilder& trackName(std::int64_t tick, const std::string& name) {
        // The length is a variable-length quantity, which fits in one byte only below 128.
        std::vector<std::uint8_t> bytes{0xFF, 0x03, std::uint8_t(name.size())};
        bytes.insert(bytes.end(), name.begin(), name.end());
        return event(tick, std::move(bytes));
    }
    // The current track's end-of-track event; without one the track ends with its last event.
    MidiFileBuilder& end(std::int64_t tick) { return event(tick, {0xFF, 0x2F, 0x00}); }

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> file{'M', 'T', 'h', 'd'};
        appendBigEndian(file, 6, 4);
        // Format 0 holds a single track; format 1 holds several played together.
        appendBigEndian(file, tracks_.size() > 1 ? 1 : 0, 2);
        appendBigEndian(file, tracks_.size(), 2);
        appendBigEndian(file, static_cast<std::uint64_t>(division_), 2);
        // Copied, since sorting must not change the builder: bytes() is const and more events can
        // follow.
        for (std::vector<Event> events : tracks_) {
            std::stable_sort(events.begin(), events.end(),
                             [](const Event& a, const Event& b) { return a.tick < b.tick; });
            std::vector<std::uint8_t> body;
            std::int64_t now = 0;
            for (const Event& e : events) {
                // Stored times are gaps from the previous event: ticks 0, 480, 480 become 0, 480,
                // 0. Ticks must not be negative, or the first gap would wrap to a huge unsigned
                // value.
                appendQuantity(body, static_cast<std::uint64_t>(e.tick - now));
                now = e.tick;
                body.insert(body.end(), e.bytes.begin(), e.bytes.end());
            }
            file.insert(file.end(), {'M', 'T', 'r', 'k'});
            // The chunk's length precedes its content, so the body is built separately first.
            appendBigEndian(file, body.size(), 4);
            file.insert(file.end(), body.begin(), body.end());
        }
        return file;
    }

    bool write(const QString& path) const {
        QFile file(path);
        const std::vector<std::uint8_t> data = bytes();
        return file.open(QIODevice::WriteOnly) &&
               file.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size())) ==
                   static_cast<qint64>(data.size());
    }

private:
    struct Event {
        std::int64_t tick;
        std::vector<std::uint8_t> bytes;
    };

    // Seven bits per byte, highest group first, with the top bit set on all but the last: 480
    // becomes 83 60. Zero still yields one byte.
    static void appendQuantity(std::vector<std::uint8_t>& out, std::uint64_t value) {
        std::vector<std::uint8_t> groups{std::uint8_t(value & 0x7F)};
        while (value >>= 7)
            groups.insert(groups.begin(), std::uint8_t(0x80 | (value & 0x7F)));
        out.insert(out.end(), groups.begin(), groups.end());
    }
    // Writes the lowest `bytes` bytes of the value, high byte first: 480 in two bytes is 01 E0.
    static void appendBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            out.push_back(std::uint8_t(value >> (8 * i)));
    }

    int division_;
    std::vector<std::vector<Event>> tracks_;
};

} // namespace q27::test
