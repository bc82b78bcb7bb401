#pragma once
#include "Q27AU/model/PadData.h"
#include "platform/StoredDocument.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace q27 {

// state.json as the file holds it: its records in file order, records of pads outside the ten banks
// and a pad's later records included (applied in order, so the last one wins).
using PadRecords = std::vector<PadData>;
using PadStateDocument = StoredDocument<PadRecords>;

namespace padstate {

// A JSON array of records, read all or nothing.
PadStateDocument::Format format();

// The records of one pad, in file order.
PadRecords recordsOf(const PadRecords& records, std::int64_t bank, std::int64_t pad);

// What a kit sync decided for a pad: the pad's record as the sync left it, of which the sync wrote
// the file and the name, and for the companion app's kit the settings too.
struct KitClaim {
    std::optional<PadData> record;
    bool withSettings = false;

    // Whether a pad's stored records say what the kit said on what the kit decides (its last record,
    // or none when the kit gave the pad no record).
    bool agreesWith(const PadRecords& stored) const;
};

// The edits of state.json, each of one pad's records, so that the records another instance saved for
// other pads stay. Each answers whether the records changed.
// The pad's records become this one (kept in bank and pad order), or none.
PadStateDocument::Edit setRecord(std::int64_t bank, std::int64_t pad, std::optional<PadData> record);
// The pad's records become the kit's record unless they already agree with the kit: then what was
// saved (another instance's trims of the same sample) stays.
PadStateDocument::Edit setKitRecord(std::int64_t bank, std::int64_t pad, KitClaim claim);

} // namespace padstate
} // namespace q27
