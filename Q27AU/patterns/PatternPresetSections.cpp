// Song sections made from a preset: tiling, genre fills, and the six section recipes.

#include "Q27AU/patterns/PatternPreset.h"
#include "Q27AU/patterns/PatternSection.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace q27 {

namespace {

using Hit = PatternPreset::Hit;

// Leaves the pad open, so that events() picks one from the bank's names when the section is laid.
Hit roleHit(std::int64_t step, std::string_view role, float vel) {
    return {step, std::string(role), std::nullopt, vel};
}

// kick2 is not counted, so it survives where a section strips the backbeat.
bool isBackbeat(const Hit& hit) {
    return hit.role == "kick" || hit.role == "snare" || hit.role == "clap";
}

float levelOf(const Hit& hit) {
    return hit.vel.value_or(1.0f);
}

// Rising from `start` to `end` over n steps, in single precision as the levels are stored.
float rising(float start, float end, std::int64_t j, std::int64_t n) {
    // n must be at least 2, or the division is by zero; fill() passes 4 or 8. From 0.35 to 0.8
    // over 4 steps the levels are 0.35, 0.5, 0.65 and 0.8.
    return start + (end - start) * static_cast<float>(j) / static_cast<float>(n - 1);
}

template <typename Pred> void removeWhere(std::vector<Hit>& hits, Pred pred) {
    hits.erase(std::remove_if(hits.begin(), hits.end(), pred), hits.end());
}

// Gives each hit an explicit level: one without a level counts as 1, so a factor of 0.8 stores
// 0.8.
void scaleLevels(std::vector<Hit>& hits, float factor) {
    for (Hit& hit : hits)
        hit.vel = levelOf(hit) * factor;
}

// Hits on one step, role and pad become the loudest of them (the first of equals), then all are
// ordered by step and role.
std::vector<Hit> mergedAndSorted(const std::vector<Hit>& hits) {
    std::vector<Hit> merged;
    // Maps each key to its place in merged. The pad is part of the key, so a hit that names a pad
    // never merges with one that leaves it open.
    std::map<std::tuple<std::int64_t, std::string, std::optional<std::int64_t>>, std::size_t> index;
    for (const Hit& hit : hits) {
        const auto [at, fresh] = index.try_emplace({hit.step, hit.role, hit.pad}, merged.size());
        if (fresh)
            merged.push_back(hit);
        else if (levelOf(hit) > levelOf(merged[at->second]))
            merged[at->second] = hit;
    }
    // Stable, so hits that differ only in their pad keep the order in which they first appeared.
    std::stable_sort(merged.begin(), merged.end(), [](const Hit& a, const Hit& b) {
        return a.step != b.step ? a.step < b.step : a.role < b.role;
    });
    return merged;
}

} // namespace

std::vector<PatternPreset::Hit> PatternPreset::tiledHits(std::int64_t bars) const {
    std::vector<Hit> tiled;
    if (bars <= 0) return tiled;
    // At least one bar, since a period of 0 would keep the loop below from ever advancing.
    const std::int64_t period = std::max<std::int64_t>(this->bars, 1) * 16;
    const std::int64_t length = bars * 16;
    for (std::int64_t offset = 0; offset < length; offset += period) {
        for (const Hit& hit : hits) {
            // Skips hits past the preset's own length and cuts the last copy short: a 3-bar preset
            // tiled to 4 bars has period 48 and length 64, so its second copy adds only steps
            // 0-15.
            if (hit.step >= period || offset + hit.step >= length) continue;
            Hit copy = hit;
            copy.step = offset + hit.step;
            tiled.push_back(std::move(copy));
        }
    }
    return tiled;
}

// The parameter hides the preset's own hits; only the genre is read from the preset. The bar
// counts from 0, and the result is neither merged nor sorted, which section() does at the end.
std::vector<PatternPreset::Hit> PatternPreset::fill(std::vector<Hit> hits, std::int64_t bar,
                                                    bool longFill) const {
    const std::int64_t barStart = 16 * bar;
    const std::int64_t n = longFill ? 8 : 4;
    // For bar 3 a short fill covers steps 60-63 and a long one 56-63.
    const std::int64_t zone = barStart + 16 - n;
    const bool fourOnTheFloor = isFourOnTheFloor(genre);
    removeWhere(hits, [&](const Hit& hit) {
        return hit.step >= zone && hit.step < barStart + 16 && !(fourOnTheFloor && hit.role == "kick");
    });

    if (genre == "TRAP") {
        for (std::int64_t j = 0; j < n; ++j)
            hits.push_back(roleHit(zone + j, "hat", rising(0.35f, 0.8f, j, n)));
        hits.push_back(roleHit(barStart + 14, "snare", 0.7f));
        hits.push_back(roleHit(barStart + 15, "snare", 0.9f));
    } else if (fourOnTheFloor) {
        for (std::int64_t j = 0; j < n; ++j)
            hits.push_back(roleHit(zone + j, "clap", rising(0.35f, 0.9f, j, n)));
        hits.push_back(roleHit(barStart + 14, "open", 0.6f));
    } else if (genre == "HIP-HOP" || genre == "LO-FI") {
        hits.push_back(roleHit(barStart + 12, "kick", 0.7f));
        hits.push_back(roleHit(barStart + 13, "snare", 0.3f));
        hits.push_back(roleHit(barStart + 14, "kick", 0.8f));
        hits.push_back(roleHit(barStart + 15, "snare", 0.6f));
        // The long form clears steps 8-15 of the bar but adds only this hit, so steps 9-11 stay
        // silent.
        if (longFill) hits.push_back(roleHit(barStart + 8, "snare", 0.5f));
    } else {
        // A roll: snare, then toms falling from high to low, and snare on the last two steps.
        for (std::int64_t j = 0; j < n; ++j) {
            std::string_view role = "snare";
            if (j < n - 2) {
                // Four steps give snare, tomHi, snare, snare; eight give snare, tomHi and tomMid
                // twice each, then two snares.
                const std::int64_t k = j * 4 / n;
                role = k == 0 ? "snare" : k == 1 ? "tomHi" : k == 2 ? "tomMid" : "tomLo";
            }
            hits.push_back(roleHit(zone + j, role, rising(0.45f, 0.95f, j, n)));
        }
    }
    return hits;
}

