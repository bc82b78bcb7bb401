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

// The players the takes list opens in this process: none (no previews) until the program that owns
// an audio output installs its own. q27 installs its JACK player; inside another program's audio host
// the instrument has no output of its own for them. Main thread.
void setPreviewPlayerFactory(PreviewPlayer::Factory factory);
const PreviewPlayer::Factory& previewPlayerFactory();

} // namespace q27
