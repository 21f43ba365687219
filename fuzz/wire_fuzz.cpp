// Feeds arbitrary bytes through a real socket pair to the window's request reader, as a sender
// would write them: in pieces whose sizes the input chooses, read back in whatever pieces the
// socket gives. The requests it finds, and where it stops, must be exactly those of one plain
// pass over the whole input; each is answered on the socket, and the answers come back in order.
// Any crash, over-read, hang or difference is a fault.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/wire.h"

namespace {

struct Seen {
    uint32_t message = 0;
    int32_t wParam = 0;
    std::string text;
    bool operator==(const Seen&) const = default;
};

struct Outcome {
    std::vector<Seen> requests;
    win::wire::HeaderFault fault = win::wire::HeaderFault::None;
    size_t unfinished = 0;  // bytes of a request that never became whole
};

// One pass over the whole stream, header after header: what the reader must agree with.
Outcome plainPass(std::string_view stream)
{
    Outcome out;
    size_t at = 0;
    while (stream.size() - at >= sizeof(win::wire::RequestHeader)) {
        win::wire::RequestHeader header;
        std::memcpy(&header, stream.data() + at, sizeof header);
        out.fault = win::wire::check(header);
        if (out.fault != win::wire::HeaderFault::None)
            return out;
        if (stream.size() - at - sizeof header < header.length)
            break;
        out.requests.push_back(
            Seen{header.message, header.wParam,
                 std::string{stream.substr(at + sizeof header, header.length)}});
        at += sizeof header + header.length;
    }
    out.unfinished = stream.size() - at;
    return out;
}

[[noreturn]] void fail()
{
    __builtin_trap();
}

void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail();
        data += n;
        size -= static_cast<size_t>(n);
    }
}

class SocketPair {
public:
    SocketPair()
    {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0)
            fail();
    }
    ~SocketPair()
    {
        close(m_fds[0]);
        close(m_fds[1]);
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;
    int sender() const { return m_fds[0]; }
    int window() const { return m_fds[1]; }

private:
    int m_fds[2] = {-1, -1};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte chooses how the sender cuts the stream; the rest is the stream.
    // Past this the answers could fill the sender's socket before it reads them.
    if (size == 0 || size > 256 * 1024)
        return 0;
    const unsigned cut = data[0];
    std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
    const Outcome expected = plainPass(stream);

    SocketPair pair;
    win::wire::FrameReader reader;
    Outcome got;
    int32_t answered = 0;
    size_t written = 0;
    unsigned step = 0;
    bool open = true;
    while (open) {
        // The sender writes its next piece, or says it is done.
        if (written < stream.size()) {
            size_t piece = 1 + (cut * 31u + step * 7u) % (cut % 64u + 1u) * 3u;
            piece = std::min(piece, stream.size() - written);
            writeAll(pair.sender(), stream.data() + written, piece);
            written += piece;
            ++step;
        } else {
            shutdown(pair.sender(), SHUT_WR);
        }
        // The window reads what is there, as it does: one buffer at a time.
        char chunk[16 * 1024];
        ssize_t n = recv(pair.window(), chunk, sizeof chunk, 0);
        if (n < 0)
            fail();
        if (n == 0) {
            open = false;
            break;
        }
        reader.append(std::string_view{chunk, static_cast<size_t>(n)});
        while (std::optional<win::wire::FrameReader::Frame> frame = reader.next()) {
            if (frame->text.size() != frame->header.length ||
                frame->header.length > win::kMaxMessageText)
                fail();
            got.requests.push_back(
                Seen{frame->header.message, frame->header.wParam, std::string{frame->text}});
            writeAll(pair.window(), reinterpret_cast<const char*>(&answered), sizeof answered);
            ++answered;
        }
        if (reader.fault() != win::wire::HeaderFault::None) {
            got.fault = reader.fault();
            break;  // the window closes such a connection: nothing more of it is read
        }
    }
    got.unfinished = got.fault == win::wire::HeaderFault::None ? reader.unfinished() : 0;

    if (got.requests != expected.requests || got.fault != expected.fault ||
        got.unfinished != expected.unfinished)
        fail();

    // The sender gets one answer per request, in order.
    shutdown(pair.window(), SHUT_WR);
    for (int32_t i = 0; i < answered; ++i) {
        int32_t reply = -1;
        size_t have = 0;
        while (have < sizeof reply) {
            ssize_t n = recv(pair.sender(), reinterpret_cast<char*>(&reply) + have,
                             sizeof reply - have, 0);
            if (n <= 0)
                fail();
            have += static_cast<size_t>(n);
        }
        if (reply != i)
            fail();
    }
    return 0;
}
