/*
 * Turns sheet input into writes on the model's pattern store, the tempo and the slot tags, and
 * answers the sheet's queries from that state on demand. A single load records the lit slot in
 * before_, writes it, sets the tempo, marks the preset loaded and restages last, so playback picks
 * up finished data. Two snapshots feed revert(): before_ holds the tempo and the slots single
 * loads wrote, beforeSong_ holds eight slots of one bank. appear() has to run before the first
 * load, since without before_ a single load is not recorded.
 */
#include "Q27AU/patterns/PatternPresetsSheetController.h"

#include "Q27AU/model/Q27Model.h"
#include "Q27AU/patterns/PatternText.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace q27 {

namespace {

// Bounds for a preset's tempo in setTempoFrom(). The tempo revert() puts back does not pass
// through them.
constexpr double lowestBpm = 40;
constexpr double highestBpm = 200;

} // namespace

PatternPresetsSheetController::PatternPresetsSheetController(Q27Model& model, Environment environment,
                                                             QObject* parent)
    : QObject(parent), model_(model), environment_(std::move(environment)) {
    // store() dereferences this pointer for the chips, the list and the saving, so a missing store
    // stops here in debug builds. The member is tested because the parameter has already been
    // moved from.
    assert(environment_.presets && "the sheet works on a store its owner keeps");
    // Signal to signal: a change in the store or the model goes out as this object's own
    // changed(), so a widget needs just one connection.
    connect(environment_.presets.get(), &PatternPresetStore::changed, this,
            &PatternPresetsSheetController::changed);
    connect(&model_, &Q27Model::changed, this, &PatternPresetsSheetController::changed);
}

// Releasing alive_ expires the weak pointer a pending shelf load holds, which makes its late
// answer drop itself.
PatternPresetsSheetController::~PatternPresetsSheetController() = default;

// ---- Derived.

std::int64_t PatternPresetsSheetController::bank() const {
    return model_.currentBankIndex();
}

std::int64_t PatternPresetsSheetController::litSlot() const {
    return model_.patternStore().currentSlot(bank());
}

std::vector<std::string> PatternPresetsSheetController::padNames() const {
    std::vector<std::string> names;
    const auto& banks = model_.banks();
    // With no valid bank the answer is still sixteen names, all empty, so code that lays or saves
    // by pad index keeps a full list.
    if (bank() < 0 || bank() >= std::int64_t(banks.size())) return std::vector<std::string>(16);
    for (const PadSlot* pad : banks[bank()])
        names.push_back(pad->hasSample() ? pad->sampleName().toStdString() : std::string());
    return names;
}

std::vector<std::string> PatternPresetsSheetController::genres() const {
    std::vector<std::string> chips{allGenre};
    if (!store().mine().empty()) chips.emplace_back(mineGenre);
    if (!onShelf_.empty()) chips.emplace_back(PatternPreset::shelfGenre);
    const auto& all = PatternPreset::genres();
    chips.insert(chips.end(), all.begin(), all.end());
    return chips;
}

std::vector<PatternPreset> PatternPresetsSheetController::shownPresets() const {
    const auto& builtIn = PatternPreset::builtIn();
    if (genre_ == allGenre) {
        // A copy, so appending the built-ins leaves the store's own list alone.
        std::vector<PatternPreset> shown = store().mine();
        shown.insert(shown.end(), builtIn.begin(), builtIn.end());
        return shown;
    }
    if (genre_ == mineGenre) return store().mine();
    if (genre_ == PatternPreset::shelfGenre) return onShelf_;
    std::vector<PatternPreset> shown;
    std::copy_if(builtIn.begin(), builtIn.end(), std::back_inserter(shown),
                 [&](const PatternPreset& preset) { return preset.genre == genre_; });
    return shown;
}

bool PatternPresetsSheetController::canSave() const {
    // A name of blanks trims to nothing and fails here. save() relies on this test and trims the
    // same way, so its preset name is not empty.
    return !patterntext::trimmed(name_.toStdString()).empty() && !model_.events(bank()).empty();
}

bool PatternPresetsSheetController::isLoaded(const PatternPreset& preset) const {
    // With nothing loaded the optional is empty and equals no id.
    return loaded_ == preset.id();
}

