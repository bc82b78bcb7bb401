#include "Q27AU/editor/SampleEditView.h"

#include "Q27AU/engine/OutsideSoundFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

namespace q27 {

std::vector<float> SampleEditView::amplitudes(const QString& url, std::int64_t count, double from,
                                              double to) {
    if (count <= 0) return {};
    try {
        const OutsideSoundFile sound = OutsideSoundFile::open(url);
        const SF_INFO& info = sound.info();
        if (!sound.isOpen() || info.frames <= 0 || info.channels <= 0)
            return std::vector<float>(std::size_t(count), unreadablePeak);

        const double length = double(info.frames);
        // In doubles first, so fractions far outside 0...1 (or not numbers) cannot overflow.
        const auto first = std::int64_t(std::max(0.0, std::floor(from * length)));
        const auto end = std::int64_t(std::min(length, std::ceil(to * length)));
        std::vector<float> peaks(std::size_t(count), 0.0f);
        if (end <= first) return peaks;
        const std::int64_t range = end - first;
        if (sf_seek(sound.handle(), first, SEEK_SET) < 0) return peaks;

        // Frame o falls in bucket count × o ÷ range, so bucket b starts at ceil(b × range ÷ count).
        // Walking the starts spares a division per frame; 128 bits because count × range can pass 64.
        const auto startOf = [&](std::int64_t b) {
            return b < count ? std::int64_t((__int128(b) * range + count - 1) / count) : INT64_MAX;
        };
        std::int64_t bucket = 0, nextStart = startOf(1);
        const auto channels = std::size_t(info.channels);
        std::vector<float> chunk(std::size_t(chunkFrames) * channels);
        for (std::int64_t offset = 0; offset < range;) {
            const sf_count_t wanted = std::min<std::int64_t>(chunkFrames, range - offset);
            const sf_count_t got = sf_readf_float(sound.handle(), chunk.data(), wanted);
            if (got <= 0) break;
            // One bucket's run of frames at a time, so the inner loop is a plain maximum.
            for (std::int64_t i = 0; i < got;) {
                while (offset + i >= nextStart)
                    nextStart = startOf(++bucket + 1);
                const std::int64_t end = std::min<std::int64_t>(got, nextStart - offset);
                float peak = peaks[std::size_t(bucket)];
                for (; i < end; ++i)
                    peak = std::max(peak, std::abs(chunk[std::size_t(i) * channels]));
                peaks[std::size_t(bucket)] = peak;
            }
            offset += got;
        }
        return peaks;
    } catch (const std::exception&) { // a buffer that cannot be allocated
        try {
            return std::vector<float>(std::size_t(count), unreadablePeak);
        } catch (const std::exception&) {
            return {}; // not even the answer fits in memory
        }
    }
}

} // namespace q27
