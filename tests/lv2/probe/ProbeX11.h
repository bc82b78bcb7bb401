#pragma once
// What the face probe asks the X server about the windows a UI made, on a connection of its own.
#include <QPoint>
#include <QSize>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace q27::test {

// A window of the probe's, mapped: on the root, or at a place inside another window.
inline xcb_window_t makeWindow(xcb_connection_t* connection, QSize size,
                               xcb_window_t parent = XCB_WINDOW_NONE, QPoint at = {}) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window,
                      parent == XCB_WINDOW_NONE ? screen->root : parent, std::int16_t(at.x()),
                      std::int16_t(at.y()), std::uint16_t(size.width()), std::uint16_t(size.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    return window;
}

// Says of a window what a window manager says of one it has framed: its frame's sides (left, right, top,
// bottom) in _NET_FRAME_EXTENTS. Returns once the server has it.
inline void setFrameExtents(xcb_connection_t* connection, xcb_window_t window,
                            std::array<std::uint32_t, 4> sides) {
    static constexpr char name[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!atom) return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 4,
                        sides.data());
    std::free(atom);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

inline xcb_window_t parentOf(xcb_connection_t* connection, xcb_window_t window) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
    std::free(tree);
    return parent;
}

inline QSize windowSize(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const QSize size = geometry ? QSize(geometry->width, geometry->height) : QSize();
    std::free(geometry);
    return size;
}

// The values of a window's property of 32-bit items; empty when it has none of that type.
template <std::size_t count>
std::array<std::uint32_t, count> property32(xcb_connection_t* connection, xcb_window_t window,
                                            xcb_atom_t name, xcb_atom_t type, bool& found) {
    std::array<std::uint32_t, count> values{};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, type, 0, count), nullptr);
    found = reply && reply->type == type && reply->format == 32 &&
            std::size_t(xcb_get_property_value_length(reply)) >= count * 4;
    if (found) std::memcpy(values.data(), xcb_get_property_value(reply), count * 4);
    std::free(reply);
    return values;
}

// The minimum size in the window's WM_NORMAL_HINTS (ICCCM: flags, then x, y, width, height, min
// width, min height, ...), or an empty size when it gives none.
inline QSize minimumSizeHint(xcb_connection_t* connection, xcb_window_t window) {
    constexpr std::uint32_t programMinimumSize = 1U << 4; // PMinSize
    bool found = false;
    const auto hints =
        property32<7>(connection, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, found);
    return found && (hints[0] & programMinimumSize) ? QSize(int(hints[5]), int(hints[6])) : QSize(0, 0);
}

inline xcb_window_t transientParentOf(xcb_connection_t* connection, xcb_window_t window) {
    bool found = false;
    const auto parent = property32<1>(connection, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, found);
    return found ? parent[0] : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace q27::test
