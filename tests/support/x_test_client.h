#pragma once
// An X client a test drives to set a scene: windows at known places with known names and
// classes, marked as a window manager marks them, and the pointer moved onto them. Every call
// waits until the server has done it, so a look that follows sees the scene.

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class XTestClient {
public:
    // Connects to the display (":N"); connected() tells whether that worked.
    explicit XTestClient(const std::string& display);
    ~XTestClient();
    XTestClient(const XTestClient&) = delete;
    XTestClient& operator=(const XTestClient&) = delete;

    bool connected() const { return m_connection != nullptr; }
    xcb_window_t root() const { return m_root; }

    // A window inside parent (the root when 0) at x, y (relative to parent) of that size, shown.
    xcb_window_t window(xcb_window_t parent, int x, int y, int width, int height);

    // _NET_WM_NAME as UTF-8.
    void setNetWmName(xcb_window_t window, std::string_view utf8);
    // WM_NAME as STRING (Latin-1 bytes).
    void setWmName(xcb_window_t window, std::string_view latin1);
    // WM_CLASS "instance\0class\0".
    void setWmClass(xcb_window_t window, std::string_view instance, std::string_view className);
    // WM_STATE Normal, as a window manager marks the client windows it manages.
    void setWmState(xcb_window_t window);
    // _NET_WM_PID and WM_CLIENT_MACHINE, as a client says who made it.
    void setOwner(xcb_window_t window, uint32_t pid, std::string_view machine);
    // Any property of 8-bit items, for properties of an unusual type.
    void setProperty(xcb_window_t window, std::string_view name, std::string_view type,
                     std::string_view bytes);

    // Takes the window manager's part: redirects the root's structure requests, as only a
    // running window manager does.
    void actAsWindowManager();

    // What a window manager sees and does, once actAsWindowManager was called: maps each window
    // asked to be mapped, configures each as asked, and notes the _NET_WM_STATE requests sent to
    // the root. Handles what has arrived and returns at once.
    struct StateRequest {
        xcb_window_t window = XCB_NONE;
        uint32_t action = 0;         // 0 remove, 1 add, 2 toggle
        std::string first;           // the states' atom names
        std::string second;
    };
    void serveWindowManagerRequests();
    const std::vector<StateRequest>& stateRequests() const { return m_stateRequests; }
    const std::vector<xcb_window_t>& mappedForClients() const { return m_mapped; }

    // The names of the atoms in a window's _NET_WM_STATE property.
    std::vector<std::string> netWmState(xcb_window_t window);
    // Whether the window exists and is viewable.
    bool viewable(xcb_window_t window);
    // The pixel at x, y of the window, as 0xRRGGBB (a 24-bit true-colour screen).
    uint32_t pixel(xcb_window_t window, int x, int y);

    void destroy(xcb_window_t window);
    // Moves the pointer to x, y of the screen.
    void warpPointer(int x, int y);

private:
    xcb_atom_t atom(std::string_view name);
    std::string atomName(xcb_atom_t atom);
    void sync();

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    std::vector<StateRequest> m_stateRequests;
    std::vector<xcb_window_t> m_mapped;
};

}  // namespace testsupport
