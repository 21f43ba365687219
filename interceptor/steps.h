#pragma once
// How the client runs the steps whose failures it ignores. The trace routines run on every call
// of the host, so a step is a plain call inside try/catch: nothing is paid unless it fails.

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

#include "platform/runtime/err.h"
#include "platform/runtime/trap.h"

namespace bulwark {

// Runs one step; the number of the run-time error it failed with, none when it went through.
// Failures count as the run time traps them (vb::runtimeErrorOf); other exceptions pass untouched.
template <class Step>
std::optional<int32_t> failureOf(Step&& step)
{
    try {
        std::forward<Step>(step)();
        return std::nullopt;
    } catch (...) {
        const std::optional<vb::RuntimeError> error = vb::runtimeErrorOf(std::current_exception());
        if (!error) throw;
        return error->number();
    }
}

// Runs one step with its failure ignored: a failing step is skipped and the caller goes on.
template <class Step>
void ignoringErrors(Step&& step)
{
    (void)failureOf(std::forward<Step>(step));
}

// Keeps the host's current error (Err and Erl) as it was across client work: the client's own
// failures, ignored inside it, are none of the host's business.
class KeepHostError {
public:
    KeepHostError() : m_saved(vb::Err()), m_erl(vb::Erl()) {}
    ~KeepHostError()
    {
        vb::Err() = m_saved;
        vb::SetErl(m_erl);
    }
    KeepHostError(const KeepHostError&) = delete;
    KeepHostError& operator=(const KeepHostError&) = delete;

private:
    vb::ErrObject m_saved;
    int32_t m_erl;
};

}  // namespace bulwark
