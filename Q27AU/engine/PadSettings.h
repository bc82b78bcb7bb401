#pragma once

namespace q27 {

// A pad's fourteen sound settings in their design order, each at a new pad's value. The kit file's
// pads convert to it, and the model's pads and the state file's records hold it. Nothing here
// limits a value: whoever takes settings from outside does (the baking, the state file's restore).
struct PadSettings {
    float volume = 1; // linear gain, 1 = unity
    float pitch = 0;  // semitones
    float speed = 1;  // playback rate, 1 = the file's own
    float attack = 0; // 0-1: a fade-in of attack x 0.5 s
    float release = 0;
    bool isLooping = false;
    bool gate = false; // a release fades the sound out instead of letting it play to its end
    bool reverse = false;
    float startPoint = 0; // the trim, as fractions of the file's frames
    float endPoint = 1;
    float tone = 0; // -1 darkens ... 1 thins
    float drive = 0;
    float crush = 0;
    float pan = 0; // -1 left ... 1 right

    bool operator==(const PadSettings&) const = default;
};

} // namespace q27
