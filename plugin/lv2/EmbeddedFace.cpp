#include "plugin/lv2/EmbeddedFace.h"

#include "Q27AU/device/Q27AUViewController.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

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

bool hasWindowManagerState(xcb_connection_t* connection, xcb_window_t window) {
    static constexpr char name[] = "WM_STATE";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
    if (!atom) return false;
    const xcb_atom_t state = atom->atom;
    std::free(atom);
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
    window->setMinimumSize(minimumSize); // published to the host as the window's minimum size
    window->resize(view->sizeHint());

    xcb_connection_t* connection = xcbConnection();
    if (parent && connection) {
        window->winId(); // the native window, so that it can be given its parent
        hostParent_.reset(QWindow::fromWinId(WId(parent)));
        window->windowHandle()->setParent(hostParent_.get());
        sheetWindows_ = std::make_unique<SheetWindows>(*window, *hostParent_, *connection);
    }
    window->show();
    if (connection) syncWithServer(connection);
    if (askSize) askSize(view->sizeHint());
}

EmbeddedFace::~EmbeddedFace() {
    delete window_.data(); // its sheets with it
    sheetWindows_.reset();
    controller_.reset();
    hostParent_.reset();
}

void EmbeddedFace::resize(QSize size) {
    if (!window_) return;
    window_->resize(size.expandedTo(minimumSize));
    if (xcb_connection_t* connection = xcbConnection()) syncWithServer(connection);
}

std::uintptr_t EmbeddedFace::window() const {
    return window_ ? std::uintptr_t(window_->winId()) : 0;
}

} // namespace q27::lv2
