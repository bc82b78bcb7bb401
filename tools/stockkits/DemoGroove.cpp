#include "DemoGroove.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace q27::stockkits {
namespace {

constexpr int kTicksPerQuarter = 480;
constexpr int kTicksPerStep = kTicksPerQuarter / 4; // sixteenth notes
constexpr int kStepsPerBar = 16;
constexpr int kBars = 4;
constexpr int kNoteLength = kTicksPerStep / 2;
constexpr std::uint8_t kDrumChannel = 9;

// Pad notes, named by the layout the stock kits share; Colour and Perc1-3 differ most between kits.
enum Pad : std::uint8_t {
    Kick = 36,
    Snare = 37,
    ClosedHat = 38,
    OpenHat = 39,
    Kick2 = 40,
    Snare2 = 41,
    Clap = 42,
    Colour = 43,
    LowTom = 44,
    MidTom = 45,
    HighTom = 46,
    Crash = 47,
    Ride = 48,
    Perc1 = 49,
    Perc2 = 50,
    Perc3 = 51,
};

// One row per pad and bar: a character per step, 'X' accent, 'x' normal, 'o' ghost, '.' rest.
struct Row {
    int bar;
    Pad pad;
    std::string_view steps;
};

constexpr std::array kRows{
    // Bar 1: the groove, opened by the crash.
    Row{0, Kick, "X.....x...x....."},
    Row{0, Snare, "....X.......X..."},
    Row{0, ClosedHat, "x.o.x.o.x.o.x..."},
    Row{0, OpenHat, "..............x."},
    Row{0, Crash, "X..............."},
    Row{0, Perc1, "......x.......x."},
    // Bar 2: a second kick, the second snare ghosted, the colour between the hats.
    Row{1, Kick, "X.....x..x......"},
    Row{1, Kick2, "..........x....."},
    Row{1, Snare, "....X.......X..."},
    Row{1, Snare2, ".o.......o.....o"},
    Row{1, ClosedHat, "x...x...x...x..."},
    Row{1, Colour, "..o...o...o...o."},
    Row{1, Perc2, "...........x...."},
    // Bar 3: on the ride, with the clap doubling the backbeat.
    Row{2, Kick, "X.....x...x....."},
    Row{2, Snare, "....X.......X..."},
    Row{2, Clap, "....x.......x..."},
    Row{2, Ride, "X.x.X.x.X.x.X.x."},
    Row{2, Perc3, "...............x"},
    // Bar 4: a tom fill down the kit.
    Row{3, Kick, "X.....x........."},
    Row{3, Snare, "....X.....o.x..."},
    Row{3, ClosedHat, "x.o.x.o........."},
    Row{3, HighTom, "........X.x....."},
    Row{3, MidTom, "............X.x."},
    Row{3, LowTom, "..............XX"},
};

struct Event {
    int tick;
    bool on;
    std::uint8_t note;
    std::uint8_t velocity;
};

// The stock kits' loudest sounds peak at -6 dBFS and voices add up without a limiter; these
// velocities keep the hits that land together (the crash on the kick) under -1 dBFS on every kit.
std::uint8_t velocityOf(char step) {
    return step == 'X' ? 100 : step == 'x' ? 80 : 50;
}

void put(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes)
        out.push_back(b);
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putVariableLength(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::array<std::uint8_t, 4> groups{};
    int count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value > 0);
    while (count-- > 0)
        out.push_back(groups[count] | (count > 0 ? 0x80 : 0x00));
}

} // namespace

std::vector<std::uint8_t> demoGrooveMidi() {
    std::vector<Event> events;
    for (const Row& row : kRows)
        for (int step = 0; step < kStepsPerBar; ++step) {
            const char c = row.steps[step];
            if (c == '.') continue;
            const int tick = (row.bar * kStepsPerBar + step) * kTicksPerStep;
            events.push_back({tick, true, row.pad, velocityOf(c)});
            events.push_back({tick + kNoteLength, false, row.pad, 0});
        }
    // Offs before ons at the same tick, so a note that repeats is never cut by its own release.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : !a.on && b.on;
    });

    std::vector<std::uint8_t> track;
    const auto meta = [&](std::uint8_t type, std::string_view data) {
        put(track, {0x00, 0xFF, type, static_cast<std::uint8_t>(data.size())});
        for (char c : data)
            track.push_back(static_cast<std::uint8_t>(c));
    };
    meta(0x03, "Q-27 demo groove");
    meta(0x51, "\x07\xA1\x20");     // 500000 microseconds per quarter: 120 BPM
    meta(0x58, "\x04\x02\x18\x08"); // 4/4
    int now = 0;
    for (const Event& e : events) {
        putVariableLength(track, static_cast<std::uint32_t>(e.tick - now));
        now = e.tick;
        put(track, {static_cast<std::uint8_t>((e.on ? 0x90 : 0x80) | kDrumChannel), e.note, e.velocity});
    }
    putVariableLength(track, static_cast<std::uint32_t>(kBars * kStepsPerBar * kTicksPerStep - now));
    put(track, {0xFF, 0x2F, 0x00});

    std::vector<std::uint8_t> file;
    put(file, {'M', 'T', 'h', 'd'});
    putBigEndian(file, 6, 4);
    putBigEndian(file, 0, 2); // format 0: one track
    putBigEndian(file, 1, 2);
    putBigEndian(file, kTicksPerQuarter, 2);
    put(file, {'M', 'T', 'r', 'k'});
    putBigEndian(file, static_cast<std::uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

} // namespace q27::stockkits
