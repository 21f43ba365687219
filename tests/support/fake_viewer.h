#pragma once
// A trace viewer window in the test's own process, on the test's event loop: it registers a real
// window ("Tarnwick Bulwark", or "Tarnwick Bulwark - " and a suffix) that the code under test
// finds and sends its lines to, records every line, and holds and releases when the test says.
// A message sent from the test's thread reaches it directly; one from another thread or process
// is answered while the test's event loop runs.
//
// Needs a QCoreApplication and a usable registry (see ScopedRuntimeDir).

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/viewer/trace_viewer.h"

namespace testsupport {

class FakeViewer {
public:
    explicit FakeViewer(std::string_view suffix = {});

    win::Hwnd handle() const { return m_viewer.handle(); }
    const std::string& title() const { return m_viewer.title(); }
    // Every line received, in order, each exactly as sent (CR LF included).
    const std::vector<std::string>& lines() const { return m_lines; }

    // The next line is answered 128 and starts a hold.
    void holdNextLine() { m_viewer.holdNextLine(); }
    // Ends the hold at the sender's next poll.
    void release() { m_viewer.release(); }
    // Ends each hold on its own after this many polls answered "held" (0: only release()).
    void releaseAfterPolls(int polls) { m_viewer.releaseAfterPolls(polls); }
    bool held() const { return m_viewer.held(); }
    int polls() const { return m_viewer.polls(); }

private:
    std::vector<std::string> m_lines;
    TraceViewer m_viewer;
};

}  // namespace testsupport