bool PatternPresetsSheetController::isOpen(const PatternPreset& preset) const {
    return !preset.mine && open_ == preset.id();
}

std::vector<PatternPresetsSheetController::ChooserChip>
PatternPresetsSheetController::chooser(const PatternPreset& preset) const {
    const bool loadedHere = isLoaded(preset);
    // Needs both the loaded preset and the matching word in part_. markLoaded() is given these
    // same words: after the verse is loaded part_ is "VERSE", so the VERSE chip lights and LOOP
    // does not.
    const auto litFor = [&](std::string_view part) { return loadedHere && part_ == part; };
    const auto intoLitSlot = [](const QString& title, std::int64_t bars) {
        return title + ", " + QString::number(bars) + " bars, into the lit slot";
    };

    std::vector<ChooserChip> chips;
    chips.push_back({ChooserChip::Kind::loop, std::nullopt, loopPart, barsText(preset.bars),
                     intoLitSlot(loopPart, preset.bars), litFor(loopPart)});
    for (PatternSection section : PatternSection::allCases) {
        const QString title = QString::fromUtf8(section.rawValue());
        chips.push_back({ChooserChip::Kind::section, section, title, barsText(section.bars()),
                         intoLitSlot(title, section.bars()), litFor(section.rawValue())});
    }
    // Lit by songPart, the word laySong() stores, not by the chip's title.
    chips.push_back({ChooserChip::Kind::song, std::nullopt, QStringLiteral("LAY THE SONG"),
                     QStringLiteral("P1\u2013P8"),
                     QStringLiteral("Lay the whole song across slots one to eight"), litFor(songPart)});
    return chips;
}

QString PatternPresetsSheetController::targetText() const {
    // Slots count from zero in the store and from one on screen: slot 2 reads P3.
    return QStringLiteral("\u2192 ") + model_.currentBankLetter() + QStringLiteral(" \u00B7 P") +
           QString::number(litSlot() + 1);
}

// ---- Actions.

void PatternPresetsSheetController::appear() {
    // Starts an empty list of recorded slots at the tempo of this moment, so slots recorded in an
    // earlier showing are forgotten.
    snapshotBefore();
    startShelfLoad();
}

void PatternPresetsSheetController::chooseGenre(std::string genre) {
    assign(genre_, std::move(genre));
}

void PatternPresetsSheetController::setName(QString name) {
    assign(name_, std::move(name));
}

void PatternPresetsSheetController::setNameFocused(bool focused) {
    assign(nameFocused_, focused);
}

void PatternPresetsSheetController::tap(const PatternPreset& preset) {
    load(preset);
    // A tap on one of the user's own presets leaves open_ as it was.
    if (!preset.mine) assign(open_, preset.id());
}

void PatternPresetsSheetController::load(const PatternPreset& preset) {
    // No tag is passed, which removes the section tag an earlier load may have left on the slot.
    layIntoLitSlot(preset, std::nullopt);
    setTempoFrom(preset);
    markLoaded(preset, loopPart);
    restage();
}

void PatternPresetsSheetController::load(const PatternPreset& preset, PatternSection section) {
    // The slot gets the short tag, such as "VRS", while part_ below gets the full word "VERSE"
    // that the chooser compares.
    layIntoLitSlot(preset.section(section), std::string(section.tag()));
    setTempoFrom(preset);
    markLoaded(preset, std::string(section.rawValue()));
    restage();
}

void PatternPresetsSheetController::laySong(const PatternPreset& preset) {
    PatternStore& store = model_.patternStore();
    // Read once, so the snapshot, the eight writes and the link all go to the same bank.
    const std::int64_t bank = this->bank();
    // Taken once: a second song still reverts to the slots as they were before the first.
    if (!beforeSong_) {
        BeforeSong snapshot{bank, {}, store.isLinked(bank)};
        for (std::size_t slot = 0; slot < snapshot.records.size(); ++slot)
            snapshot.records[slot] = record(bank, std::int64_t(slot));
        assign(beforeSong_, std::move(snapshot));
    }
    const auto names = padNames();
    for (std::size_t slot = 0; slot < PatternSection::songOrder.size(); ++slot) {
        const PatternSection section = PatternSection::songOrder[slot];
        const PatternPreset laid = preset.section(section);
        // Written directly and not through layIntoLitSlot(), because beforeSong_ keeps these slots
        // and before_ need not.
        writeSlot(bank, std::int64_t(slot), {laid.events(names), laid.bars, std::string(section.tag())});
    }
    store.setLinked(true, bank);
    store.setCurrentSlot(0, bank);
    setTempoFrom(preset);
    markLoaded(preset, songPart);
    restage();
}

