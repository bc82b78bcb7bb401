#include "plugin/lv2/Instrument.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "plugin/lv2/TransportPosition.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>

namespace q27::lv2 {

namespace {

// MIDI messages one run can carry to the unit; more in one run are dropped.
constexpr std::size_t kMidiPerRun = 1024;
// How long an export waits for a kit whose loading makes no progress, as the offline renderer waits.
constexpr std::chrono::seconds kKitStall{30};

const LV2_URID_Map* findMap(const LV2_Feature* const* features) {
    for (const LV2_Feature* const* feature = features; feature && *feature; ++feature)
        if ((*feature)->URI && std::strcmp((*feature)->URI, LV2_URID__map) == 0 && (*feature)->data)
            return static_cast<const LV2_URID_Map*>((*feature)->data);
    return nullptr;
}

// Hosts do not always align their atom buffers as the atom types would want (one puts its sequence 4
// bytes off an 8-byte boundary), so every field is read by copying its bytes.
template <class T> T readAt(const std::uint8_t* at) noexcept {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

} // namespace

Instrument* Instrument::create(double sampleRate, const char* bundlePath, const LV2_Feature* const* features) {
    const LV2_URID_Map* map = findMap(features);
    if (!map || !map->map || !(sampleRate > 0)) return nullptr;
    const auto urid = [map](const char* uri) { return map->map(map->handle, uri); };
    const Urids urids{
        urid(LV2_ATOM__Sequence),
        urid(LV2_ATOM__Object),
        urid(LV2_ATOM__Blank),
        urid(LV2_ATOM__Resource),
        urid(LV2_ATOM__Float),
        urid(LV2_ATOM__Double),
        urid(LV2_ATOM__Int),
        urid(LV2_ATOM__Long),
        urid(LV2_MIDI__MidiEvent),
        urid(LV2_TIME__Position),
        urid(LV2_TIME__speed),
        urid(LV2_TIME__bar),
        urid(LV2_TIME__barBeat),
        urid(LV2_TIME__beatUnit),
        urid(LV2_TIME__beatsPerBar),
        urid(LV2_TIME__beatsPerMinute),
        urid(Q27_LV2_URI "#factoryPreset"),
    };
    if (bundlePath) paths::setBundleResourcesDir(QFile::decodeName(bundlePath) + "/resources");
    try {
        return new Instrument(sampleRate, urids);
    } catch (const std::exception&) { // the unit refused the rate, or memory ran out
        return nullptr;
    }
}

Instrument::Instrument(double sampleRate, const Urids& urids)
    : urids_(urids), sampleRate_(sampleRate), hosted_(sampleRate, kMaximumFrames, clock_),
      driver_(hosted_.renderBlock(), kMaximumFrames, sampleRate, clock_, kMidiPerRun) {
    for (std::size_t i = 0; i < stockKitNames_.size(); ++i)
        stockKitNames_[i] = Q27AudioUnit::factoryKitNames()[i].toStdString();
}

void Instrument::connectPort(std::uint32_t port, void* data) noexcept {
    switch (port) {
    case control:
        control_ = static_cast<const LV2_Atom_Sequence*>(data);
        break;
    case outLeft:
        left_ = static_cast<float*>(data);
        break;
    case outRight:
        right_ = static_cast<float*>(data);
        break;
    case freeWheel:
        freeWheel_ = static_cast<const float*>(data);
        break;
    default:
        break;
    }
}

void Instrument::activate() {
    const std::uint64_t failedLoads = unit().kitMark().failedLoads;
    try {
        hosted_.allocate();
    } catch (const std::exception&) {
        return; // the unit stays unallocated and renders silence
    }
    // The unit asks for its own kit when it has none: an export waits for that one too.
    int none = kNoKitWanted;
    if (!unit().table()->hasAnyPad() && wantedKit_.compare_exchange_strong(none, kAnyKitWanted))
        failedLoadsBeforeWish_.store(failedLoads);
}

void Instrument::deactivate() {
    if (unit().renderResourcesAllocated()) unit().deallocateRenderResources();
    if (overlapped_.load() && !overlapReported_) {
        overlapReported_ = true;
        kitLog().error("the host called run() from two threads at once; each call that found another inside "
                       "played silence");
    }
}

// One atomic exchange a call keeps every other part of the instance (clock, MIDI queue, unit) to one
// call at a time, in every build, without waiting.
void Instrument::run(std::uint32_t frames) noexcept {
    if (running_.exchange(true, std::memory_order_acquire)) {
        if (left_) std::fill_n(left_, frames, 0.0f);
        if (right_) std::fill_n(right_, frames, 0.0f);
        overlapped_.store(true, std::memory_order_relaxed);
        return;
    }
    runInside(frames);
    running_.store(false, std::memory_order_release);
}

void Instrument::runInside(std::uint32_t frames) noexcept {
    if (frames == 0) return;
    if (!left_ || !right_) { // nowhere to play: the clock still moves on
        if (left_) std::fill_n(left_, frames, 0.0f);
        if (right_) std::fill_n(right_, frames, 0.0f);
        clock_.advance(frames, sampleRate_);
        return;
    }
    if (freeWheel_ && *freeWheel_ > 0.5f) waitForWantedKit();

    runHeardAt_ = hostTimeNow(); // LV2 reports no output latency
    std::uint32_t rendered = 0;
    if (control_) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(control_);
        const auto sequence = readAt<LV2_Atom>(bytes);
        if (sequence.type == urids_.sequence) {
            const std::uint8_t* body = bytes + sizeof(LV2_Atom);
            const std::uint64_t size = sequence.size;
            for (std::uint64_t at = sizeof(LV2_Atom_Sequence_Body); at + sizeof(LV2_Atom_Event) <= size;) {
                const auto stamp = readAt<std::int64_t>(body + at);
                const auto atom = readAt<LV2_Atom>(body + at + sizeof(std::int64_t));
                at += sizeof(LV2_Atom_Event);
                if (at + atom.size > size) break;
                readEvent(stamp, atom, body + at, frames, rendered);
                at += lv2_atom_pad_size(atom.size);
            }
        }
    }
    renderUntil(frames, rendered);
}

void Instrument::readEvent(std::int64_t stamp, const LV2_Atom& atom, const std::uint8_t* body,
                           std::uint32_t frames, std::uint32_t& rendered) noexcept {
    // An event stamped before what is rendered (out of order) acts at once; one at or past the end
    // acts on the last frame.
    const auto frame = static_cast<std::uint32_t>(std::clamp<std::int64_t>(stamp, rendered, frames - 1));
    if (atom.type == urids_.midiEvent) {
        driver_.addMidi(frame - rendered, {body, std::min<std::size_t>(atom.size, 4)});
    } else if ((atom.type == urids_.object || atom.type == urids_.blank || atom.type == urids_.resource) &&
               atom.size >= sizeof(LV2_Atom_Object_Body)) {
        const auto object = readAt<LV2_Atom_Object_Body>(body);
        if (object.otype != urids_.position) return;
        renderUntil(frame, rendered); // the clock changes on the message's own frame
        readPosition(body + sizeof(LV2_Atom_Object_Body), body + atom.size);
    }
}

void Instrument::readPosition(const std::uint8_t* properties, const std::uint8_t* end) noexcept {
    const auto number = [this](const LV2_Atom& value, const std::uint8_t* data) -> std::optional<double> {
        double read;
        if (value.type == urids_.floatType && value.size >= sizeof(float))
            read = readAt<float>(data);
        else if (value.type == urids_.doubleType && value.size >= sizeof(double))
            read = readAt<double>(data);
        else if (value.type == urids_.intType && value.size >= sizeof(std::int32_t))
            read = readAt<std::int32_t>(data);
        else if (value.type == urids_.longType && value.size >= sizeof(std::int64_t))
            read = static_cast<double>(readAt<std::int64_t>(data));
        else
            return std::nullopt;
        if (!std::isfinite(read)) return std::nullopt;
        return read;
    };

    TransportPosition position;
    const auto size = static_cast<std::uint64_t>(end - properties);
    for (std::uint64_t at = 0; at + sizeof(LV2_Atom_Property_Body) <= size;) {
        const auto property = readAt<LV2_Atom_Property_Body>(properties + at);
        at += sizeof(LV2_Atom_Property_Body);
        if (at + property.value.size > size) break;
        const std::optional<double> value = number(property.value, properties + at);
        const LV2_URID key = property.key;
        if (key == urids_.speed)
            position.speed = value;
        else if (key == urids_.bar)
            position.bar = value;
        else if (key == urids_.barBeat)
            position.barBeat = value;
        else if (key == urids_.beatUnit)
            position.beatUnit = value;
        else if (key == urids_.beatsPerBar)
            position.beatsPerBar = value;
        else if (key == urids_.beatsPerMinute)
            position.beatsPerMinute = value;
        at += lv2_atom_pad_size(property.value.size);
    }
    setClockFromPosition(clock_, position);
}

void Instrument::renderUntil(std::uint32_t frame, std::uint32_t& rendered) noexcept {
    if (frame <= rendered) return;
    driver_.render(frame - rendered, left_ + rendered, right_ + rendered,
                   hostTimeAfter(runHeardAt_, rendered / sampleRate_));
    rendered = frame;
}

bool Instrument::wantedKitPlays(int wanted) noexcept {
    const std::shared_ptr<const PadTable> table = hosted_.unit().table();
    if (table->fromCompanion) return true; // the companion app's kit takes over whatever was asked
    if (wanted == kAnyKitWanted) return table->hasAnyPad();
    return table->name == stockKitNames_[static_cast<std::size_t>(wanted)];
}

// An export renders faster than real time from its first block: that block must already play the
// kit asked for (a restored preset, or the unit's own first kit). Freewheeling is not real time, so
// this may wait, as the offline renderer does: until the kit is installed, or every load asked for
// since the wish has ended without it (failed, or replaced by a later one), or loading has made no
// progress for 30 s.
void Instrument::waitForWantedKit() noexcept {
    int wanted = wantedKit_.load();
    if (wanted == kNoKitWanted) return;
    Q27AudioUnit::KitMark since{unit().kitMark().installs, failedLoadsBeforeWish_.load()};
    while (!wantedKitPlays(wanted)) {
        if (!unit().waitForKit(since, kKitStall).table) break;
        since.installs = unit().kitMark().installs; // another kit came first: wait for the next
    }
    wantedKit_.compare_exchange_strong(wanted, kNoKitWanted); // a newer wish stays
}

LV2_State_Status Instrument::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    const std::optional<AUAudioUnitPreset> preset = unit().currentPreset();
    if (!preset || preset->number < 0 || preset->number >= std::ssize(stockKitNames_)) return LV2_STATE_SUCCESS;
    const auto number = static_cast<std::int32_t>(preset->number);
    return store(handle, urids_.factoryPreset, &number, sizeof(number), urids_.intType,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Instrument::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const void* value = retrieve(handle, urids_.factoryPreset, &size, &type, &flags);
    // Anything but one of the stock kits' numbers leaves the kit as it is.
    if (!value || type != urids_.intType || size != sizeof(std::int32_t)) return LV2_STATE_SUCCESS;
    std::int32_t number;
    std::memcpy(&number, value, sizeof(number));
    if (number < 0 || number >= std::ssize(stockKitNames_)) return LV2_STATE_SUCCESS;
    failedLoadsBeforeWish_.store(unit().kitMark().failedLoads);
    wantedKit_.store(number);
    unit().setCurrentPreset(unit().factoryPresets().at(static_cast<std::size_t>(number)));
    return LV2_STATE_SUCCESS;
}

} // namespace q27::lv2
