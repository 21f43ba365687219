#include "platform/desktop/transport.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/desktop/peer.h"
#include "platform/desktop/registry.h"
#include "platform/desktop/wire.h"

namespace win {

namespace {

std::atomic<int> g_timeoutMs{5000};
thread_local bool t_timedOut = false;

// What a socket with a send or receive timeout says when the time has passed.
bool isTimeout(int error) noexcept
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS || error == ETIMEDOUT;
}

// One open connection to a window, kept for the next message: a traced program sends a line
// on every call, and a connect per line would cost as much as the line itself.
struct Link {
    Hwnd handle = 0;
    int fd = -1;
    int timeoutMs = 0;  // the timeout the socket was last set to
};

// Each thread keeps its own connections, so a request and its reply never interleave with
// another thread's on one socket, and the hot path takes no lock.
class Links {
public:
    Links() = default;
    Links(const Links&) = delete;
    Links& operator=(const Links&) = delete;
    ~Links()
    {
        for (Link& link : m_links)
            close(link.fd);
    }

    Link* find(Hwnd handle) noexcept
    {
        for (Link& link : m_links)
            if (link.handle == handle)
                return &link;
        return nullptr;
    }

    Link& add(Link link)
    {
        if (m_links.size() >= kMaxLinks) {
            close(m_links.front().fd);
            m_links.erase(m_links.begin());
        }
        m_links.push_back(link);
        return m_links.back();
    }

    void drop(Hwnd handle) noexcept
    {
        for (auto it = m_links.begin(); it != m_links.end(); ++it) {
            if (it->handle == handle) {
                close(it->fd);
                m_links.erase(it);
                return;
            }
        }
    }

private:
    static constexpr size_t kMaxLinks = 16;
    std::vector<Link> m_links;
};

thread_local Links t_links;

bool applyTimeout(int fd, int timeoutMs) noexcept
{
    timeval limit{};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = static_cast<suseconds_t>(timeoutMs % 1000) * 1000;
    return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 &&
           setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

// A new connection to the window, or -1. A window whose socket is missing or refuses has gone:
// its entries are removed. A window whose queue of senders stayed full for the whole timeout
// sets timedOut.
int connectTo(Hwnd hwnd, int timeoutMs, bool& timedOut)
{
    std::string folder;
    try {
        folder = registryFolder();
    } catch (const DesktopError&) {
        return -1;
    }
    std::string path = folder + "/" + socketName(hwnd);
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            removeEntry(folder, hwnd);
        return -1;
    }
    if (!S_ISSOCK(info.st_mode))
        return -1;

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The send timeout also bounds connect when the window's backlog is full.
    if (!applyTimeout(fd, timeoutMs)) {
        close(fd);
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        close(fd);
        timedOut = isTimeout(error);
        if (error == ECONNREFUSED || error == ENOENT)
            removeEntry(folder, hwnd, FileIdentity{info.st_dev, info.st_ino});
        return -1;
    }
    if (!peerIsSameUser(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

enum class Outcome {
    Answered,
    PeerClosed,  // the window closed this connection before answering: worth one new try
    TimedOut,    // no room for the request or no answer in time: the window may be hung
    Failed,      // another fault: the request may have been taken, don't repeat it
};

Outcome transact(int fd, const Message& message, int32_t& reply) noexcept
{
    wire::RequestHeader header;
    header.message = message.message;
    header.wParam = message.wParam;
    header.length = static_cast<uint32_t>(message.lParam.size());

    // Header and text leave in one system call, without copying the text.
    iovec parts[2] = {{&header, sizeof header},
                      {const_cast<char*>(message.lParam.data()), message.lParam.size()}};
    msghdr request{};
    request.msg_iov = parts;
    request.msg_iovlen = message.lParam.empty() ? 1 : 2;
    size_t left = sizeof header + message.lParam.size();
    bool sentAny = false;
    while (left > 0) {
        ssize_t n = sendmsg(fd, &request, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (isTimeout(errno))
                return Outcome::TimedOut;
            return !sentAny && (errno == EPIPE || errno == ECONNRESET) ? Outcome::PeerClosed
                                                                        : Outcome::Failed;
        }
        sentAny = true;
        left -= static_cast<size_t>(n);
        // A stream socket may take part of a long text; go on from where it stopped.
        size_t taken = static_cast<size_t>(n);
        while (taken > 0 && request.msg_iovlen > 0) {
            iovec& part = request.msg_iov[0];
            size_t step = std::min(taken, part.iov_len);
            part.iov_base = static_cast<char*>(part.iov_base) + step;
            part.iov_len -= step;
            taken -= step;
            if (part.iov_len == 0) {
                ++request.msg_iov;
                --request.msg_iovlen;
            }
        }
    }

    wire::Reply value = 0;
    size_t have = 0;
    while (have < sizeof value) {
        ssize_t n = recv(fd, reinterpret_cast<char*>(&value) + have, sizeof value - have, 0);
        if (n > 0) {
            have += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && isTimeout(errno))
            return Outcome::TimedOut;
        return n == 0 || errno == ECONNRESET ? Outcome::PeerClosed : Outcome::Failed;
    }
    reply = value;
    return Outcome::Answered;
}

}  // namespace

namespace detail {

int sendTimeoutMs() noexcept
{
    return g_timeoutMs.load(std::memory_order_relaxed);
}

int exchangeSendTimeoutMs(int timeoutMs) noexcept
{
    return g_timeoutMs.exchange(timeoutMs, std::memory_order_relaxed);
}

bool sendTimedOut() noexcept
{
    return t_timedOut;
}

void clearSendTimedOut() noexcept
{
    t_timedOut = false;
}

int32_t sendOverSocket(Hwnd hwnd, const Message& message)
{
    if (hwnd <= 0 || message.lParam.size() > kMaxMessageText)
        return 0;
    int timeoutMs = sendTimeoutMs();
    Links& links = t_links;
    Link* link = links.find(hwnd);
    bool reused = link != nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (link == nullptr) {
            bool timedOut = false;
            int fd = connectTo(hwnd, timeoutMs, timedOut);
            if (fd < 0) {
                t_timedOut = timedOut;
                return 0;
            }
            link = &links.add(Link{hwnd, fd, timeoutMs});
        } else if (link->timeoutMs != timeoutMs) {
            if (!applyTimeout(link->fd, timeoutMs)) {
                links.drop(hwnd);
                return 0;
            }
            link->timeoutMs = timeoutMs;
        }
        int32_t reply = 0;
        Outcome outcome = transact(link->fd, message, reply);
        if (outcome == Outcome::Answered)
            return reply;
        // Whatever is left on the connection (a late reply) must never be read as the answer
        // to the next message.
        links.drop(hwnd);
        link = nullptr;
        if (outcome == Outcome::TimedOut) {
            t_timedOut = true;
            return 0;
        }
        // A kept connection may have been closed by a window that has since gone or started
        // over, or that closed it, idle, to let another sender in; a fresh one tells.
        if (outcome != Outcome::PeerClosed || !reused)
            return 0;
        reused = false;
    }
    return 0;
}

}  // namespace detail

}  // namespace win
