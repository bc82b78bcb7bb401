#pragma once
// The tests' way to a built-in pattern preset by name and genre.
#include "Q27AU/patterns/PatternPreset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace q27::test {

inline const PatternPreset& builtIn(const std::string& name, const std::string& genre) {
    const auto& all = PatternPreset::builtIn();
    const auto found = std::find_if(all.begin(), all.end(),
                                    [&](const auto& p) { return p.name == name && p.genre == genre; });
    EXPECT_NE(found, all.end()) << name;
    return *found;
}

} // namespace q27::test
