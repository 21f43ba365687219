#pragma once
// Finding the trace viewer window, the same way for the client and the lightweight reporter.

#include "platform/desktop/desktop.h"

namespace win {

// The first top-level window, in z-order, titled "Tarnwick Bulwark" or "Tarnwick Bulwark -...";
// 0 when none. Titles are read into a buffer of 255 characters, as the original's search did.
Hwnd findTraceViewer();

}  // namespace win
