/*
 * Builds the viewer's title and answers its window's messages. A WM_SETTEXT line goes to the sink
 * and may start a hold, and polls with the hold message say whether that hold still lasts.
 */
#include "tests/support/viewer/trace_viewer.h"

namespace testsupport {

std::string TraceViewer::titleFor(std::string_view suffix)
{
    std::string title{kTitle};
    if (!suffix.empty())
        title.append(" - ").append(suffix);
    return title;
}

TraceViewer::TraceViewer(std::string_view suffix, LineSink sink)
    : m_sink(std::move(sink)),
      m_window(titleFor(suffix), [this](const win::Message& msg) { return answer(msg); })
{
}

int32_t TraceViewer::answer(const win::Message& msg)
{
    if (msg.message == win::WM_SETTEXT) {
        if (m_sink)
            m_sink(msg.lParam);
        if (!m_holdNext)
            return kLineTaken;
        m_holdNext = false;
        m_held = true;
        m_polls = 0;
        return kHoldReply;
    }
    if (msg.message == kHoldMessage) {
        if (msg.wParam == win::kViewerStillHolding) {
            // With releaseAfterPolls(2), the first two polls answer 1 and raise m_polls to 2, and
            // the third poll finds 2 >= 2, so it ends the hold and answers 0.
            if (m_held && m_releaseAfter > 0 && m_polls >= m_releaseAfter)
                m_held = false;
            if (m_held)
                ++m_polls;
            return m_held ? 1 : 0;
        }
        // kViewerReleased is answered the other way round: 1 once the hold has ended, 0 while it
        // lasts.
        if (msg.wParam == win::kViewerReleased)
            return m_held ? 0 : 1;
    }
    return 0;
}

}  // namespace testsupport