PatternPreset PatternPreset::section(PatternSection section) const {
    std::vector<Hit> hits;
    switch (section) {
    case PatternSection::intro:
        hits = tiledHits(4);
        removeWhere(hits, [](const Hit& hit) {
            return hit.step < 32 ? isBackbeat(hit) : hit.role == "snare" || hit.role == "clap";
        });
        // Comes after the removal, which would otherwise take the fill's own snares and claps.
        hits = fill(std::move(hits), 3, false);
        break;
    case PatternSection::verse:
        hits = tiledHits(8);
        hits.push_back(roleHit(62, "open", 0.5f));
        hits = fill(std::move(hits), 7, false);
        break;
    case PatternSection::chorus: {
        hits = tiledHits(8);
        hits.push_back(roleHit(0, "crash", 0.85f));
        hits.push_back(roleHit(64, "crash", 0.85f));
        const bool hasOpenHats = std::any_of(this->hits.begin(), this->hits.end(),
                                             [](const Hit& hit) { return hit.role == "open"; });
        for (std::int64_t b = 0; b < 8; ++b) {
            for (std::int64_t at : {0, 4, 8, 12})
                hits.push_back(roleHit(16 * b + at, "ride", 0.45f));
            for (std::int64_t at : {4, 12})
                hits.push_back(roleHit(16 * b + at, "clap", 0.7f));
            if (!hasOpenHats)
                for (std::int64_t at : {2, 6, 10, 14})
                    hits.push_back(roleHit(16 * b + at, "open", 0.45f));
            if (b % 2 == 1 && !isFourOnTheFloor(genre)) hits.push_back(roleHit(16 * b + 14, "kick", 0.65f));
        }
        // Last, so that it also clears the layers added above from steps 120-127; otherwise the
        // ride on 120 and 124 would sound through the fill.
        hits = fill(std::move(hits), 7, true);
        break;
    }
    case PatternSection::bridge:
        hits = tiledHits(8);
        removeWhere(hits, isBackbeat);
        // Scaled before the new hits are added, so those keep the levels written here.
        scaleLevels(hits, 0.8f);
        for (std::int64_t b = 0; b < 8; ++b)
            hits.push_back(roleHit(16 * b, "kick", 0.9f));
        // Stops after six bars because the snare build takes over at step 96: every second step up
        // to 110, then every step from 112 to 127, ending at 0.955.
        for (std::int64_t b = 0; b < 6; ++b)
            hits.push_back(roleHit(16 * b + 8, "snare", 0.85f));
        for (std::int64_t j = 0; j < 8; ++j)
            hits.push_back(roleHit(96 + 2 * j, "snare", 0.3f + 0.04f * static_cast<float>(j)));
        for (std::int64_t k = 0; k < 16; ++k)
            hits.push_back(roleHit(112 + k, "snare", 0.4f + 0.037f * static_cast<float>(k)));
        break;
    case PatternSection::breakdown:
        hits = tiledHits(4);
        removeWhere(hits, [](const Hit& hit) { return isBackbeat(hit) || hit.step >= 56; });
        scaleLevels(hits, 0.7f);
        hits.push_back(roleHit(0, "kick", 0.9f));
        hits.push_back(roleHit(0, "crash", 0.6f));
        hits = fill(std::move(hits), 3, true);
        break;
    case PatternSection::outro:
        hits = tiledHits(4);
        // The last bar is emptied, leaving only the closing kick and crash on its first step.
        removeWhere(hits, [](const Hit& hit) { return hit.step >= 48; });
        hits.push_back(roleHit(48, "kick", 1.0f));
        hits.push_back(roleHit(48, "crash", 0.9f));
        break;
    }
    // Merging settles overlaps: a chorus clap at 0.7 gives way to the preset's own full-level clap
    // on that step if that one names no pad. The tiled lengths above are literals and have to
    // agree with section.bars().
    return PatternPreset(name + " " + std::string(section.rawValue()), genre, bpm, section.bars(),
                         mergedAndSorted(hits), false);
}

} // namespace q27
