#pragma once
// Small helpers of the desktop suite: running the event loop until something has happened (a
// deadline only guards against a hang), sending from another thread so that a window of this
// process is reached through its socket, and the sender's side of the viewer's line protocol.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/desktop.h"
#include "platform/desktop/peer.h"
#include "platform/desktop/viewer_protocol.h"
#include "tests/support/runtime_dir.h"

namespace desktoptest {

inline constexpr uint32_t kHoldMessage = win::kViewerHoldMessage;

// A test whose windows, and the processes it starts, meet in a registry of their own.
class OwnRegistryTest : public testing::Test {
protected:
    testsupport::ScopedRuntimeDir m_runtime;
};

// Sends one trace line as a traced program does; the viewer's answer.
inline int32_t sendLine(win::Hwnd viewer, const std::string& line)
{
    return win::SendMessage(viewer, win::WM_SETTEXT, static_cast<int32_t>(line.size()), line);
}

// Runs the event loop until done() holds; false when the deadline passed first.
inline bool runUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds deadline = std::chrono::seconds{10})
{
    QDeadlineTimer timer{deadline};
    // Wakes the wait now and then, so an expired deadline is noticed without any other event.
    QTimer wake;
    wake.start(100);
    while (!done()) {
        if (timer.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// SendMessage from a thread of its own while this thread's event loop runs; finished is false
// when the deadline passed first.
struct AcrossResult {
    bool finished = false;
    int32_t reply = 0;
};
inline AcrossResult sendAcross(win::Hwnd hwnd, uint32_t message, int32_t wParam,
                               std::string text,
                               std::chrono::milliseconds deadline = std::chrono::seconds{10})
{
    std::atomic<bool> done{false};
    int32_t reply = 0;
    std::thread sender([&] {
        reply = win::SendMessage(hwnd, message, wParam, text);
        done = true;
        // Wakes the waiting loop at once instead of at its next poll.
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::User));
    });
    bool finished = runUntil([&] { return done.load(); }, deadline);
    if (!finished) {
        // The sender is stuck past the guard; let it finish on its own timeout.
        sender.join();
        return {false, reply};
    }
    sender.join();
    return {true, reply};
}

// The titles of the top-level windows, walked as a traced program walks them.
inline std::vector<std::string> walkTitles()
{
    std::vector<std::string> titles;
    for (win::Hwnd h = win::GetWindow(win::GetDesktopWindow(), win::GW_CHILD); h != 0;
         h = win::GetWindow(h, win::GW_HWNDNEXT))
        titles.push_back(win::GetWindowText(h, 255));
    return titles;
}

inline std::vector<win::Hwnd> walkHandles()
{
    std::vector<win::Hwnd> handles;
    for (win::Hwnd h = win::GetWindow(win::GetDesktopWindow(), win::GW_CHILD); h != 0;
         h = win::GetWindow(h, win::GW_HWNDNEXT))
        handles.push_back(h);
    return handles;
}

// While it lives, every peer is said to run as another user.
class ForeignPeerGuard {
public:
    ForeignPeerGuard() : m_previous(win::setPeerCredentialsBackend(std::make_unique<Foreign>())) {}
    ~ForeignPeerGuard() { win::setPeerCredentialsBackend(std::move(m_previous)); }
    ForeignPeerGuard(const ForeignPeerGuard&) = delete;
    ForeignPeerGuard& operator=(const ForeignPeerGuard&) = delete;

private:
    class Foreign final : public win::PeerCredentialsBackend {
    public:
        std::optional<uid_t> peerUid(int) override { return geteuid() + 1; }
    };
    std::unique_ptr<win::PeerCredentialsBackend> m_previous;
};

// The held program's side of a hold, as a traced program plays it after a line was answered
// kViewerHoldReply: ask "still holding?" (a reply of 0 ends the hold), let its own events run,
// ask "released?" (a non-zero reply ends it). The rounds it took; -1 when the deadline passed.
inline int holdUntilReleased(win::Hwnd viewer,
                             std::chrono::milliseconds deadline = std::chrono::seconds{10})
{
    QDeadlineTimer timer{deadline};
    for (int rounds = 1;; ++rounds) {
        if (win::SendMessage(viewer, kHoldMessage, win::kViewerStillHolding) == 0)
            return rounds;
        QCoreApplication::processEvents();
        if (win::SendMessage(viewer, kHoldMessage, win::kViewerReleased) != 0)
            return rounds;
        if (timer.hasExpired())
            return -1;
    }
}

}  // namespace desktoptest
