#pragma once
// Top-level windows that other processes find, and synchronous messages to them. On Linux the
// top-level windows are the ones registered in the user's window registry (registry.h): a
// process registers a window (registered_window.h), any process of the same user walks them
// newest first, reads their titles and sends them messages that wait for a reply.
//
// A window that has gone answers 0 to every message, and its entries are removed then.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// A window handle: non-zero, positive as a 32-bit signed number, unique across processes.
using Hwnd = int32_t;

inline constexpr uint32_t GW_HWNDFIRST = 0;
inline constexpr uint32_t GW_HWNDLAST = 1;
inline constexpr uint32_t GW_HWNDNEXT = 2;
inline constexpr uint32_t GW_HWNDPREV = 3;
inline constexpr uint32_t GW_OWNER = 4;
inline constexpr uint32_t GW_CHILD = 5;

inline constexpr uint32_t WM_SETTEXT = 12;
inline constexpr uint32_t WM_USER = 0x400;

// One message as the receiving window sees it; lParam holds the text the sender passed (empty
// for a numeric lParam of 0).
struct Message {
    uint32_t message = 0;
    int32_t wParam = 0;
    std::string_view lParam;
};

// The longest text one message carries; a longer one is not sent and answers 0.
inline constexpr uint32_t kMaxMessageText = 1u << 20;

// The desktop window, parent of every top-level window.
Hwnd GetDesktopWindow();

// The window in the given relation to hwnd: GW_CHILD of the desktop is the newest top-level
// window, GW_HWNDNEXT the next older one (0 after the oldest), GW_HWNDPREV the next newer one,
// GW_HWNDFIRST/GW_HWNDLAST the newest/oldest; 0 for anything else.
Hwnd GetWindow(Hwnd hwnd, uint32_t command);

// The window's title as a buffer of bufferSize characters holds it (at most bufferSize - 1
// bytes, never half a UTF-8 character); empty for the desktop and for an unknown window.
std::string GetWindowText(Hwnd hwnd, int32_t bufferSize);

// Sends a message and waits for the window's reply; 0 when the window has gone, refuses the
// connection, belongs to another user or doesn't answer within the send timeout.
int32_t SendMessage(Hwnd hwnd, uint32_t message, int32_t wParam, std::string_view lParam = {});

// How long SendMessage waits for a reply (default 5 seconds); returns the previous value.
std::chrono::milliseconds setSendTimeout(std::chrono::milliseconds timeout);
// The send timeout in force.
std::chrono::milliseconds sendTimeout();
// True when the last SendMessage of this thread answered 0 because the window took longer than
// the send timeout to take the message or to answer it: a window that is stopped or hung, not
// one that has gone (which answers 0 at once).
bool lastSendTimedOut() noexcept;

// Where the answers come from; the default is the user's window registry. A registry that
// can't be used (no runtime folder, not private) reads as a desktop without windows.
class DesktopBackend {
public:
    virtual ~DesktopBackend() = default;
    // The top-level windows, newest first.
    virtual std::vector<Hwnd> topLevelWindows() = 0;
    // The full title of a top-level window; empty when it is unknown.
    virtual std::string windowText(Hwnd hwnd) = 0;
    virtual int32_t sendMessage(Hwnd hwnd, const Message& message) = 0;
};

// Installs a backend (nullptr restores the registry) and returns the one in use before.
std::unique_ptr<DesktopBackend> setDesktopBackend(std::unique_ptr<DesktopBackend> backend);

}  // namespace win