void PatternPresetsSheetController::choose(const PatternPreset& preset, const ChooserChip& chip) {
    switch (chip.kind) {
    case ChooserChip::Kind::loop:
        load(preset);
        break;
    case ChooserChip::Kind::section:
        // A section chip that carries no section does nothing.
        if (chip.section) load(preset, *chip.section);
        break;
    case ChooserChip::Kind::song:
        laySong(preset);
        break;
    }
}

void PatternPresetsSheetController::revert() {
    // Noted first, because beforeSong_ is emptied below and the later steps still depend on
    // whether a song was put back.
    const bool songRestored = beforeSong_.has_value();
    if (beforeSong_) {
        // Moved out, and written back to the bank stored with it, which may no longer be the
        // current one.
        const BeforeSong song = std::move(*beforeSong_);
        for (std::size_t slot = 0; slot < song.records.size(); ++slot)
            writeSlot(song.bank, std::int64_t(slot), song.records[slot]);
        model_.patternStore().setLinked(song.link, song.bank);
        assign(beforeSong_, std::nullopt);
    }
    if (!before_) {
        // Without before_ there is no tempo to return to, but the restored slots must still reach
        // playback.
        if (songRestored) restage();
        return;
    }
    // The song's own snapshot already holds every slot it touched, loads before it included.
    if (!songRestored) {
        for (const auto& [where, was] : before_->written)
            writeSlot(where.first, where.second, was);
    }
    // Uses setTempo() and not setTempoFrom(), so this class does not squeeze the earlier tempo
    // into the 40 to 200 range meant for presets.
    setTempo(before_->bpm);
    assign(loaded_, std::nullopt);
    assign(part_, std::nullopt);
    restage();
}

void PatternPresetsSheetController::save() {
    if (!canSave()) return;
    const std::string name = patterntext::uppercased(patterntext::trimmed(name_.toStdString()));
    const auto names = padNames();
    std::vector<PatternPreset::Hit> hits;
    for (const PatternEvent& event : model_.events(bank())) {
        // A step no preset can hold would make the whole preset file unreadable next time.
        if (event.step < 0 || event.step > PatternPreset::maxStep) continue;
        // A key outside the pad list has no sample name to take a role from. The hit is kept with
        // an empty role and its raw key.
        const bool onAPad = event.key >= 0 && event.key < std::int64_t(names.size());
        hits.push_back({event.step, onAPad ? PatternPreset::role(names[event.key]) : std::string(), event.key,
                        event.velocity});
    }
    const PatternPreset preset(name, mineGenre, model_.bpm(), model_.patternStore().bars(bank()),
                               std::move(hits), true);
    environment_.presets->save(preset);
    assign(name_, QString());
    assign(nameFocused_, false);
    // Switches the list to the user's presets, so the one just saved is in view.
    assign(genre_, std::string(mineGenre));
    assign(loaded_, preset.id());
    // Later loads are measured from here: the current tempo and no recorded slots.
    snapshotBefore();
}

void PatternPresetsSheetController::remove(const PatternPreset& preset) {
    environment_.presets->remove(preset);
    // An id left here would go on naming a preset that was just removed. Another preset's id is
    // left alone.
    if (loaded_ == preset.id()) assign(loaded_, std::nullopt);
}

void PatternPresetsSheetController::close() {
    emit closeRequested();
}

// ---- Texts.

QString PatternPresetsSheetController::barsText(std::int64_t bars) {
    return QString::number(bars) + (bars == 1 ? " BAR" : " BARS");
}

QString PatternPresetsSheetController::bpmText(double bpm) {
    // + 0.0 turns a rounded -0 into 0.
    return QString::number(std::round(bpm) + 0.0, 'f', 0) + " BPM";
}

