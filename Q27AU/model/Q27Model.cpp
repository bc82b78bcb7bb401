/*
 * Holds the pads, bank names, volume, tempo and patterns in memory and keeps them in step with
 * stored data that other instances also write. Construction loads the defaults, creates the pads,
 * restores their state, builds the pattern store and only then starts the follow timer, since each
 * tick uses all of these. Beside the live volume, tempo and names sits a copy of what was last
 * stored; comparing the two tells a local edit from a value that may be replaced. Pad edits here
 * end in saveState(), while pattern edits are handed to the store, which saves them itself.
 */
#include "Q27AU/model/Q27Model.h"

#include "Q27AU/engine/realtime/PadGrid.h"
#include "Q27AU/model/DataDirectory.h"
#include "Q27AU/model/PadStateFile.h"
#include "Q27AU/model/SampleStore.h"
#include "platform/JsonValues.h"
#include "platform/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace q27 {

namespace {

const std::string bankNamesKey = "bankNames.v1";
constexpr float defaultMasterVolume = 0.8f;
constexpr double defaultBpm = 120;
constexpr double lowestBpm = 40;
constexpr double highestBpm = 200;
constexpr int chopNameLength = 5;

// A missing value and one that does not convert to a float both give the default.
float storedMasterVolume(const UserDefaults& defaults) {
    const auto stored = defaults.object("masterVolume");
    return stored ? jsonvalue::asFloat(*stored).value_or(defaultMasterVolume) : defaultMasterVolume;
}

// A missing tempo reads as 0, which lies outside 40 to 200 and so becomes 120. Out-of-range values
// are replaced, not clamped: a stored 210 also gives 120.
double storedBpm(const UserDefaults& defaults) {
    const double stored = defaults.number("bpm").value_or(0);
    return stored >= lowestBpm && stored <= highestBpm ? stored : defaultBpm;
}

// All or nothing: one element that is not a text discards the stored list.
std::optional<QStringList> readBankNames(const nlohmann::json& list) {
    if (!list.is_array()) return std::nullopt;
    QStringList names;
    for (const auto& element : list) {
        if (!element.is_string()) return std::nullopt;
        names.append(QString::fromStdString(element.get<std::string>()));
    }
    return names;
}

// The result has exactly bankCount entries: missing names become empty and surplus ones are
// dropped. takeDefaults() relies on this when it indexes the lists by bank.
QStringList loadBankNames(const UserDefaults& defaults) {
    const auto list = defaults.object(bankNamesKey);
    const QStringList stored = list ? readBankNames(*list).value_or(QStringList()) : QStringList();
    QStringList names;
    for (int bank = 0; bank < Q27Model::bankCount; ++bank)
        names.append(bank < stored.size() ? stored[bank] : QString());
    return names;
}

} // namespace

Q27Model::Q27Model(std::shared_ptr<UserDefaults> defaults, QObject* parent)
    : QObject(parent), defaults_(std::move(defaults)),
      stateFile_(dataDirectory() + "/state.json", outside_file_limit::kPadState, padstate::format(),
                 "q27.state.writer", [this] { takeStateNews(); }) {
    currentBankIndex_ = 0;
    // Live value and stored copy start out equal, so nothing counts as a local edit yet.
    masterVolume_ = storedMasterVolume_ = storedMasterVolume(*defaults_);
    bpm_ = storedBpm_ = storedBpm(*defaults_);
    bankNames_ = storedBankNames_ = loadBankNames(*defaults_);

    banks_.resize(bankCount);
    for (int bank = 0; bank < bankCount; ++bank)
        for (int pad = 0; pad < kPadCount; ++pad)
            banks_[bank].push_back(makePad(bank, pad));

    // One flat entry per pad, bank after bank, sized before the restore.
    storedRecords_.resize(std::size_t(bankCount) * kPadCount);
    syncedPads_.resize(storedRecords_.size());
    restoreState();

    const QString folder = dataDirectory();
    patternStore_ = std::make_unique<PatternStore>(folder + "/patterns.json", folder + "/patternBars.json",
                                                   "patternSlots.v1", "patternLink.v1", true, defaults_);
    connect(patternStore_.get(), &PatternStore::changed, this, &Q27Model::changed);

    followTimer_.setInterval(storedDocumentFollowInterval);
    connect(&followTimer_, &QTimer::timeout, this, &Q27Model::followOtherInstances);
    followTimer_.start();
}

