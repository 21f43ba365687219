#pragma once
// The tracer owns its descriptors the way the rest of the platform does.

#include "platform/runtime/own_fd.h"

namespace win {

using ScopedFd = vb::OwnFd;

}  // namespace win
