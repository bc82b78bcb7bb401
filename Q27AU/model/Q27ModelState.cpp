#include "Q27AU/model/Q27Model.h"

#include "Q27AU/engine/Q27AUShared.h"
#include "Q27AU/model/PadStateFile.h"
#include "platform/OutsideFile.h"
#include "platform/Paths.h"

#include <QString>

#include <utility>

// The pads in state.json: restoring, saving, following what other instances save, and the kit sync.
namespace q27 {

namespace {

// The records of the pad at this index (bank by bank).
PadRecords recordsAt(const PadRecords& records, std::size_t index) {
    return padstate::recordsOf(records, std::int64_t(index / kPadCount), std::int64_t(index % kPadCount));
}

// The project name from the defaults becomes a folder name, so only a plain name is taken.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains(QChar(u'/')) &&
           !name.contains(QChar(u'\0'));
}

} // namespace

QString Q27Model::legacyStateURL() const {
    const QString stored = QString::fromStdString(defaults_->string("currentProject").value_or(""));
    const QString project = isPlainName(stored) ? stored : QStringLiteral("Default");
    return paths::documentsDir() + "/Projects/" + project + "/state.json";
}

PadSlot& Q27Model::padAt(std::size_t index) const {
    return *banks_[index / kPadCount][index % kPadCount];
}

std::optional<PadData> Q27Model::recordOf(const PadSlot& pad) {
    if (!pad.hasSample() && !pad.missingSampleBookmark()) return std::nullopt;
    return PadData::from(pad);
}

Q27Model::PadChange Q27Model::changeOf(std::size_t index) const {
    const auto ours = recordOf(padAt(index));
    if (const auto& synced = syncedPads_[index]; synced && ours == synced->claim.record)
        return synced->kitless ? PadChange::kitless : PadChange::byKit;
    return ours == storedRecords_[index] ? PadChange::none : PadChange::byPlayer;
}

void Q27Model::takeStored(std::size_t index, const PadRecords& records) {
    Q27_ASSERT_MAIN_THREAD();
    PadSlot& pad = padAt(index);
    const auto ours = recordOf(pad);
    // A pad that already holds its one record keeps what applying it would clamp (a companion kit's
    // settings).
    const bool holdsThem = records.empty() ? !ours : records.size() == 1 && ours == records.front();
    if (!holdsThem) {
        // Applied as the file is restored at start-up, onto a new pad.
        PadSlot restored(pad.bankIndex(), pad.padIndex());
        for (const PadData& record : records)
            record.applyTo(restored);
        if (recordOf(restored) != ours) pad.copySettings(restored);
    }
    storedRecords_[index] = recordOf(pad);
    syncedPads_[index].reset();
}

void Q27Model::saveState() {
    Q27_ASSERT_MAIN_THREAD();
    for (std::size_t index = 0; index < storedRecords_.size(); ++index) {
        const PadChange change = changeOf(index);
        if (change == PadChange::none || change == PadChange::kitless) continue;
        const PadSlot& pad = padAt(index);
        auto ours = recordOf(pad);
        // The writer replays the edit onto the file as it is then: a kit's pad still takes another
        // instance's record of the same sample.
        if (change == PadChange::byKit)
            stateFile_.edit(
                padstate::setKitRecord(pad.bankIndex(), pad.padIndex(), syncedPads_[index]->claim));
        else
            stateFile_.edit(padstate::setRecord(pad.bankIndex(), pad.padIndex(), ours));
        storedRecords_[index] = std::move(ours);
        syncedPads_[index].reset();
    }
    stateFile_.save();
}

void Q27Model::restoreState() {
    // Anything at state.json, even a file that cannot be read, stands in the way of the legacy file.
    if (stateFile_.loadedStatus() != OutsideFileStatus::Missing) {
        for (std::size_t index = 0; index < storedRecords_.size(); ++index)
            takeStored(index, recordsAt(stateFile_.document(), index));
        return;
    }
    const OutsideFileRead contents = readOutsideFile(legacyStateURL(), outside_file_limit::kPadState);
    if (!contents.ok()) return;
    const auto records = PadData::decodeList(contents.bytes);
    if (!records) return; // the legacy file is never written, so nothing needs keeping aside
    // state.json holds none of these pads yet: they stand as changed, so the first save writes them all.
    for (std::size_t index = 0; index < storedRecords_.size(); ++index) {
        takeStored(index, recordsAt(*records, index));
        storedRecords_[index].reset();
    }
}

