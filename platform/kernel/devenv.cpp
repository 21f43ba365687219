#include "platform/kernel/devenv.h"

#include "platform/kernel/readfile.h"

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
    void raiseBreakpoint() override { std::raise(SIGTRAP); }
};

std::unique_ptr<DevEnvBackend>& slot()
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
    return slot()->tracerAttached();
}

void BreakIntoDebugger()
{
    if (slot()->tracerAttached())
        slot()->raiseBreakpoint();
}

std::unique_ptr<DevEnvBackend> setDevEnvBackend(std::unique_ptr<DevEnvBackend> backend)
{
    if (!backend)
        backend = std::make_unique<ProcDevEnvBackend>();
    slot().swap(backend);
    return backend;
}

}  // namespace win
