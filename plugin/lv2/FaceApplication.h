#pragma once

class QApplication;

namespace q27::lv2 {

// The Qt application the face's widgets live in, for the calling thread (the host's GUI thread):
// - the host's own QApplication when it has one on this thread (the host runs it; nothing here pumps it);
// - none when the host's Qt application cannot show widgets (a QCoreApplication or QGuiApplication) or
//   lives on another thread, or when no X display answers;
// - else one made here the first time, on the xcb platform, for the life of the process (it is never
//   deleted: the host may unload nothing of ours, and Qt cannot be made twice).
QApplication* faceApplication();

// The host's own QApplication when it runs one on the calling thread, else none (also when the one
// there was made by faceApplication()). Its loop runs the face's events without any idle call.
QApplication* hostApplication();

// Whether the application came from faceApplication(): only then does the face pump it.
bool faceApplicationMadeHere();

} // namespace q27::lv2
