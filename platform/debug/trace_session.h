#pragma once
// One traced run of a program, driven by a tracer thread of its own with ptrace: the program is
// started under trace and followed through its forks, vforks, clones and execs; module loads and
// unloads come from a breakpoint on the dynamic linker's debug hook; a fault the program does not
// handle is reported with the Windows exception code standing for it. The thread never touches
// anything of the user interface: it hands each event to a sink, which must pass it on.

#include "platform/debug/debug_calls.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace win {

struct DebugEvent {
    enum class Kind { LoadModule, UnloadModule, StartProcess, EndProcess, UnhandledException };
    Kind kind = Kind::LoadModule;
    // Module events: the low 32 bits of the module's load base. Process events and exceptions:
    // the process id.
    std::uint32_t handle = 0;
    // Exceptions: the Windows exception code.
    std::uint32_t code = 0;
    // The module's file, the process's program file, or for an exception the file of the module
    // holding the faulting instruction; empty when no file stands behind it (the vDSO, anonymous
    // memory).
    std::string path;
    pid_t process = 0;
};

class TraceSession {
public:
    // Called on the tracer thread, once per event, in the order the events happened.
    using EventSink = std::function<void(DebugEvent)>;
    // Called on the tracer thread once the run is over: every traced process ended or detached.
    using EndSink = std::function<void()>;

    struct Launch {
        std::string program;                 // the file to run
        std::vector<std::string> arguments;  // after the program's own name
    };

    // Starts the program under trace and returns once it has been started (its first exec
    // done), or the reason it could not be.
    static std::variant<std::unique_ptr<TraceSession>, DebugError> start(Launch launch,
                                                                         EventSink events,
                                                                         EndSink ended);

    // Stops the run (as stop()) when it is still going.
    ~TraceSession();
    TraceSession(const TraceSession&) = delete;
    TraceSession& operator=(const TraceSession&) = delete;

    // Lets every traced process run on untraced: each breakpoint's byte restored, each thread
    // detached. No event follows. Returns when the tracer thread has finished, or after at most
    // a second, leaving the thread to finish on its own; the sinks are still called then (the
    // end sink among them) and must drop what comes.
    void stop();

    // The id of the first process (the one started).
    pid_t pid() const;

    // True once every traced process has ended or been detached.
    bool finished() const;

private:
    struct State;
    explicit TraceSession(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

}  // namespace win
