/*
 * Builds the format and the edits through which state.json is changed one pad at a time. An edit
 * is a closure that owns its arguments, so it can run later, and more than once, on whichever
 * record list it is handed. Both edits end in replaceRecords, which leaves the pad with one record
 * or none; the kit edit first asks its claim whether the stored records already agree.
 */
#include "Q27AU/model/PadStateFile.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace q27::padstate {

namespace {

bool replaceRecords(PadRecords& records, std::int64_t bank, std::int64_t pad,
                    const std::optional<PadData>& record) {
    const auto isPad = [&](const PadData& stored) {
        return stored.bankIndex == bank && stored.padIndex == pad;
    };
    const auto held = std::count_if(records.begin(), records.end(), isPad);
    // Unchanged means exactly one equal record, or none when none is wanted. A pad with two
    // records is rewritten even if one of them equals the new one, which drops the duplicates.
    if (record ? held == 1 && *std::find_if(records.begin(), records.end(), isPad) == *record : held == 0)
        return false;
    std::erase_if(records, isPad);
    if (!record) return true;
    // The record goes before the first one with a greater pair: bank 1, pad 3 lands between (1, 2)
    // and (2, 0).
    const auto later = std::find_if(records.begin(), records.end(), [&](const PadData& stored) {
        return std::pair(stored.bankIndex, stored.padIndex) > std::pair(bank, pad);
    });
    records.insert(later, *record);
    return true;
}

} // namespace

PadStateDocument::Format format() {
    return {PadData::decodeList, PadData::encodeList};
}

PadRecords recordsOf(const PadRecords& records, std::int64_t bank, std::int64_t pad) {
    PadRecords found;
    std::copy_if(records.begin(), records.end(), std::back_inserter(found),
                 [&](const PadData& stored) { return stored.bankIndex == bank && stored.padIndex == pad; });
    return found;
}

bool KitClaim::agreesWith(const PadRecords& stored) const {
    // Two absences agree; a record on one side only does not.
    if (stored.empty() || !record) return stored.empty() && !record;
    const PadData& last = stored.back();
    return last.sampleURLBookmark == record->sampleURLBookmark && last.sampleName == record->sampleName &&
           (!withSettings || last.settings == record->settings);
}

PadStateDocument::Edit setRecord(std::int64_t bank, std::int64_t pad, std::optional<PadData> record) {
    return [bank, pad, record = std::move(record)](PadRecords& records) {
        return replaceRecords(records, bank, pad, record);
    };
}

PadStateDocument::Edit setKitRecord(std::int64_t bank, std::int64_t pad, KitClaim claim) {
    return [bank, pad, claim = std::move(claim)](PadRecords& records) {
        if (claim.agreesWith(recordsOf(records, bank, pad))) return false;
        return replaceRecords(records, bank, pad, claim.record);
    };
}

} // namespace q27::padstate
