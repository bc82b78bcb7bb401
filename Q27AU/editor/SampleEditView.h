#pragma once
#include <QString>

#include <cstdint>
#include <vector>

namespace q27 {

// The sample editor's routines that need no widgets; the editor sheet builds on them.
class SampleEditView {
public:
    // `count` peaks of the frames from floor(from × length) to ceil(to × length), in equal buckets by
    // position: each the largest |sample| of channel 0 in its bucket, 0 for a bucket without frames.
    // Read in chunks; a read error ends the scan with what was gathered. A file that cannot be opened
    // or holds no frame gives `count` values of 0.2, an empty range `count` zeros, a count of 0 or
    // less nothing. Any thread; touches no shared state.
    static std::vector<float> amplitudes(const QString& url, std::int64_t count, double from, double to);

    static constexpr std::int64_t chunkFrames = 262144;
    static constexpr float unreadablePeak = 0.2f;
};

} // namespace q27
