#pragma once
// The bytes of one message on a window's socket. Both ends are processes of one user on one
// machine, so numbers travel in the machine's own byte order.
//
// Request: a fixed header, then `length` bytes of lParam text.
// Reply:   the window's answer, one int32.
// A receiver closes the connection on a header it doesn't know (magic, version, flags) or whose
// length passes kMaxMessageText, and on a connection that ends inside a request; nothing of such
// a request reaches the window.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/desktop.h"

namespace win::wire {

inline constexpr uint32_t kMagic = 0x4D574254;  // "TBWM" read as bytes
inline constexpr uint16_t kVersion = 1;

struct RequestHeader {
    uint32_t magic = kMagic;
    uint16_t version = kVersion;
    uint16_t flags = 0;  // none defined yet; must be 0
    uint32_t message = 0;
    int32_t wParam = 0;
    uint32_t length = 0;  // bytes of lParam text after the header
};
static_assert(sizeof(RequestHeader) == 20, "the header is sent as it lies in memory");

using Reply = int32_t;

// Why a header is refused, for the receiver's own diagnostics.
enum class HeaderFault { None, Magic, Version, Flags, Length };

// Checks a header as received.
HeaderFault check(const RequestHeader& header);

// The requests in the bytes one connection delivers, in pieces of any size. A header is checked
// as soon as it is whole; after a refused one the reader finds nothing more.
class FrameReader {
public:
    struct Frame {
        RequestHeader header;
        std::string_view text;  // valid until the next append()
    };

    // Adds bytes as they were received.
    void append(std::string_view bytes);
    // The next whole request; nothing while its bytes have not all come or after a refused
    // header (fault() tells).
    std::optional<Frame> next();
    HeaderFault fault() const { return m_fault; }
    // Bytes held of a request that is not whole yet.
    size_t unfinished() const { return m_bytes.size() - m_used; }

private:
    std::string m_bytes;
    size_t m_used = 0;  // bytes of m_bytes already handed out as requests
    HeaderFault m_fault = HeaderFault::None;
};

}  // namespace win::wire
