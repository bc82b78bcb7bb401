#pragma once
#include "Q27AU/model/PatternStore.h"
#include "platform/StoredDocument.h"

#include <cstdint>
#include <string>
#include <vector>

namespace q27::patternfiles {

using PatternsDocument = StoredDocument<PatternStore::Patterns>;
using BarsDocument = StoredDocument<PatternStore::Bars>;

// patterns.json and patternBars.json: JSON objects keyed by slot, read all or nothing. Early files
// keyed a bank's one pattern by the bank alone: "3" is read as slot 0, "3_0".
PatternsDocument::Format patternsFormat();
BarsDocument::Format barsFormat();

// The edits of the two files, each of its own part, so that another instance's edits of other slots
// and other hits stay: a slot's hits set or removed, one hit made present or absent, a slot's bar
// count set or removed. Each answers whether the map changed.
PatternsDocument::Edit setHits(std::string key, std::vector<PatternEvent> hits);
PatternsDocument::Edit removeHits(std::string key);
PatternsDocument::Edit hit(bool present, std::string key, std::int64_t step, std::int64_t pad);
BarsDocument::Edit setBars(std::string key, std::int64_t bars);
BarsDocument::Edit removeBars(std::string key);

} // namespace q27::patternfiles
