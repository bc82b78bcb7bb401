// The Standard MIDI File reader behind GravelPatternFile::read. The bytes come from other programs
// and from the user's shelf: the shared walk (StandardMidiFile) keeps positions and ticks safe, and
// a tick is capped here before it becomes a step, so no arithmetic downstream can overflow.

#include "Q27AU/patterns/GravelPatternFile.h"

#include "Q27AU/patterns/PatternText.h"
#include "Q27AU/patterns/StandardMidiFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace q27::GravelPatternFile {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::int64_t maxTick = std::numeric_limits<std::int64_t>::max();
// Far past any real file (years of music at 960 ticks a quarter); steps stay below 2^42 and bar
// counts below 2^38 even at one tick a quarter.
constexpr std::int64_t quantisedTickCap = std::int64_t{1} << 40;

struct ClosedNote {
    std::int64_t start;
    int note;
    int velocity;
    std::int64_t end;
};

// Pairs note-ons with their note-offs track by track and keeps the meta events a pattern uses.
class SmfReader : public StandardMidiFile::Visitor {
public:
    std::optional<std::string> trackName;
    std::optional<std::uint32_t> tempo; // microseconds a quarter
    std::optional<Key> fileKey;
    std::optional<Role> tagRole;
    std::optional<std::string> tagFeel;
    bool drumChannelSeen = false;
    std::int64_t longestTrack = 0;
    std::vector<ClosedNote> closedNotes; // in closing order

    void channelMessage(const StandardMidiFile::ChannelMessage& message) override {
        const std::int64_t tick = message.tick;
        const int note = message.data1;
        const int velocity = message.data2;
        const int channel = message.status & 0x0F;
        const int kind = message.status & 0xF0;
        const auto index = static_cast<std::uint16_t>(channel * 256 + note);
        OpenNote& slot = openNotes_[index];
        if (kind == 0x90 && velocity > 0) {
            if (channel == 9) drumChannelSeen = true;
            if (slot.open)
                closedNotes.push_back({slot.start, note, slot.velocity, tick});
            else
                opened_.push_back(index);
            slot = OpenNote{true, tick, velocity};
        } else if (kind == 0x80 || kind == 0x90) {
            if (slot.open) closedNotes.push_back({slot.start, note, slot.velocity, tick});
            slot.open = false;
        }
    }

    void trackEnd(std::int64_t tick) override {
        // Notes left open last to the track's end, and at least one tick; they close in channel
        // and note order. Only what this track opened is reset for the next.
        std::sort(opened_.begin(), opened_.end());
        opened_.erase(std::unique(opened_.begin(), opened_.end()), opened_.end());
        for (std::uint16_t index : opened_) {
            OpenNote& slot = openNotes_[index];
            if (slot.open) {
                const std::int64_t oneTickOn = slot.start < maxTick ? slot.start + 1 : maxTick;
                closedNotes.push_back({slot.start, index % 256, slot.velocity, std::max(tick, oneTickOn)});
            }
            slot = OpenNote{};
        }
        opened_.clear();
        longestTrack = std::max(longestTrack, tick);
    }

    void metaEvent(const StandardMidiFile::MetaEvent& meta) override {
        const Bytes bytes = meta.bytes;
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        switch (meta.type) {
        case 0x01:
            if (patterntext::isValidUtf8(text) && text.starts_with("GRAVEL PATTERN")) readTag(text);
            break;
        case 0x03:
            if (!trackName && patterntext::isValidUtf8(text)) trackName = std::string(text);
            break;
        case 0x51:
            if (!tempo && bytes.size() == 3)
                tempo = static_cast<std::uint32_t>(bytes[0] << 16 | bytes[1] << 8 | bytes[2]);
            break;
        case 0x59:
            if (!fileKey && bytes.size() == 2)
                fileKey = Key::fromSharpsFlats(static_cast<std::int8_t>(bytes[0]), bytes[1] == 1);
            break;
        case 0x2F:
            longestTrack = std::max(longestTrack, meta.tick);
            break;
        default:
            break;
        }
    }

private:
    struct OpenNote {
        bool open = false;
        std::int64_t start = 0;
        int velocity = 0;
    };

