#pragma once
#include <QString>

#include <functional>
#include <memory>

namespace q27 {

// Plays one take's audio file once, for a quick listen from the takes list. Main thread.
class PreviewPlayer {
public:
    // A player for the file at a path, or nothing when it cannot be played (not a readable audio
    // file, no audio output).
    using Factory = std::function<std::unique_ptr<PreviewPlayer>(const QString& path)>;

    virtual ~PreviewPlayer() = default; // stops the sound
    virtual void play() = 0;
    virtual void stop() = 0;
    // True from play() until stop() or the end of the file.
    virtual bool isPlaying() const = 0;
    virtual const QString& url() const = 0;
};

} // namespace q27
