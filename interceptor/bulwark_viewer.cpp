// The trace viewer window: a program of the maker's that shows the lines. It is found once, by
// title, takes one line per message and can hold the program until the developer lets it go.

#include "interceptor/bulwark_state.h"

#include <chrono>
#include <cstdio>
#include <string_view>

#include "platform/desktop/desktop.h"
#include "platform/desktop/viewer_protocol.h"
#include "platform/ui/form.h"

namespace bulwark {

namespace {

// The pause between the two polls of a hold round (viewer_protocol.h).
constexpr std::chrono::milliseconds kPollInterval(10);

// A viewer that takes longer than the send timeout over one message is stopped or hung: waiting
// that long on every line would slow the host to a crawl. It is let go for the rest of the run,
// as if it had gone: the handle is forgotten, so every later line and poll answers 0 at once.
void letGoOfHungViewer(win::Hwnd viewer)
{
    ClientState& c = client();
    if (c.viewer != viewer || viewer == 0) return;
    c.viewer = 0;
    std::fprintf(stderr,
                 "trace viewer: no answer within %lld ms; no more lines are sent to it\n",
                 static_cast<long long>(win::sendTimeout().count()));
    std::fflush(stderr);
}

// One message to the viewer; a timeout lets the viewer go.
int32_t askViewer(win::Hwnd viewer, uint32_t message, int32_t wParam, std::string_view text = {})
{
    const int32_t reply = win::SendMessage(viewer, message, wParam, text);
    if (reply == 0 && win::lastSendTimedOut()) letGoOfHungViewer(viewer);
    return reply;
}

}  // namespace

int32_t sendLineToViewer(win::Hwnd viewer, const std::string& line)
{
    return askViewer(viewer, win::WM_SETTEXT, static_cast<int32_t>(line.size()), line);
}

// A viewer that has gone answers 0, which ends the hold at the first poll; so does one that
// has been let go for not answering.
void waitForViewerRelease(win::Hwnd viewer)
{
    for (;;) {
        if (askViewer(viewer, kViewerHoldMessage, win::kViewerStillHolding) == 0) return;
        // A pause between polls keeps a long hold from spinning the processor; the host's
        // events still run as they come.
        ui::DoEventsWaiting(kPollInterval);
        // A viewer let go for not answering holds nothing any more.
        if (askViewer(viewer, kViewerHoldMessage, win::kViewerReleased) != 0 ||
            win::lastSendTimedOut())
            return;
    }
}

}  // namespace bulwark
