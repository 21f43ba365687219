#include "platform/desktop/registered_window.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/desktop/peer.h"
#include "platform/desktop/registry.h"
#include "platform/desktop/transport.h"
#include "platform/desktop/wire.h"

namespace win {

namespace {

// Handles below this are never given to registered windows (the desktop has one of them).
constexpr uint32_t kFirstHandle = 0x00100000;

// The windows of this process, for messages sent from their own thread.
struct LocalWindow {
    Hwnd handle;
    RegisteredWindow* window;
};
std::mutex g_localMutex;
std::vector<LocalWindow> g_localWindows;
std::atomic<int> g_localCount{0};

// How deep this thread is inside our socket notifiers' slots: a notifier may only be deleted
// later from there, never while it is emitting.
thread_local int t_slotDepth = 0;

struct SlotScope {
    SlotScope() { ++t_slotDepth; }
    ~SlotScope() { --t_slotDepth; }
    SlotScope(const SlotScope&) = delete;
    SlotScope& operator=(const SlotScope&) = delete;
};

Hwnd randomHandle()
{
    uint32_t value = 0;
    while (value < kFirstHandle) {
        if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value))
            throw DesktopError(std::string{"cannot draw a window handle: "} + std::strerror(errno));
        value &= 0x7FFFFFFF;
    }
    return static_cast<Hwnd>(value);
}

}  // namespace

struct RegisteredWindow::Connection {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    wire::FrameReader reader;  // the requests in the bytes received so far
    bool busy = false;         // a request of this connection is with the handler
    bool stalled = false;      // its notifier is off until that request is answered
    bool answered = false;     // it has had a reply: until then its sender is about to speak
    // When it was let in, or began the request it hasn't finished sending.
    std::chrono::steady_clock::time_point waitingSince;

    // Owes the window bytes: new and silent, or inside a request.
    bool waiting() const { return !busy && (!answered || reader.unfinished() > 0); }
};

RegisteredWindow::RegisteredWindow(std::string title, Handler handler, QObject* parent)
    : QObject(parent),
      m_folder(registryFolder()),
      m_title(std::move(title)),
      m_handler(std::make_shared<Handler>(std::move(handler)))
{
    m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        throw DesktopError(std::string{"cannot open a window socket: "} + std::strerror(errno));
    auto giveUp = [this](const std::string& what, int error) {
        if (m_handle != 0)
            removeEntry(m_folder, m_handle);
        close(m_listenFd);
        throw DesktopError(what + ": " + std::strerror(error));
    };

    // The handle is the socket's name: the bind that creates the name is what reserves it
    // against every other process.
    for (int attempt = 0; attempt < 64 && m_handle == 0; ++attempt) {
        Hwnd candidate = randomHandle();
        std::string path = m_folder + "/" + socketName(candidate);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            m_handle = candidate;
        else if (errno != EADDRINUSE)
            giveUp("cannot create the window socket " + path, errno);
    }
    if (m_handle == 0)
        giveUp("cannot find a free window handle", EADDRINUSE);
    if (listen(m_listenFd, SOMAXCONN) != 0)
        giveUp("cannot listen on the window socket", errno);

    // The title goes last: a window is findable only once it can answer.
    try {
        m_order = nextRegistrationOrder(m_folder);
        writeTitleFile(m_folder, WindowEntry{m_handle, m_order, getpid(), m_title});
    } catch (const DesktopError&) {
        removeEntry(m_folder, m_handle);
        close(m_listenFd);
        throw;
    }

    m_timeouts = new QTimer(this);
    connect(m_timeouts, &QTimer::timeout, this, [this] {
        SlotScope scope;
        closeTimedOutConnections();
    });
    setRequestTimeout(kDefaultRequestTimeout);

    m_listener = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, this);
    connect(m_listener, &QSocketNotifier::activated, this, [this] {
        SlotScope scope;
        acceptPending();
    });

    std::lock_guard lock{g_localMutex};
    g_localWindows.push_back(LocalWindow{m_handle, this});
    g_localCount.fetch_add(1, std::memory_order_release);
}

