#include "platform/desktop/wire.h"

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

}  // namespace win::wire