QString PatternPresetsSheetController::songDescription() {
    QStringList sections;
    int bars = 0;
    for (PatternSection section : PatternSection::songOrder) {
        sections.append(QString::fromUtf8(section.rawValue()));
        // The song adds up to 4 + 8 + 8 + 8 + 8 + 8 + 8 + 4 = 56, and follows the section table if
        // a length changes.
        bars += section.bars();
    }
    return sections.join(QStringLiteral(" \u00B7 ")) + ". " + QString::number(bars) +
           QStringLiteral(" BARS. LINK LIT. REPLACES ALL EIGHT SLOTS \u2014 REVERT PUTS THEM BACK.");
}

// ---- Steps.

void PatternPresetsSheetController::snapshotBefore() {
    assign(before_, Before{model_.bpm(), {}});
}

void PatternPresetsSheetController::startShelfLoad() {
    // Numbers each load, so only the newest is accepted: if load 1 answers after load 2 has
    // started, shelfLoads_ is 2 and answer 1 is dropped.
    const std::uint64_t serial = ++shelfLoads_;
    std::weak_ptr<int> alive = alive_;
    // The folder is copied into the task, and the background part does not touch this object,
    // which may be destroyed meanwhile.
    runInBackground([this, alive, serial, root = environment_.libraryRoot] {
        auto presets = PatternPreset::shelfPresets(root);
        postToMain([this, alive, serial, presets = std::move(presets)]() mutable {
            // Back on the main thread, the lifetime test comes first, because shelfLoads_ is a
            // member and may be read only while the object exists.
            if (alive.expired() || serial != shelfLoads_) return;
            assign(onShelf_, std::move(presets));
        });
    });
}

PatternPresetsSheetController::SlotRecord PatternPresetsSheetController::record(std::int64_t bank,
                                                                                std::int64_t slot) const {
    const PatternStore& store = model_.patternStore();
    // Events and bars come from the pattern store but the tag from the user defaults, so a full
    // copy of a slot needs both. writeSlot() puts back the same three.
    return {store.events(bank, slot), store.bars(bank, slot),
            PatternSection::section(int(bank), int(slot), *environment_.defaults)};
}

void PatternPresetsSheetController::writeSlot(std::int64_t bank, std::int64_t slot, SlotRecord content) {
    PatternStore& store = model_.patternStore();
    const std::string key = PatternStore::slotKey(bank, slot);
    store.setPattern(key, std::move(content.events));
    // A preset with 0 bars is stored as 1, so the slot keeps a length.
    store.setPatternBars(key, std::clamp<std::int64_t>(content.bars, 1, PatternStore::maxBars));
    store.save();
    // An empty tag erases the stored one, so a slot's old section name does not outlive its
    // pattern.
    PatternSection::setSection(content.tag, int(bank), int(slot), *environment_.defaults);
}

void PatternPresetsSheetController::layIntoLitSlot(const PatternPreset& laid,
                                                   const std::optional<std::string>& tag) {
    const std::int64_t bank = this->bank(), slot = litSlot();
    // Only the first load into a slot is recorded. Recording a second one would store the first
    // preset as the slot's earlier content, and REVERT would bring that back.
    if (before_ && !before_->written.contains({bank, slot})) {
        before_->written.emplace(std::pair{bank, slot}, record(bank, slot));
        // The map is changed in place, past assign(), so the signal has to be sent by hand.
        emit changed();
    }
    writeSlot(bank, slot, {laid.events(padNames()), laid.bars, tag});
}

void PatternPresetsSheetController::setTempo(double bpm) {
    model_.setBpm(bpm);
    // Reads the tempo back from the model, so the defaults hold what the model took and not what
    // was asked for.
    environment_.defaults->set("bpm", model_.bpm());
}

void PatternPresetsSheetController::setTempoFrom(const PatternPreset& preset) {
    // NaN is tested first because std::clamp would hand it through: its comparisons with both
    // bounds are false. Otherwise 20 becomes 40 and 230 becomes 200.
    setTempo(std::isnan(preset.bpm) ? lowestBpm : std::clamp(preset.bpm, lowestBpm, highestBpm));
}

void PatternPresetsSheetController::markLoaded(const PatternPreset& preset, std::string part) {
    assign(loaded_, preset.id());
    assign(part_, std::move(part));
}

void PatternPresetsSheetController::restage() {
    // Calling an empty std::function throws, and this callback is optional.
    if (environment_.restageIfPlaying) environment_.restageIfPlaying();
}

} // namespace q27
