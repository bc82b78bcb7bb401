#pragma once
#include <QString>

#include <functional>
#include <optional>

namespace q27 {

class PadSlot;

// Copies audio files dropped on pads into the Samples folder of the product folder, named after
// the pad ("A13_MyKick1.WAV"), and removes such copies when their pad is cleared. Keeps no state.
class SampleStore {
public:
    // Either the copy's path or the reason there is none.
    struct ImportResult {
        std::optional<QString> copy;
        QString error;
    };
    using Completion = std::function<void(const ImportResult&)>;

    // The program's one instance.
    static SampleStore& shared();

    // Documents/Q27/Samples, created (with its parents) on every access.
    QString samplesFolder() const;

    // Copies the file on a background thread; the completion runs exactly once, on the main thread.
    // Only the pad's label is read, on the calling thread.
    void importSample(const QString& source, const PadSlot& pad, Completion completion) const;

    // Keeps the letters, marks, digits, "_" and "-" of a name, cut to 40 user-perceived characters.
    static QString sanitizedFileName(const QString& name);

    // Removes the file when it lies inside the Samples folder (links resolved); anything else is
    // left alone. Failures are ignored.
    void removeSample(const QString& path) const;

    // The absolute path with "." and ".." folded and links resolved as far as the path exists.
    static QString standardizedPath(const QString& path);
};

} // namespace q27
