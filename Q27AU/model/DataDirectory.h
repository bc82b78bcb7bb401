#pragma once
#include <QString>

namespace q27 {

// Documents/Q27, the product folder: state.json, the pattern files and the Samples folder live in
// it. Created (with its parents, each synced in its parent: makeLastingFolder()) on every call; a
// failure to create it is left to the writes in it.
QString dataDirectory();

} // namespace q27
