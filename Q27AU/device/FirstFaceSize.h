#pragma once
// The size a window gives the face when it opens: the face's preferred size where the screen has room
// for it, else that size scaled down to fit.
#include <QMargins>
#include <QSize>

namespace q27 {

// What a window manager puts around a window (a title bar and borders), reckoned generously, for as long
// as the window system has not said: a window is framed only once it is shown.
inline constexpr QMargins assumedWindowFrame{8, 40, 8, 8};

// The size a window first gives the face on a screen whose available area (the screen less its panels
// and docks) is `available`, with `around` (the window's frame and whatever else the window shows
// besides the face) taking room on each side: `preferred` (never empty), scaled down as a whole until
// it fits that room, but never below `minimum` either way.
QSize firstFaceSize(QSize preferred, QSize minimum, QSize available, QMargins around);

} // namespace q27
