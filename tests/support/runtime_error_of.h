#pragma once
// Which run-time error a call raises, for tests that hold a routine to its error numbers.

#include <cstdint>
#include <functional>

#include "platform/runtime/err.h"

namespace testsupport {

// The number of the run-time error a call raises, 0 when it raises none. Exceptions of other
// kinds are no run-time errors and pass.
inline int32_t errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const vb::RuntimeError& error) {
        return error.number();
    }
    return 0;
}

}  // namespace testsupport
