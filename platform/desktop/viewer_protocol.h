#pragma once
// The trace viewer's line protocol, the one contract between the client that sends lines and the
// viewer that shows them. The viewer is a top-level window titled kViewerTitle, or
// kViewerTitlePrefix and a suffix; it takes one line per WM_SETTEXT.
//
// A hold: the viewer answers a line with kViewerHoldReply; the sender then polls it with
// kViewerHoldMessage until released. wParam kViewerStillHolding is answered non-zero while the
// hold stands; wParam kViewerReleased is answered 0 while it stands and non-zero once it ended.

#include <cstdint>
#include <string_view>

#include "platform/desktop/desktop.h"

namespace win {

inline constexpr std::string_view kViewerTitle = "Tarnwick Bulwark";
inline constexpr std::string_view kViewerTitlePrefix = "Tarnwick Bulwark -";

// The viewer's answer to a line that asks the sender to hold.
inline constexpr int32_t kViewerHoldReply = 128;
// The message of the hold polls, and its two questions (wParam).
inline constexpr uint32_t kViewerHoldMessage = WM_USER + 100;
inline constexpr int32_t kViewerStillHolding = 1;
inline constexpr int32_t kViewerReleased = 2;

}  // namespace win
