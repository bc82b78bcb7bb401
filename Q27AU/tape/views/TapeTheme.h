#pragma once
#include "Q27AU/face/FacePainting.h"

#include <QColor>
#include <QFont>

namespace q27 {

// The tape deck's colours and type; its host fills them in (the tape sheet from the face's palette).
struct TapeTheme {
    QColor accent;     // selection band, ruler span, a lit toggle dot
    QColor accentSoft; // peaks, note ticks, the reviewing head, handles, toast, active buttons
    QColor red;        // live dot and line, ROLLING, rolling reels, a running session
    QColor ink;        // TAPE
    QColor inkDim;     // idle button icons, the length in seconds
    QColor inkFaint;   // subtitle, captions, handle labels, zoom, KEEP, stopped reels
    QColor panel;      // the takes rows
    QColor well;       // waveform and ruler track, an unlit toggle dot
    QColor hairline;   // borders, divider
    QColor chassis;    // icon of an active button, ring of the handles

    // Every text of the deck is in the face's monospaced type.
    QFont mono(double size, QFont::Weight weight, double tracking = 0) const {
        return monoFont(size, weight, tracking);
    }
};

} // namespace q27
