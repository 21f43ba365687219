// A window holds a bounded number of connections open; senders keep theirs between lines, so
// at the bound an idle one makes room for a new sender rather than the new sender's lines
// being lost.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/desktop/desktop.h"
#include "platform/desktop/registered_window.h"
#include "platform/desktop/registry.h"
#include "platform/desktop/wire.h"
#include "tests/platform/desktop/helpers.h"
#include "tests/support/runtime_dir.h"

namespace {

using desktoptest::RawConnection;
using desktoptest::request;
using desktoptest::runUntil;
using desktoptest::sendAcross;
using win::RegisteredWindow;



// One sender thread that lives across messages, as a traced program's does, so it keeps its
// connection to the window between them.
class KeptSender {
public:
    KeptSender() : m_thread([this] { serve(); }) {}
    ~KeptSender()
    {
        {
            std::lock_guard lock{m_mutex};
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    KeptSender(const KeptSender&) = delete;
    KeptSender& operator=(const KeptSender&) = delete;

    // Sends a line from the sender's thread while this thread's event loop runs; the reply, or
    // nothing when the deadline passed.
    std::optional<int32_t> send(win::Hwnd window, const std::string& line)
    {
        {
            std::lock_guard lock{m_mutex};
            m_job = Job{window, line};
            m_reply.reset();
        }
        m_wake.notify_all();
        bool answered = runUntil([this] {
            std::lock_guard lock{m_mutex};
            return m_reply.has_value();
        });
        std::lock_guard lock{m_mutex};
        return answered ? m_reply : std::nullopt;
    }

private:
    struct Job {
        win::Hwnd window;
        std::string line;
    };

    void serve()
    {
        std::unique_lock lock{m_mutex};
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_job; });
            if (m_stop)
                return;
            Job job = *std::exchange(m_job, std::nullopt);
            lock.unlock();
            int32_t reply = win::SendMessage(job.window, win::WM_SETTEXT,
                                             static_cast<int32_t>(job.line.size()), job.line);
            lock.lock();
            m_reply = reply;
            QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::User));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_job;
    std::optional<int32_t> m_reply;
    bool m_stop = false;
    std::thread m_thread;
};

// A window that records the lines reaching it and answers with their length plus 100.
class ConnectionLimitTest : public testing::Test {
protected:
    ConnectionLimitTest()
        : m_window(std::make_unique<RegisteredWindow>("limited", [this](const win::Message& msg) {
              received.emplace_back(msg.lParam);
              return static_cast<int32_t>(msg.lParam.size()) + 100;
          }))
    {
    }

    win::Hwnd handle() const { return m_window->handle(); }

    // Opens connections from the test until the window holds the most it may; each has sent
    // one line and had its answer, so it is kept open idle as a sender's is between lines.
    // The lines are not counted as received.
    void fillUpWithRawConnections()
    {
        while (m_window->connectionCount() < RegisteredWindow::kMaxConnections) {
            raw.push_back(std::make_unique<RawConnection>(handle()));
            ASSERT_TRUE(raw.back()->connected());
            ASSERT_TRUE(raw.back()->write(request(win::WM_SETTEXT, 6, "fill\r\n")));
            ASSERT_EQ(raw.back()->replyOrClose(), 106);
        }
        ASSERT_TRUE(runUntil(
            [&] { return m_window->connectionCount() == RegisteredWindow::kMaxConnections; }))
            << "the window took " << m_window->connectionCount() << " connections";
        std::erase(received, std::string{"fill\r\n"});
    }

    // Opens connections from the test until the window holds the most it may, each with a
    // request begun and not finished.
    void fillUpWithBegunRequests()
    {
        for (size_t i = 0; i < RegisteredWindow::kMaxConnections; ++i) {
            raw.push_back(std::make_unique<RawConnection>(handle()));
            ASSERT_TRUE(raw.back()->connected());
            ASSERT_TRUE(raw.back()->write(kBegun.substr(0, 5)));
        }
        ASSERT_TRUE(runUntil(
            [&] { return m_window->connectionCount() == RegisteredWindow::kMaxConnections; }));
    }

    const std::string kBegun = request(win::WM_SETTEXT, 3, "a\r\n");

    std::vector<std::string> received;
    std::vector<std::unique_ptr<RawConnection>> raw;
    testsupport::ScopedRuntimeDir m_runtime;  // before the window, which registers in it
    std::unique_ptr<RegisteredWindow> m_window;
};

TEST_F(ConnectionLimitTest, ANewSenderAtTheLimitClosesTheOldestIdleConnection)
{
    // The oldest connection has a request begun: it is not idle and must stay.
    raw.push_back(std::make_unique<RawConnection>(handle()));
    ASSERT_TRUE(raw[0]->connected());
    const std::string begun = request(win::WM_SETTEXT, 3, "a\r\n");
    ASSERT_TRUE(raw[0]->write(begun.substr(0, 5)));
    fillUpWithRawConnections();

    auto line = sendAcross(handle(), win::WM_SETTEXT, 6, "line\r\n");
    ASSERT_TRUE(line.finished);
    EXPECT_EQ(line.reply, 106) << "the new sender was refused";
    EXPECT_EQ(raw[1]->replyOrClose(), std::nullopt) << "the oldest idle connection is still open";

    ASSERT_TRUE(raw[0]->write(begun.substr(5)));
    EXPECT_EQ(raw[0]->replyOrClose(), 103) << "the connection with a request begun was closed";
    EXPECT_EQ(received, (std::vector<std::string>{"line\r\n", "a\r\n"}));
}

