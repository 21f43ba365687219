#pragma once
// The development environment. The original could tell whether it ran inside its language's
// development environment and could stop there; here that environment is a debugger: a program
// runs "inside" it when a tracer is attached (TracerPid of /proc/self/status is not 0), and
// "breaking into" it raises a breakpoint trap for the debugger to catch.

#include <memory>
#include <string_view>

namespace win {

// Whether a debugger is attached to this process.
bool InDevelopmentEnvironment();

// Stops in the attached debugger; does nothing without one, since the trap would end the
// program. Under a tracer that is no debugger (strace) the program simply goes on.
void BreakIntoDebugger();

// Whether the text of /proc/self/status names a tracer.
bool tracerInStatus(std::string_view status);

// Where the answers come from; the default reads /proc/self/status and raises SIGTRAP.
class DevEnvBackend {
public:
    virtual ~DevEnvBackend() = default;
    virtual bool tracerAttached() = 0;
    virtual void raiseBreakpoint() = 0;
};

// Installs a backend (nullptr restores the real one) and returns the one in use before.
std::unique_ptr<DevEnvBackend> setDevEnvBackend(std::unique_ptr<DevEnvBackend> backend);

}  // namespace win
