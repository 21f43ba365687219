#include "platform/kernel/devenv.h"

#include "platform/kernel/readfile.h"

#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <string>

namespace win {

namespace {

class ProcDevEnvBackend final : public DevEnvBackend {
public:
    bool tracerAttached() override
    {
        return tracerInStatus(readWhole("/proc/self/status"));
    }
    // The trap stops the program in a debugger. A tracer that is no debugger (strace -f) hands
    // the signal back to the program, whose default action would end it; a handler that does
    // nothing is in place for the moment of the trap, so the program goes on instead. The trap
    // is unblocked meanwhile: left pending, it would end the program once the host's own
    // disposition is back. A debugger still stops on the signal before any handler runs.
    void raiseBreakpoint() override
    {
        struct sigaction ignoreTrap {};
        ignoreTrap.sa_handler = [](int) {};
        ::sigemptyset(&ignoreTrap.sa_mask);
        struct sigaction hostAction {};
        if (::sigaction(SIGTRAP, &ignoreTrap, &hostAction) != 0)
            return;
        sigset_t trapOnly;
        ::sigemptyset(&trapOnly);
        ::sigaddset(&trapOnly, SIGTRAP);
        sigset_t hostMask;
        ::pthread_sigmask(SIG_UNBLOCK, &trapOnly, &hostMask);
        // An unblocked signal raised by a thread to itself is delivered before raise returns.
        ::raise(SIGTRAP);
        ::pthread_sigmask(SIG_SETMASK, &hostMask, nullptr);
        ::sigaction(SIGTRAP, &hostAction, nullptr);
    }
};

std::unique_ptr<DevEnvBackend>& devEnvSlot()
{
    static std::unique_ptr<DevEnvBackend> backend = std::make_unique<ProcDevEnvBackend>();
    return backend;
}

}  // namespace

bool tracerInStatus(std::string_view status)
{
    constexpr std::string_view key = "TracerPid:";
    std::size_t at = status.find(key);
    // The key must begin a line, not sit inside another one.
    while (at != std::string_view::npos && at != 0 && status[at - 1] != '\n')
        at = status.find(key, at + 1);
    if (at == std::string_view::npos)
        return false;
    std::size_t pos = at + key.size();
    while (pos < status.size() && (status[pos] == ' ' || status[pos] == '\t'))
        ++pos;
    bool any = false;
    bool nonZero = false;
    for (; pos < status.size() && status[pos] >= '0' && status[pos] <= '9'; ++pos) {
        any = true;
        nonZero = nonZero || status[pos] != '0';
    }
    return any && nonZero;
}

bool InDevelopmentEnvironment()
{
    return devEnvSlot()->tracerAttached();
}

void BreakIntoDebugger()
{
    if (devEnvSlot()->tracerAttached())
        devEnvSlot()->raiseBreakpoint();
}

std::unique_ptr<DevEnvBackend> setDevEnvBackend(std::unique_ptr<DevEnvBackend> backend)
{
    if (!backend)
        backend = std::make_unique<ProcDevEnvBackend>();
    devEnvSlot().swap(backend);
    return backend;
}

}  // namespace win
