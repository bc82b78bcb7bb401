#pragma once
// The window lives in a shared object of its own, loaded only when a window opens, so that render and
// --headless start on Qt Core and the audio libraries alone, never on Qt Gui, Widgets or X.
#include "Q27AU/engine/Q27AudioUnit.h"

#include <QCoreApplication>
#include <QObject>

#include <memory>

namespace q27::host {

// What the window's shared object gives the program. Main thread only.
class WindowFace {
public:
    virtual ~WindowFace() = default;
    // The application a window needs (Qt Widgets'), made before anything else of Qt.
    virtual std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv) const = 0;
    // A top-level window titled "Q-27" at the face's preferred size (scaled down to fit a smaller
    // screen), shown at once: a view controller adopts the running unit and mounts its face in it.
    // Deleting the answer closes the window and then lets the controller go.
    virtual std::unique_ptr<QObject> openInstrumentWindow(const std::shared_ptr<Q27AudioUnit>& unit) const = 0;
};

// The shared object's one entry, looked up by this name. A pointer, not a reference: the entry has C
// linkage, and C knows no references.
using WindowFaceEntry = const WindowFace* ();
inline constexpr char kWindowFaceEntryName[] = "q27_window_face";

// Loads the window's shared object from beside the program, else from ../lib/q27 (where an install
// puts it), once; throws HostFailure saying why when it is missing or not a face.
const WindowFace& loadWindowFace();

// Whether a window can be opened at all (an X or Wayland display, or a Qt platform named).
bool hasDisplay();

} // namespace q27::host

extern "C" q27::host::WindowFaceEntry q27_window_face;