TEST_F(ConnectionLimitTest, ASenderWhoseConnectionMadeRoomConnectsAgainForItsNextLine)
{
    KeptSender traced;
    ASSERT_EQ(traced.send(handle(), "first\r\n"), 107);
    ASSERT_EQ(m_window->connectionCount(), 1u);
    fillUpWithRawConnections();

    // The traced program's kept connection is the oldest idle one.
    EXPECT_EQ(sendAcross(handle(), win::WM_SETTEXT, 8, "second\r\n").reply, 108);
    EXPECT_EQ(traced.send(handle(), "third\r\n"), 107) << "the line after the close was lost";
    EXPECT_EQ(received, (std::vector<std::string>{"first\r\n", "second\r\n", "third\r\n"}));
}

// A line sent from a thread of its own, waited for only when the test says.
class PendingLine {
public:
    PendingLine(win::Hwnd window, std::string line)
        : m_thread([this, window, line = std::move(line)] {
              m_reply = win::SendMessage(window, win::WM_SETTEXT,
                                         static_cast<int32_t>(line.size()), line);
              m_done = true;
              QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::User));
          })
    {
    }
    ~PendingLine() { m_thread.join(); }
    PendingLine(const PendingLine&) = delete;
    PendingLine& operator=(const PendingLine&) = delete;

    bool done() const { return m_done; }
    // Runs the event loop until the line is answered: its reply, or nothing by the deadline.
    std::optional<int32_t> reply(std::chrono::milliseconds deadline = std::chrono::seconds{10})
    {
        if (!runUntil([this] { return m_done.load(); }, deadline))
            return std::nullopt;
        return m_reply;
    }

private:
    std::atomic<bool> m_done{false};
    int32_t m_reply = 0;
    std::thread m_thread;
};

TEST_F(ConnectionLimitTest, ANewSenderWaitsWhileEveryConnectionHasARequestGoing)
{
    fillUpWithBegunRequests();

    PendingLine line(handle(), "line\r\n");
    // Nothing can make room yet: the sender waits to be let in, neither refused nor answered.
    EXPECT_EQ(line.reply(std::chrono::milliseconds{300}), std::nullopt);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(m_window->connectionCount(), RegisteredWindow::kMaxConnections);

    // One request finished leaves its connection idle, which makes room.
    ASSERT_TRUE(raw[7]->write(kBegun.substr(5)));
    EXPECT_EQ(line.reply(), 106);
    EXPECT_EQ(raw[7]->replyOrClose(), 103);
    EXPECT_TRUE(raw[7]->closedByWindow()) << "the new sender came in without room made";
    EXPECT_EQ(received, (std::vector<std::string>{"a\r\n", "line\r\n"}));
}

TEST_F(ConnectionLimitTest, ARequestNotFinishedInTimeIsDroppedAndMakesRoom)
{
    m_window->setRequestTimeout(std::chrono::milliseconds{200});
    // The begun requests' time runs from their first byte, so the clock starts before them.
    const auto started = std::chrono::steady_clock::now();
    fillUpWithBegunRequests();

    PendingLine line(handle(), "line\r\n");
    EXPECT_EQ(line.reply(), 106);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds{200});
    for (const auto& connection : raw)
        EXPECT_TRUE(connection->closedByWindow());
    EXPECT_EQ(received, (std::vector<std::string>{"line\r\n"}));
}

TEST_F(ConnectionLimitTest, OnlyConnectionsThatOweARequestTimeOut)
{
    m_window->setRequestTimeout(std::chrono::milliseconds{400});
    RawConnection silent(handle());      // connected and said nothing
    RawConnection halfway(handle());     // began a request
    RawConnection idle(handle());        // was answered and says nothing more
    RawConnection finishing(handle());   // finishes its request in pieces, in time
    ASSERT_TRUE(silent.connected() && halfway.connected() && idle.connected() &&
                finishing.connected());
    ASSERT_TRUE(halfway.write(kBegun.substr(0, 21)));
    ASSERT_TRUE(idle.write(kBegun));
    ASSERT_EQ(idle.replyOrClose(), 103);

    ASSERT_TRUE(finishing.write(kBegun.substr(0, 9)));
    runUntil([] { return false; }, std::chrono::milliseconds{100});
    ASSERT_TRUE(finishing.write(kBegun.substr(9)));
    EXPECT_EQ(finishing.replyOrClose(), 103) << "a slow request finished in time was dropped";
    EXPECT_TRUE(silent.closedByWindow());
    EXPECT_TRUE(halfway.closedByWindow());
    EXPECT_EQ(m_window->connectionCount(), 2u);
    ASSERT_TRUE(idle.write(kBegun));
    EXPECT_EQ(idle.replyOrClose(), 103) << "an idle kept connection was closed";
}

}  // namespace