// state.json's writer writes what is not written yet as it goes.
Q27Model::~Q27Model() {
    defaults_->flush();
}

PadSlot* Q27Model::makePad(int bank, int pad) {
    // The model is the pad's QObject parent and deletes it, so the raw pointers in banks_ need no
    // cleanup of their own.
    auto* slot = new PadSlot(bank, pad, this);
    connect(slot, &PadSlot::changed, this, [this, slot] { emit padChanged(slot); });
    return slot;
}

void Q27Model::setBankName(std::int64_t bank, QString name) {
    Q27_ASSERT_MAIN_THREAD();
    if (bank < 0 || bank >= bankNames_.size()) return;
    assign(bankNames_[bank], std::move(name));
}

void Q27Model::setCurrentBankIndex(std::int64_t index) {
    assign(currentBankIndex_, index);
}
void Q27Model::setMasterVolume(float volume) {
    assign(masterVolume_, volume);
}
void Q27Model::setBpm(double bpm) {
    assign(bpm_, bpm);
}

QString Q27Model::bankLetter(std::int64_t bank) {
    // 65 is the code of "A", so bank 2 gives "C".
    const char32_t code = char32_t(65 + bank);
    return QString::fromUcs4(&code, 1);
}

QString Q27Model::currentBankLetter() const {
    return bankLetter(currentBankIndex_);
}

QString Q27Model::currentBankName() const {
    if (currentBankIndex_ < 0 || currentBankIndex_ >= bankNames_.size()) return {};
    return bankNames_[currentBankIndex_];
}

std::int64_t Q27Model::loadedPadCount(std::int64_t bank) const {
    if (bank < 0 || bank >= bankCount) return 0;
    const auto& pads = banks_[std::size_t(bank)];
    return std::count_if(pads.begin(), pads.end(), [](const PadSlot* pad) { return pad->hasSample(); });
}

void Q27Model::clearPad(PadSlot& pad) {
    // The pad has to be emptied first: removeSampleIfUnused() searches every pad, this one
    // included, and would otherwise find the file still in use.
    if (const auto url = clearPadKeepingSample(pad)) removeSampleIfUnused(*url);
}

std::optional<QString> Q27Model::clearPadKeepingSample(PadSlot& pad) {
    // Taken before clear(), so the caller still learns which file the pad held.
    auto url = pad.sampleURL();
    pad.clear();
    saveState();
    return url;
}

void Q27Model::removeSampleIfUnused(const QString& url) {
    // Compared after resolving links, so two spellings of one file count as one file.
    const QString file = SampleStore::standardizedPath(url);
    for (const auto& bank : banks_)
        for (const PadSlot* pad : bank)
            if (pad->sampleURL() && SampleStore::standardizedPath(*pad->sampleURL()) == file) return;
    SampleStore::shared().removeSample(url);
}

void Q27Model::chop(PadSlot& pad, std::int64_t n) {
    if (!pad.hasSample() || n <= 0) return;
    if (pad.bankIndex() < 0 || pad.bankIndex() >= bankCount) return;
    // Copies, not references: the pad may be one of the slices it is cut into.
    const auto url = pad.sampleURL(); // NOLINT(performance-unnecessary-copy-initialization)
    const float volume = pad.volume();
    const QString name = pad.sampleName(); // NOLINT(performance-unnecessary-copy-initialization)
    const float start = pad.startPoint();
    // The floor keeps the slices from being empty or reversed when the end point is not after the
    // start.
    const float span = std::max(0.001f, pad.endPoint() - start);
    // Cuts by whole visible characters, not code units: "Breakbeat" yields "Break 1", "Break 2"
    // and so on.
    const QString prefix = text::graphemePrefix(name, chopNameLength) + QStringLiteral(" ");
    // Only the number of pads written is capped; n stays the divisor below. With n = 32, sixteen
    // pads cover the first half of the region.
    const std::int64_t slices = std::min<std::int64_t>(n, kPadCount);
    for (std::int64_t i = 0; i < slices; ++i) {
        PadSlot& slice = *banks_[pad.bankIndex()][i];
        // A new pad's settings at the source's volume, over its own part of the trimmed region.
        PadSettings settings;
        settings.volume = volume;
        // 32-bit arithmetic in this order (divide, multiply, add): slices meet exactly.
        settings.startPoint = float(i) / float(n) * span + start;
        // The end of slice i is computed exactly as the start of slice i + 1. For a region from
        // 0.2 to 0.6 and n = 4, slice 1 runs from about 0.3 to 0.4.
        settings.endPoint = float(i + 1) / float(n) * span + start;
        slice.setSampleURL(url);
        slice.setSampleName(prefix + QString::number(i + 1));
        slice.setSettings(settings);
    }
    saveState();
}

