#pragma once
// The windows of the screen, as an inspector sees the window under the mouse pointer. These are
// the X11 windows of every client of the display, not the suite's registered windows
// (desktop.h): their handles are X window ids, a handle space of their own.
//
// What the original read from a window and what stands for it on X11:
//   the window at the pointer   the deepest window under the pointer, found from the root down;
//                               the window manager's frame and the root are never given: over a
//                               frame's border or title the frame's client window is the answer,
//                               over the bare root nothing (handle 0);
//   parent                      0 for a client's top-level window (the one carrying WM_STATE, or
//                               the root's child when no window manager marks it), else the X
//                               parent, which lies inside the same client window;
//   window text                 _NET_WM_NAME (UTF-8), else WM_NAME (Latin-1), as a buffer of 255
//                               characters holds it, never half a UTF-8 character;
//   class name                  the class half of WM_CLASS, cut the same way;
//   control id                  always 0: X has no such number;
//   module                      the process that made the window (the X Resource extension's
//                               client ids, else _NET_WM_PID of a window made on this machine):
//                               the low 32 bits of its executable's load address, the rule the
//                               run time's App().hInstance follows, and its /proc/PID/exe.
//                               Another user's process, or one that can't be read, gives 0, "".

#include <cstdint>
#include <memory>
#include <string>

namespace win {

// An X window id; 0 is no window.
using ScreenWindow = uint32_t;

// What one look at the window under the pointer finds.
struct PointerWindowFacts {
    ScreenWindow handle = 0;
    ScreenWindow parent = 0;
    int32_t controlId = 0;
    std::string parentText;
    std::string text;
    int32_t moduleHandle = 0;
    std::string moduleName;
    std::string className;

    bool operator==(const PointerWindowFacts&) const = default;
};

// The facts of the window under the pointer now; all zero and empty when there is no display,
// or the pointer is over the bare root or on another screen.
PointerWindowFacts windowUnderPointer();

// Where the facts come from; the default connects to $DISPLAY at the first look, on a connection
// of its own, so it works whichever platform the application's toolkit runs on.
class ScreenWindowsBackend {
public:
    virtual ~ScreenWindowsBackend() = default;
    virtual PointerWindowFacts windowUnderPointer() = 0;
};

// Installs a backend (nullptr restores the default) and returns the one in use before.
std::unique_ptr<ScreenWindowsBackend> setScreenWindowsBackend(
    std::unique_ptr<ScreenWindowsBackend> backend);

// A backend on the X display of that name ("" for $DISPLAY). It connects at its first look and
// again after the connection is lost, at most once a second.
std::unique_ptr<ScreenWindowsBackend> makeX11ScreenWindows(std::string displayName);

}  // namespace win