void Q27Model::takeStateNews() {
    Q27_ASSERT_MAIN_THREAD();
    const PadRecords before = stateFile_.document();
    if (!stateFile_.takeNews()) return;
    const PadRecords& after = stateFile_.document();
    for (std::size_t index = 0; index < storedRecords_.size(); ++index) {
        const PadRecords theirs = recordsAt(after, index);
        if (theirs == recordsAt(before, index)) continue;
        const PadChange change = changeOf(index);
        if (change == PadChange::none ||
            (change == PadChange::byKit && syncedPads_[index]->claim.agreesWith(theirs)))
            takeStored(index, theirs);
    }
}

void Q27Model::syncBank(std::int64_t bank, const std::function<void()>& write,
                        const std::array<bool, kPadCount>& settingsDecided, bool kitless) {
    const std::size_t first = std::size_t(bank) * kPadCount;
    std::array<bool, kPadCount> changedByPlayer{};
    for (std::size_t pad = 0; pad < changedByPlayer.size(); ++pad)
        changedByPlayer[pad] = changeOf(first + pad) == PadChange::byPlayer;
    write();
    for (std::size_t pad = 0; pad < changedByPlayer.size(); ++pad) {
        const std::size_t index = first + pad;
        if (changedByPlayer[pad]) {
            syncedPads_[index].reset();
            continue;
        }
        const padstate::KitClaim claim{recordOf(padAt(index)), settingsDecided[pad]};
        const PadRecords stored = recordsAt(stateFile_.document(), index);
        if (!kitless && claim.agreesWith(stored))
            takeStored(index, stored);
        else
            syncedPads_[index] = SyncedPad{claim, kitless};
    }
}

bool Q27Model::loadSharedKit() {
    const auto kit = Q27AUShared::readKit();
    if (!kit) return false;
    const auto samples = Q27AUShared::samplesURL();
    if (!samples) return false;
    const std::int64_t bank = currentBankIndex_;
    if (bank < 0 || bank >= std::int64_t(banks_.size())) return false;

    std::array<bool, kPadCount> named{};
    for (const auto& entry : kit->pads)
        if (entry.pad >= 0 && entry.pad < kPadCount) named[std::size_t(entry.pad)] = true;
    syncBank(
        bank,
        [&] {
            for (PadSlot* pad : banks_[bank]) {
                pad->setSampleURL(std::nullopt);
                pad->setSampleName(QString());
            }
            for (const auto& entry : kit->pads) {
                if (entry.pad < 0 || entry.pad >= kPadCount) continue;
                PadSlot& pad = *banks_[bank][entry.pad];
                // A "file" that leads out of the kit's samples folder gives no file: the pad keeps its
                // name and settings, like a pad whose sample cannot be found.
                pad.setSampleURL(Q27AUShared::sampleURL(*samples, entry.file));
                pad.setSampleName(QString::fromStdString(entry.name));
                pad.setSettings(entry.settings());
            }
        },
        named, false);
    setBankName(bank, QString::fromStdString(kit->name));
    return true;
}

void Q27Model::applyFactoryKit(const std::vector<std::optional<QString>>& urls, const QStringList& names,
                               const QString& name) {
    const std::int64_t bank = currentBankIndex_;
    if (bank < 0 || bank >= std::int64_t(banks_.size())) return;
    const auto present = [&](int index) { return index < int(urls.size()) && urls[index].has_value(); };
    bool kitless = true;
    for (int index = 0; index < kPadCount; ++index)
        kitless = kitless && !present(index);
    syncBank(
        bank,
        [&] {
            for (int index = 0; index < kPadCount; ++index) {
                PadSlot& pad = *banks_[bank][index];
                pad.setSampleURL(present(index) ? urls[index] : std::nullopt);
                pad.setSampleName(present(index) && index < names.size() ? names[index] : QString());
            }
        },
        {}, kitless);
    setBankName(bank, name);
}

} // namespace q27