    // "GRAVEL PATTERN · LO-FI · DRUMS": the feel, then the role. The last tag wins.
    void readTag(std::string_view text) {
        const auto parts = patterntext::trimmedPartsAtMiddleDot(text);
        tagRole = Role::fromRawValue(parts.back());
        if (parts.size() >= 3 && !parts[1].empty()) tagFeel = std::string(parts[1]);
    }

    // Indexed by channel x 256 + note number (a data byte may carry any value in a broken file).
    std::vector<OpenNote> openNotes_ = std::vector<OpenNote>(std::size_t{16} * 256);
    std::vector<std::uint16_t> opened_; // indexes opened in the current track
};

std::int64_t roundedHalfAway(double value) {
    return static_cast<std::int64_t>(std::round(value));
}

std::int64_t ticksToSteps(std::int64_t ticks, double ticksPerStep) {
    return roundedHalfAway(static_cast<double>(std::min(ticks, quantisedTickCap)) / ticksPerStep);
}

} // namespace

std::optional<Pattern> read(std::span<const std::uint8_t> midi, std::string_view label,
                            std::optional<Role> role) {
    const std::optional<int> division = StandardMidiFile::ticksPerQuarter(midi);
    if (!division) return std::nullopt;
    const double ticksPerStep = *division / 4.0;

    SmfReader reader;
    StandardMidiFile::walk(midi, reader);

    std::stable_sort(reader.closedNotes.begin(), reader.closedNotes.end(),
                     [](const ClosedNote& a, const ClosedNote& b) {
                         return a.start != b.start ? a.start < b.start : a.note < b.note;
                     });
    Pattern pattern;
    std::unordered_set<std::uint64_t> taken; // step x 256 + note number
    std::int64_t lastStep = -1;
    for (const ClosedNote& closed : reader.closedNotes) {
        const std::int64_t step = ticksToSteps(closed.start, ticksPerStep);
        if (!taken.insert(static_cast<std::uint64_t>(step) * 256 + static_cast<std::uint64_t>(closed.note))
                 .second)
            continue;
        const std::int64_t lengthTicks =
            std::min(closed.end, quantisedTickCap) - std::min(closed.start, quantisedTickCap);
        pattern.notes.push_back({step, closed.note, std::clamp(closed.velocity, 1, 127),
                                 std::max<std::int64_t>(1, roundedHalfAway(double(lengthTicks) / ticksPerStep))});
        lastStep = std::max(lastStep, step);
    }

    // Bars come from the content: the longest track or the last note, whichever reaches further.
    const std::int64_t steps = std::max(ticksToSteps(reader.longestTrack, ticksPerStep), lastStep + 1);
    pattern.bars = std::max<std::int64_t>(1, (steps + 15) / 16);

    const Label fromLabel = parseLabel(label);
    if (reader.trackName && !reader.trackName->empty())
        pattern.name = *reader.trackName;
    else if (!fromLabel.name.empty())
        pattern.name = fromLabel.name;
    else
        pattern.name = "PATTERN";

    if (role)
        pattern.role = *role;
    else if (reader.tagRole)
        pattern.role = *reader.tagRole;
    else
        pattern.role = reader.drumChannelSeen ? Role::drums : Role::other;

    if (reader.tempo)
        pattern.bpm = std::round(60'000'000.0 / std::max<std::uint32_t>(*reader.tempo, 1) * 100) / 100;
    else if (fromLabel.bpm)
        pattern.bpm = static_cast<double>(*fromLabel.bpm);

    if (pattern.role.isTonal()) pattern.key = reader.fileKey ? reader.fileKey : fromLabel.key;
    pattern.feel = reader.tagFeel;
    return pattern;
}

} // namespace q27::GravelPatternFile
