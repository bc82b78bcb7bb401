// The pattern panel's actions and the pattern grid's edits, all on the current bank's lit slot.
// Playback is never restaged here: while a pattern plays the step follower restages it at every
// sixteenth, so each change sounds from the next step on.
#include "Q27AU/device/GridGestures.h"
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/model/Q27Model.h"
#include "Q27AU/patterns/PatternSection.h"

#include <algorithm>

namespace q27 {

// The cycle is 1, 2, 4, 8 and back to 1; any other count joins it at 4.
std::int64_t Q27DeviceScreen::nextBarCount(std::int64_t bars) {
    switch (bars) {
    case 1:
        return 2;
    case 2:
        return 4;
    case 4:
        return 8;
    case 8:
        return 1;
    default:
        return 4; // 3, 5, 6 or 7 from a stored file
    }
}

std::int64_t Q27DeviceScreen::playingBar() const {
    // Counts from 0 within the lit slot, because followSixteenth() stores the step inside the slot
    // and not the step of the whole chain.
    return currentStep() / PatternStore::stepsPerBar;
}

std::int64_t Q27DeviceScreen::shownBar() const {
    const std::int64_t bars = model_.patternStore().bars(model_.currentBankIndex());
    // A pin wins over the playing bar. The clamp covers a bar past the slot's end: bar 3 of a
    // two-bar slot shows bar 1. It needs at least one bar, since std::clamp is undefined when the
    // upper bound is below the lower.
    return std::clamp(pinnedBar().value_or(playingBar()), std::int64_t(0), bars - 1);
}

bool Q27DeviceScreen::litSlotEmpty() const {
    return model_.events(model_.currentBankIndex()).empty();
}

std::optional<std::string> Q27DeviceScreen::slotSection(std::int64_t slot) const {
    return PatternSection::section(int(model_.currentBankIndex()), int(slot), *defaults_);
}

void Q27DeviceScreen::openPatterns() {
    setShowPatterns(true);
}

void Q27DeviceScreen::togglePatternExpanded() {
    panel_.setPatternExpanded(!patternExpanded());
}

void Q27DeviceScreen::selectSlot(std::int64_t slot) {
    model_.patternStore().setCurrentSlot(slot, model_.currentBankIndex());
    // A pin belongs to the slot it was set on. Playback comes through here too, by
    // lightPlayingSlot(), so a chain moving to another slot also drops the pin.
    panel_.setPinnedBar(std::nullopt);
}

void Q27DeviceScreen::copyLitSlot(std::int64_t to) {
    PatternStore& store = model_.patternStore();
    const std::int64_t bank = model_.currentBankIndex();
    const std::int64_t from = store.currentSlot(bank);
    // The store ignores a slot outside the eight; its tag must stay as it is then too.
    if (from == to || to < 0 || to >= PatternStore::slotCount) return;
    store.copySlot(bank, from, to);
    // The section tag is kept in the defaults, apart from the pattern, so it is copied on its own;
    // a source without a tag hands on none.
    PatternSection::setSection(slotSection(from), int(bank), int(to), *defaults_);
}

void Q27DeviceScreen::toggleLinkAction() {
    PatternStore& store = model_.patternStore();
    const std::int64_t bank = model_.currentBankIndex();
    store.setLinked(!store.isLinked(bank), bank);
}

void Q27DeviceScreen::toggleBarPin(std::int64_t bar) {
    // An empty pin equals no bar, so the first tap pins and a second tap on the same bar unpins.
    panel_.setPinnedBar(pinnedBar() == bar ? std::nullopt : std::optional(bar));
}

void Q27DeviceScreen::cycleBars() {
    PatternStore& store = model_.patternStore();
    const std::int64_t bank = model_.currentBankIndex();
    const std::int64_t next = nextBarCount(store.bars(bank));
    store.setBars(next, bank);
    // Pins count from 0, so the last valid one is next - 1. Going from 8 bars to 1 drops a pin on
    // bar 1 but keeps one on bar 0.
    if (pinnedBar() && *pinnedBar() >= next) panel_.setPinnedBar(std::nullopt);
}

void Q27DeviceScreen::clearSlotAction() {
    PatternStore& store = model_.patternStore();
    const std::int64_t bank = model_.currentBankIndex();
    store.removePattern(PatternStore::slotKey(bank, store.currentSlot(bank)));
    store.save();
}

void Q27DeviceScreen::gridStepBar(int delta) {
    const std::int64_t bars = model_.patternStore().bars(model_.currentBankIndex());
    if (bars > 1) stepPinnedBar(delta, bars);
}

void Q27DeviceScreen::stepPinnedBar(int delta, std::int64_t bars) {
    if (bars < 1) return;
    // Without a pin the move starts from the playing bar, and its result becomes the pin.
    const std::int64_t moved = pinnedBar().value_or(playingBar()) + delta;
    // The second remainder brings a negative one back into range: from bar 0 with delta -1 and 4
    // bars, -1 % 4 = -1, then (-1 + 4) % 4 = 3.
    panel_.setPinnedBar((moved % bars + bars) % bars);
}

void Q27DeviceScreen::gridToggle(std::int64_t step, std::int64_t pad) {
    const bool on = model_.patternStore().toggle(model_.currentBankIndex(), step, pad);
    auditionOnToggle(step, pad, on);
}

float Q27DeviceScreen::beginGridHold(std::int64_t step, std::int64_t pad) {
    const std::int64_t bank = model_.currentBankIndex();
    const std::vector<PatternEvent> events = model_.events(bank);
    const bool present = std::any_of(events.begin(), events.end(),
                                     [&](const PatternEvent& e) { return e.step == step && e.key == pad; });
    // Toggling a hit that is already there would remove it, so only an empty cell is toggled. The
    // level is read afterwards, so that it is the new hit's own.
    if (!present) gridToggle(step, pad);
    const float base = model_.patternStore().velocity(bank, step, pad);
    panel_.setGridHold(GridHold{step, pad, GridGestures::levelReadout(base)});
    services_.holdHaptic();
    return base;
}

void Q27DeviceScreen::setGridHoldLevel(float level) {
    const std::optional<GridHold>& held = gridHold();
    if (!held) return;
    // Limits the level to 0.15 to 1.3. The argument order matters for a NaN: std::max then returns
    // its first argument, 0.15.
    level = std::min(1.3f, std::max(0.15f, level));
    PatternStore& store = model_.patternStore();
    const std::int64_t bank = model_.currentBankIndex();
    const std::string key = PatternStore::slotKey(bank, store.currentSlot(bank));
    // A copy of the events: the edit reaches the store only through setPattern() below, under the
    // lit slot's key.
    std::vector<PatternEvent> events = model_.events(bank);
    const auto hit = std::find_if(events.begin(), events.end(), [&](const PatternEvent& e) {
        return e.step == held->step && e.key == held->pad;
    });
    // A hit that went away while held only changes the readout.
    if (hit != events.end()) {
        hit->velocity = GridGestures::storedVelocity(level);
        store.setPattern(key, std::move(events));
    }
    // Copied because held refers to the stored hold, which setGridHold() replaces.
    GridHold hold = *held;
    hold.readout = GridGestures::levelReadout(level);
    panel_.setGridHold(std::move(hold));
}

void Q27DeviceScreen::endGridHold() {
    if (!gridHold()) return;
    // The level changes made while dragging don't call save(); it is called once here. An end
    // without a hold returns above and saves nothing.
    model_.patternStore().save();
    panel_.setGridHold(std::nullopt);
}

} // namespace q27
