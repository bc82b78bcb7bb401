#pragma once
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <memory>

namespace q27 {
class Q27AUViewController;
class Q27AudioUnit;
} // namespace q27

namespace q27::lv2 {

// One face inside a host's window: a new view controller that adopts the running unit, its view in a
// native window made a child of the host's window (or a window of its own when the host gives none),
// laid out for whatever size the host gives it down to the controller's minimum size, which its
// window's size hints publish so that hosts let the player make it that small. It opens at the size it
// asks the host for: the preferred size, scaled down to fit the screen of the host's window with the
// host's frame and bars around it. Its sheets are top-level windows transient for the host's top-level
// window. Lives on the thread of the Qt application it was made in.
class EmbeddedFace {
public:
    // Told the size the face would like to have, once it is shown.
    using AskSize = std::function<void(QSize)>;

    // `parent` is the host's X window, or 0.
    EmbeddedFace(const std::shared_ptr<Q27AudioUnit>& unit, std::uintptr_t parent, const AskSize& askSize);
    // The view goes first, then the controller (which lets go of the unit), then the host's windows.
    ~EmbeddedFace();
    EmbeddedFace(const EmbeddedFace&) = delete;
    EmbeddedFace& operator=(const EmbeddedFace&) = delete;

    // The face's X window.
    std::uintptr_t window() const;

    // Gives the face's window the size a host asks for, no less than the minimum size.
    void resize(QSize size);

private:
    class SheetWindows;

    std::unique_ptr<QWindow> hostParent_;
    std::unique_ptr<Q27AUViewController> controller_;
    QPointer<QWidget> window_;
    std::unique_ptr<SheetWindows> sheetWindows_;
};

} // namespace q27::lv2
