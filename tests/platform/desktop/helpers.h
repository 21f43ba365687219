#pragma once
// Small helpers of the desktop suite: running the event loop until something has happened (a
// deadline only guards against a hang), sending from another thread so that a window of this
// process is reached through its socket, and the sender's side of the viewer's line protocol.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/desktop.h"
#include "platform/desktop/peer.h"
#include "platform/desktop/registry.h"
#include "platform/desktop/viewer_protocol.h"
#include "platform/desktop/wire.h"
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

// A frame as a sender puts it on the wire: the request header, then the text.
inline std::string request(uint32_t message, int32_t wParam, const std::string& text)
{
    win::wire::RequestHeader header;
    header.message = message;
    header.wParam = wParam;
    header.length = static_cast<uint32_t>(text.size());
    return std::string{reinterpret_cast<const char*>(&header), sizeof header} + text;
}

// The client side of a raw connection opened by the test itself, which sends only what the test
// writes: what a well-behaved sender never would, or half a request.
class RawConnection {
public:
    explicit RawConnection(win::Hwnd handle)
    {
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        std::string path = win::registryFolder() + "/" + win::socketName(handle);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { close(m_fd); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return m_connected; }
    [[nodiscard]] bool write(const std::string& bytes)
    {
        return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    void endWriting() { shutdown(m_fd, SHUT_WR); }

    // Runs the event loop until the window has closed the connection; false if it hasn't by
    // the deadline. Replies that come before are collected.
    bool closedByWindow()
    {
        return readUntil([this] { return m_closed; });
    }

    // Runs the event loop until the window has answered or closed the connection: the reply,
    // or nothing when it closed it (or the deadline passed).
    std::optional<int32_t> replyOrClose()
    {
        readUntil([this] { return m_closed || replies.size() >= sizeof(int32_t); });
        if (replies.size() < sizeof(int32_t)) return std::nullopt;
        int32_t reply = 0;
        std::memcpy(&reply, replies.data(), sizeof reply);
        replies.erase(0, sizeof reply);
        return reply;
    }

    std::string replies;

private:
    bool readUntil(const std::function<bool()>& done)
    {
        QSocketNotifier notifier(m_fd, QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
            char buffer[64];
            ssize_t n = recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                replies.append(buffer, static_cast<size_t>(n));
            else
                m_closed = true;
            if (m_closed) notifier.setEnabled(false);
        });
        return runUntil(done);
    }

    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
};

}  // namespace desktoptest