RegisteredWindow::~RegisteredWindow()
{
    {
        std::lock_guard lock{g_localMutex};
        std::erase_if(g_localWindows, [this](const LocalWindow& w) { return w.window == this; });
        g_localCount.fetch_sub(1, std::memory_order_release);
    }
    // Entries first, so nobody finds a window that no longer answers.
    removeEntry(m_folder, m_handle);
    m_listener->setEnabled(false);
    close(m_listenFd);
    for (const std::shared_ptr<Connection>& connection : m_connections)
        closeConnection(*connection);
}

void RegisteredWindow::setTitle(std::string title)
{
    writeTitleFile(m_folder, WindowEntry{m_handle, m_order, getpid(), title});
    m_title = std::move(title);
}

int32_t RegisteredWindow::deliver(const Message& msg)
{
    // The handler may destroy this window; its own copy keeps it alive until it returns.
    std::shared_ptr<Handler> handler = m_handler;
    if (!handler || !*handler)
        return 0;
    try {
        return (*handler)(msg);
    } catch (const std::exception& error) {
        qWarning("window message %u: handler failed: %s", msg.message, error.what());
    } catch (...) {
        qWarning("window message %u: handler failed", msg.message);
    }
    return 0;
}

void RegisteredWindow::setRequestTimeout(std::chrono::milliseconds timeout)
{
    m_requestTimeout = std::max(timeout, std::chrono::milliseconds{1});
    // Looked at a few times per timeout, so none is held much more than a quarter over it.
    auto interval = std::max(m_requestTimeout / 4, std::chrono::milliseconds{1});
    m_timeouts->setInterval(interval);
}

// Takes a few new senders at a time, and only as many as there is room for: the connections
// held are read between the batches however many senders keep connecting, and a sender that
// finds no room waits in the listen queue (its connect has succeeded, its request is buffered)
// rather than being let in and shut out again, which would lose a request it had already sent.
void RegisteredWindow::acceptPending()
{
    for (int taken = 0; taken < kAcceptBatch; ++taken) {
        // An idle connection is closed only for a sender that is really there.
        if (taken > 0 && !senderWaiting())
            return;
        if (m_connections.size() >= kMaxConnections && !closeOldestIdleConnection()) {
            pauseAccepting();
            return;
        }
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        if (!peerIsSameUser(fd)) {
            close(fd);
            continue;
        }
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        connection->waitingSince = std::chrono::steady_clock::now();
        connection->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        std::weak_ptr<Connection> weak = connection;
        connect(connection->notifier.get(), &QSocketNotifier::activated, this, [this, weak] {
            SlotScope scope;
            if (std::shared_ptr<Connection> held = weak.lock())
                readFrom(held);
        });
        m_connections.push_back(std::move(connection));
        watchForTimeouts();
    }
}

bool RegisteredWindow::senderWaiting() const
{
    pollfd listener{m_listenFd, POLLIN, 0};
    return poll(&listener, 1, 0) == 1 && (listener.revents & POLLIN) != 0;
}

void RegisteredWindow::pauseAccepting()
{
    if (m_acceptPaused)
        return;
    m_acceptPaused = true;
    m_listener->setEnabled(false);
    // Connections that owe a request are closed when it times out, which makes room.
    watchForTimeouts();
}

// Called whenever a connection may have become idle or gone.
void RegisteredWindow::resumeAccepting()
{
    if (!m_acceptPaused)
        return;
    m_acceptPaused = false;
    m_listener->setEnabled(true);
}

void RegisteredWindow::watchForTimeouts()
{
    if (!m_timeouts->isActive())
        m_timeouts->start();
}

void RegisteredWindow::closeTimedOutConnections()
{
    const auto now = std::chrono::steady_clock::now();
    bool anyWaiting = false;
    bool closed = false;
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        Connection& c = **it;
        if (c.fd >= 0 && c.waiting() && now - c.waitingSince >= m_requestTimeout) {
            closeConnection(c);
            it = m_connections.erase(it);
            closed = true;
            continue;
        }
        anyWaiting = anyWaiting || (c.fd >= 0 && c.waiting());
        ++it;
    }
    if (closed)
        resumeAccepting();
    if (!anyWaiting && !m_acceptPaused)
        m_timeouts->stop();
}

