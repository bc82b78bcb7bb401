#include "plugin/lv2/EmbeddedFace.h"

#include "Q27AU/device/FirstFaceSize.h"
#include "Q27AU/device/Q27AUViewController.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace q27::lv2 {
namespace {

xcb_connection_t* xcbConnection() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Returns once the X server has carried out every request sent so far, so that a host that looks
// for the face's window right after instantiation (on a connection of its own) finds it.
void syncWithServer(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// The atom of that name, or none when no client has ever named it.
xcb_atom_t existingAtom(xcb_connection_t* connection, std::string_view name) {
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, std::uint16_t(name.size()), name.data()), nullptr);
    const xcb_atom_t found = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    return found;
}

bool hasWindowManagerState(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_atom_t state = existingAtom(connection, "WM_STATE");
    if (state == XCB_ATOM_NONE) return false; // no window manager ever managed a window here
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, state, XCB_ATOM_ANY, 0, 0), nullptr);
    const bool has = property && property->type != XCB_ATOM_NONE;
    std::free(property);
    return has;
}

// The host's top-level window above `window`: the first ancestor a window manager manages (under a
// reparenting window manager its frame sits between that window and the root), else the last
// window below the root.
xcb_window_t topLevelOf(xcb_connection_t* connection, xcb_window_t window) {
    for (int depth = 0; depth < 64; ++depth) {
        if (hasWindowManagerState(connection, window)) return window;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree) return window;
        const bool belowRoot = tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (belowRoot) return window;
        window = parent;
    }
    return window;
}

// The frame a window manager has put around a top-level window, as it says in _NET_FRAME_EXTENTS (left,
// right, top, bottom); none before it has framed the window.
std::optional<QMargins> frameExtents(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_atom_t extents = existingAtom(connection, "_NET_FRAME_EXTENTS");
    if (extents == XCB_ATOM_NONE) return std::nullopt;
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<QMargins> frame;
    if (property && property->type == XCB_ATOM_CARDINAL && property->format == 32 &&
        xcb_get_property_value_length(property) == 4 * 4) {
        std::array<std::uint32_t, 4> sides{};
        std::memcpy(sides.data(), xcb_get_property_value(property), sizeof sides);
        // No side is longer than X's longest coordinate, whatever a window manager writes.
        const auto side = [&](std::size_t which) {
            return int(std::min<std::uint32_t>(sides[which], 0x7fff));
        };
        frame = QMargins(side(0), side(2), side(1), side(3));
    }
    std::free(property);
    return frame;
}

// Where a window's top-left corner lies in another window (the root: on the screen); none when the
// server cannot tell.
std::optional<QPoint> originIn(xcb_connection_t* connection, xcb_window_t window, xcb_window_t in) {
    xcb_translate_coordinates_reply_t* translated = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, in, 0, 0), nullptr);
    const std::optional<QPoint> origin =
        translated ? std::optional(QPoint(translated->dst_x, translated->dst_y)) : std::nullopt;
    std::free(translated);
    return origin;
}

std::optional<QPoint> originOnScreen(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const xcb_window_t root = geometry ? geometry->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(geometry);
    return root == XCB_WINDOW_NONE ? std::nullopt : originIn(connection, window, root);
}

// What a host's window shows above the face besides it (a menu bar, a toolbar) when that cannot be told.
constexpr QMargins assumedHostBars{0, 48, 0, 0};

// The size the face opens at in a host: its preferred size fitted to the available area of the screen
// the host's window is on, less the window's frame and the host's bars, as far as the X server tells
// them (the frame, once a window manager has framed the host's window; the bars above and left of the
// face, once the host has put the face's parent into its top-level window), else as assumed. Bars are
// never reckoned smaller than assumed: a host's bars below the face cannot be told.
QSize firstSizeInHost(xcb_connection_t* connection, xcb_window_t parent) {
    QMargins frame = assumedWindowFrame;
    QMargins bars = assumedHostBars;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (connection && parent) {
        const xcb_window_t top = topLevelOf(connection, parent);
        if (const std::optional<QMargins> extents = frameExtents(connection, top)) frame = *extents;
        if (const std::optional<QPoint> offset =
                top == parent ? std::nullopt : originIn(connection, parent, top))
            bars = QMargins(std::max(bars.left(), offset->x()), std::max(bars.top(), offset->y()),
                            bars.right(), bars.bottom());
        if (const std::optional<QPoint> origin = originOnScreen(connection, parent))
            if (const QScreen* under = QGuiApplication::screenAt(*origin)) screen = under;
    }
    const QSize preferred = Q27AUViewController::preferredContentSize;
    if (!screen) return preferred;
    return firstFaceSize(preferred, Q27AUViewController::minimumContentSize,
                         screen->availableGeometry().size(), frame + bars);
}

} // namespace

