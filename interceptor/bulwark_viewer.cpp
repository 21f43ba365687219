// The trace viewer window: a program of the maker's that shows the lines. It is found once, by
// title, takes one line per message and can hold the program until the developer lets it go.

#include "interceptor/bulwark_state.h"

#include <chrono>
#include <string_view>

#include "platform/desktop/desktop.h"
#include "platform/desktop/viewer_protocol.h"
#include "platform/ui/form.h"

namespace bulwark {

namespace {

// The pause between the two polls of a hold round (viewer_protocol.h).
constexpr std::chrono::milliseconds kPollInterval(10);

}  // namespace

int32_t sendLineToViewer(win::Hwnd viewer, const std::string& line)
{
    return win::SendMessage(viewer, win::WM_SETTEXT, static_cast<int32_t>(line.size()), line);
}

// A viewer that has gone answers 0, which ends the hold at the first poll.
void waitForViewerRelease(win::Hwnd viewer)
{
    for (;;) {
        if (win::SendMessage(viewer, kViewerHoldMessage, win::kViewerStillHolding) == 0) return;
        // A pause between polls keeps a long hold from spinning the processor; the host's
        // events still run as they come.
        ui::DoEventsWaiting(kPollInterval);
        if (win::SendMessage(viewer, kViewerHoldMessage, win::kViewerReleased) != 0) return;
    }
}

}  // namespace bulwark