void RegisteredWindow::drop(const std::shared_ptr<Connection>& connection)
{
    closeConnection(*connection);
    std::erase(m_connections, connection);
    resumeAccepting();
}

void RegisteredWindow::readFrom(const std::shared_ptr<Connection>& connection)
{
    Connection& c = *connection;
    if (c.fd < 0)
        return;
    if (c.busy) {
        // More bytes while this connection's last request is still with the handler (which
        // runs a nested event loop): leave them until it returns, without spinning.
        c.notifier->setEnabled(false);
        c.stalled = true;
        return;
    }

    char chunk[16 * 1024];
    ssize_t n = recv(c.fd, chunk, sizeof chunk, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n <= 0) {
        // The sender has gone; a request it left unfinished is dropped with it.
        drop(connection);
        return;
    }
    bool begunBefore = c.reader.unfinished() > 0;
    c.reader.append(std::string_view{chunk, static_cast<size_t>(n)});

    bool answeredAny = false;
    while (std::optional<wire::FrameReader::Frame> frame = c.reader.next()) {
        Message msg{frame->header.message, frame->header.wParam, frame->text};
        std::weak_ptr<char> alive = m_alive;
        c.busy = true;
        wire::Reply reply = deliver(msg);
        if (alive.expired())
            return;  // the handler destroyed the window, which closed this connection
        c.busy = false;
        if (c.fd < 0)
            return;
        if (c.stalled) {
            c.stalled = false;
            c.notifier->setEnabled(true);
        }
        if (send(c.fd, &reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT) !=
            static_cast<ssize_t>(sizeof reply)) {
            // A sender that doesn't take its replies gets no more of them.
            drop(connection);
            return;
        }
        c.answered = true;
        answeredAny = true;
    }
    if (c.reader.fault() != wire::HeaderFault::None) {
        drop(connection);
        return;
    }
    if (c.reader.unfinished() > 0) {
        // A request begun in these bytes is timed from now.
        if (!begunBefore || answeredAny) {
            c.waitingSince = std::chrono::steady_clock::now();
            watchForTimeouts();
        }
    } else if (answeredAny) {
        resumeAccepting();  // idle now: room for a sender waiting to be let in
    }
}

// A kept connection that no request is using makes room for a new sender: one that has been
// answered, has nothing with the handler, nothing begun and nothing waiting to be read. Its
// sender finds it closed at its next message and connects again; a message sent just as it
// closes was never read, and the sender sends it once more on the new connection. A connection
// not yet answered is never taken for idle: its sender has just connected to speak.
bool RegisteredWindow::closeOldestIdleConnection()
{
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        Connection& c = **it;
        if (c.fd >= 0) {
            int unread = 0;
            if (!c.answered || c.busy || c.reader.unfinished() > 0 ||
                ioctl(c.fd, FIONREAD, &unread) != 0 || unread != 0)
                continue;
            closeConnection(c);
        }
        m_connections.erase(it);
        return true;
    }
    return false;
}

void RegisteredWindow::closeConnection(Connection& connection)
{
    if (connection.fd < 0)
        return;
    connection.notifier->setEnabled(false);
    close(connection.fd);
    connection.fd = -1;
    // Inside a notifier's slot the notifier may be the one emitting.
    if (t_slotDepth > 0)
        connection.notifier.release()->deleteLater();
    else
        connection.notifier.reset();
}

namespace detail {

bool anyLocalWindow() noexcept
{
    return g_localCount.load(std::memory_order_acquire) > 0;
}

std::optional<int32_t> sendToLocalWindow(Hwnd hwnd, const Message& message)
{
    RegisteredWindow* target = nullptr;
    {
        std::lock_guard lock{g_localMutex};
        for (const LocalWindow& local : g_localWindows)
            if (local.handle == hwnd)
                target = local.window;
    }
    if (target == nullptr || target->thread() != QThread::currentThread())
        return std::nullopt;
    return target->deliver(message);
}

}  // namespace detail

}  // namespace win
