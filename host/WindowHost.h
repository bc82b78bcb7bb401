#pragma once
#include <QWidget>

#include <memory>

namespace q27 {
class Q27AUViewController;
}

namespace q27::host {

// The instrument window: a top-level window titled "Q-27" holding the controller's view at its
// preferred size, shown at once.
std::unique_ptr<QWidget> openInstrumentWindow(Q27AUViewController& controller);

// Whether a window can be opened at all (an X or Wayland display, or a Qt platform named).
bool hasDisplay();

} // namespace q27::host
