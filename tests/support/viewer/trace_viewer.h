#pragma once
// The trace viewer's side of the line protocol (platform/desktop/viewer_protocol.h), shared by the
// stand-in viewer program and the in-process fake: a window titled "Tarnwick Bulwark" (or
// "Tarnwick Bulwark - " and a suffix) that takes one line per WM_SETTEXT and can hold the program
// that sent it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/desktop/registered_window.h"
#include "platform/desktop/viewer_protocol.h"

namespace testsupport {

class TraceViewer {
public:
    static constexpr std::string_view kTitle = win::kViewerTitle;
    static constexpr uint32_t kHoldMessage = win::kViewerHoldMessage;
    static constexpr int32_t kHoldReply = win::kViewerHoldReply;
    // The answer to a line that doesn't start a hold (WM_SETTEXT's "text set").
    static constexpr int32_t kLineTaken = 1;

    // Receives each line as it arrives, exactly as sent.
    using LineSink = std::function<void(std::string_view line)>;

    // The title for a suffix: the bare title for an empty one.
    static std::string titleFor(std::string_view suffix);

    // Registers the window; throws win::DesktopError when the registry can't be used.
    TraceViewer(std::string_view suffix, LineSink sink);

    win::Hwnd handle() const { return m_window.handle(); }
    const std::string& title() const { return m_window.title(); }

    // The next line is answered 128 and starts a hold.
    void holdNextLine() { m_holdNext = true; }
    // Ends the hold: the sender's next poll lets it go on.
    void release() { m_held = false; }
    // Ends each hold on its own after this many polls with wParam 1 have been answered
    // "held"; 0 (the default) leaves it to release().
    void releaseAfterPolls(int polls) { m_releaseAfter = polls; }

    bool held() const { return m_held; }
    bool holdPending() const { return m_holdNext; }
    // Polls with wParam 1 answered "held" since the last hold began.
    int polls() const { return m_polls; }

private:
    int32_t answer(const win::Message& msg);

    LineSink m_sink;
    bool m_holdNext = false;
    bool m_held = false;
    int m_releaseAfter = 0;
    int m_polls = 0;
    win::RegisteredWindow m_window;
};

}  // namespace testsupport