// Qt makes a dialog transient for its parent's top-level window when it makes the dialog's window, and
// refuses the face's window with a warning: inside a host that window is a child of the host's window,
// not a top-level one. So each dialog made in the face's window (its sheets) is handed, as soon as it is
// constructed, to a hidden top-level widget of the face's own, which deletes it with the face. The
// face's windows are made transient for the host's top-level window just before they are shown (looked
// up then: a host may move its parent window into its top-level window after instantiation) and placed
// over the face, as Qt places a dialog over its parent. A sheet's own dialogs keep Qt's ways: the
// sheet is a top-level window.
class EmbeddedFace::SheetWindows : public QObject {
public:
    SheetWindows(QWidget& face, QWindow& hostParent, xcb_connection_t& connection)
        : face_(face), hostParent_(hostParent), connection_(connection) {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        const QWidget* parent = widget->parentWidget();
        // Create comes while the widget is being constructed, before anything can show it.
        if (event->type() == QEvent::Create && widget->windowType() == Qt::Dialog && parent &&
            parent->window() == &face_)
            widget->setParent(&owner_, widget->windowFlags());
        else if (event->type() == QEvent::Show && widget->isWindow() && widget != &face_ &&
                 widget->windowHandle() && parent && (parent == &owner_ || parent->window() == &face_))
            present(*widget);
        return false;
    }

private:
    // Transient for the host's window, over the middle of the face and on its screen.
    void present(QWidget& window) {
        window.windowHandle()->setTransientParent(&hostTopLevel());
        if (window.testAttribute(Qt::WA_Moved)) return;
        QRect placed(QPoint(), window.size());
        placed.moveCenter(QRect(face_.mapToGlobal(QPoint()), face_.size()).center());
        if (const QScreen* screen = face_.screen()) {
            const QRect room = screen->availableGeometry();
            placed.moveLeft(
                std::max(room.left(), std::min(placed.left(), room.right() + 1 - placed.width())));
            placed.moveTop(std::max(room.top(), std::min(placed.top(), room.bottom() + 1 - placed.height())));
        }
        window.move(placed.topLeft());
    }

    QWindow& hostTopLevel() {
        const xcb_window_t top = topLevelOf(&connection_, xcb_window_t(hostParent_.winId()));
        if (top == xcb_window_t(hostParent_.winId())) return hostParent_;
        if (!hostTopLevel_ || hostTopLevel_->winId() != WId(top)) {
            hostTopLevel_.reset(QWindow::fromWinId(WId(top)));
            // So that a window-modal sheet blocks the face as it blocks the host's window.
            hostParent_.setTransientParent(hostTopLevel_.get());
        }
        return *hostTopLevel_;
    }

    QWidget& face_;
    QWindow& hostParent_;
    xcb_connection_t& connection_;
    QWidget owner_; // never shown
    std::unique_ptr<QWindow> hostTopLevel_;
};

EmbeddedFace::EmbeddedFace(const std::shared_ptr<Q27AudioUnit>& unit, std::uintptr_t parent,
                           const AskSize& askSize)
    : controller_(std::make_unique<Q27AUViewController>()) {
    controller_->adopt(unit, false);

    auto* window = new QWidget;
    window_ = window;
    window->setWindowTitle(QStringLiteral("Q-27"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* view = controller_->view(); // loads the view, which mounts the face on the adopted unit
    layout->addWidget(view);
    // Published to the host as the window's minimum size.
    window->setMinimumSize(Q27AUViewController::minimumContentSize);
    xcb_connection_t* connection = xcbConnection();
    const QSize first = firstSizeInHost(connection, xcb_window_t(parent));
    window->resize(first);

    if (parent && connection) {
        window->winId(); // the native window, so that it can be given its parent
        hostParent_.reset(QWindow::fromWinId(WId(parent)));
        window->windowHandle()->setParent(hostParent_.get());
        sheetWindows_ = std::make_unique<SheetWindows>(*window, *hostParent_, *connection);
    }
    window->show();
    if (connection) syncWithServer(connection);
    if (askSize) askSize(first);
}

EmbeddedFace::~EmbeddedFace() {
    delete window_.data(); // its sheets with it
    sheetWindows_.reset();
    controller_.reset();
    hostParent_.reset();
}

void EmbeddedFace::resize(QSize size) {
    if (!window_) return;
    window_->resize(size.expandedTo(Q27AUViewController::minimumContentSize));
    if (xcb_connection_t* connection = xcbConnection()) syncWithServer(connection);
}

std::uintptr_t EmbeddedFace::window() const {
    return window_ ? std::uintptr_t(window_->winId()) : 0;
}

} // namespace q27::lv2
