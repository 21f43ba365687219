#include "platform/desktop/wire.h"

#include <cstring>

namespace {

constexpr size_t kKeptRoom = 64 * 1024;

}  // namespace

namespace win::wire {

HeaderFault check(const RequestHeader& header)
{
    if (header.magic != kMagic)
        return HeaderFault::Magic;
    if (header.version != kVersion)
        return HeaderFault::Version;
    if (header.flags != 0)
        return HeaderFault::Flags;
    if (header.length > kMaxMessageText)
        return HeaderFault::Length;
    return HeaderFault::None;
}

void FrameReader::append(std::string_view bytes)
{
    if (m_fault != HeaderFault::None)
        return;
    // What was handed out is dropped only now, so the texts of those requests stayed valid.
    if (m_used > 0) {
        m_bytes.erase(0, m_used);
        m_used = 0;
        // One long text must not keep its room for the rest of the connection's life.
        if (m_bytes.empty() && m_bytes.capacity() > kKeptRoom)
            std::string{}.swap(m_bytes);
    }
    m_bytes.append(bytes);
}

std::optional<FrameReader::Frame> FrameReader::next()
{
    if (m_fault != HeaderFault::None || unfinished() < sizeof(RequestHeader))
        return std::nullopt;
    Frame frame;
    std::memcpy(&frame.header, m_bytes.data() + m_used, sizeof frame.header);
    m_fault = check(frame.header);
    if (m_fault != HeaderFault::None)
        return std::nullopt;
    if (unfinished() - sizeof frame.header < frame.header.length)
        return std::nullopt;
    frame.text = std::string_view{m_bytes}.substr(m_used + sizeof frame.header, frame.header.length);
    m_used += sizeof frame.header + frame.header.length;
    return frame;
}

}  // namespace win::wire
