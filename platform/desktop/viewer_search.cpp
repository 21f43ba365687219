/*
 * Walks the desktop's top-level windows in z-order and returns the first whose title equals the
 * viewer title or starts with the viewer prefix, else 0.
 */
#include "platform/desktop/viewer_search.h"

#include <string>

#include "platform/desktop/viewer_protocol.h"

namespace win {

namespace {

constexpr int32_t kTitleBuffer = 255;

}  // namespace

Hwnd findTraceViewer()
{
    for (Hwnd window = GetWindow(GetDesktopWindow(), GW_CHILD); window != 0;
         window = GetWindow(window, GW_HWNDNEXT)) {
        const std::string title = GetWindowText(window, kTitleBuffer);
        if (title == kViewerTitle || title.starts_with(kViewerTitlePrefix)) return window;
    }
    return 0;
}

}  // namespace win
