#pragma once
// The two ways a message reaches a registered window: straight to its handler when the window
// lives on the sending thread of this process (as a window procedure is called directly on its
// own thread; waiting on the socket there would wait on ourselves), otherwise over its socket.

#include <cstdint>
#include <optional>

#include "platform/desktop/desktop.h"

namespace win::detail {

// True while this process has at least one registered window; lets senders in processes
// without windows skip the look-up.
bool anyLocalWindow() noexcept;

// The handler's reply when hwnd is a window of this process living on the calling thread.
std::optional<int32_t> sendToLocalWindow(Hwnd hwnd, const Message& message);

// Sends over the window's socket, keeping the connection for the next message; 0 when the
// window has gone (its entries are removed), refuses, belongs to another user or times out.
int32_t sendOverSocket(Hwnd hwnd, const Message& message);

// The reply timeout in force, in milliseconds, and its replacement returning the old one.
int sendTimeoutMs() noexcept;
int exchangeSendTimeoutMs(int timeoutMs) noexcept;

// Whether the last send of this thread over a socket gave up at the timeout; cleared by
// clearSendTimedOut() at the start of each message.
bool sendTimedOut() noexcept;
void clearSendTimedOut() noexcept;

}  // namespace win::detail