std::vector<PatternEvent> Q27Model::events(std::int64_t bank) const {
    return patternStore_->events(bank, patternStore_->currentSlot(bank));
}

void Q27Model::addEvent(std::int64_t bank, std::int64_t step, std::int64_t pad) {
    PatternStore& store = *patternStore_;
    const std::int64_t slot = store.currentSlot(bank);
    const std::int64_t length = store.bars(bank) * PatternStore::stepsPerBar;
    // In C++ the remainder keeps the sign of the step, so the length is added and the remainder
    // taken again. With two bars (32 steps), step 35 becomes 3 and step -1 becomes 31.
    const std::int64_t wrapped = ((step % length) + length) % length;
    store.addHit(PatternStore::slotKey(bank, slot), wrapped, pad);
}

void Q27Model::saveBankNames() {
    std::vector<std::pair<std::size_t, std::string>> renamed;
    for (qsizetype bank = 0; bank < bankNames_.size(); ++bank)
        if (bank >= storedBankNames_.size() || bankNames_[bank] != storedBankNames_[bank])
            renamed.emplace_back(std::size_t(bank), bankNames_[bank].toStdString());
    // From here the names count as stored, so takeDefaults() may replace them with what another
    // instance stores later.
    storedBankNames_ = bankNames_;
    if (renamed.empty()) return;
    nlohmann::json whole = nlohmann::json::array();
    for (const QString& name : bankNames_)
        whole.push_back(name.toStdString());
    // Only the names given here replace the stored ones; a stored list that does not read as names
    // is replaced whole.
    defaults_->update(bankNamesKey, [renamed, whole](nlohmann::json& stored) {
        if (!readBankNames(stored)) {
            stored = whole;
            return;
        }
        // A stored list that is too short is filled with empty names first: with two stored names,
        // renaming bank 4 adds entries 2 to 4 and then sets entry 4.
        for (const auto& [bank, name] : renamed) {
            while (stored.size() <= bank)
                stored.push_back("");
            stored[bank] = name;
        }
    });
}

void Q27Model::waitForSaves() {
    // All waiting comes before the taking in, so the two calls at the end see finished writes.
    defaults_->waitForWrites();
    stateFile_.waitUntilIdle();
    patternStore_->waitForSaves();
    takeStateNews();
    takeDefaults();
}

void Q27Model::followOtherInstances() {
    Q27_ASSERT_MAIN_THREAD();
    // The defaults are looked at off the main thread: what a look finds is taken with the next one.
    takeDefaults();
    defaults_->refresh();
    stateFile_.follow();
    patternStore_->followOtherInstances();
}

// A field takes the newly stored value unless it was changed here and not stored.
void Q27Model::takeDefaults() {
    // The live value must be compared with the old stored copy before that copy moves on. If 120
    // was stored and another instance stores 130, a live 120 becomes 130, but a live 125 stays and
    // still counts as a local edit.
    if (const float volume = storedMasterVolume(*defaults_); volume != storedMasterVolume_) {
        if (masterVolume_ == storedMasterVolume_) setMasterVolume(volume);
        storedMasterVolume_ = volume;
    }
    if (const double bpm = storedBpm(*defaults_); bpm != storedBpm_) {
        if (bpm_ == storedBpm_) setBpm(bpm);
        storedBpm_ = bpm;
    }
    if (const QStringList names = loadBankNames(*defaults_); names != storedBankNames_) {
        // Decided name by name, so an unsaved rename of one bank does not keep the others from
        // updating.
        for (int bank = 0; bank < bankCount; ++bank)
            if (bankNames_[bank] == storedBankNames_[bank]) setBankName(bank, names[bank]);
        storedBankNames_ = names;
    }
    patternStore_->followDefaults();
}

} // namespace q27
