#pragma once
// Statement-level error traps. A procedure hands its body to a TrapRunner as a list of statements
// that carry their line numbers; the runner plays the part of the original's On Error machinery:
// it catches a failing statement's error, sets Err and Erl, and retries the statement, goes on
// after it or leaves, as the procedure's handler decides. An error the procedure does not trap
// leaves run() as the exception it is and reaches the trap of the calling statement.
//
//     TrapRunner trap([&] { return decideFromClient(); });   // On Error GoTo handler
//     trap.run({
//         {430, nullptr},                                     // a numbered line, no statement
//         {440, [&] { value = CInt(65535); }},
//     });
//     // the exit part follows run()

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

#include "platform/runtime/err.h"
#include "platform/runtime/function_ref.h"

namespace vb {

// Where a handler sends the procedure after an error: the failing statement again (Resume), the
// statement after it (Resume Next), or out through the exit part (Resume to the exit label).
enum class Resume { Retry, Next, ExitPart };

// One line of a procedure body. The statement is referred to, not kept: the body is handed to
// run() in the statement that writes it, so its lambdas live as long as run() does, and a body
// costs no allocation. A body kept in a container must keep its callables alive beside it
// (lambdas without captures are kept as functions and need nothing).
struct Statement {
    int32_t line = 0;                 // 0: the statement carries no line number
    FunctionRef<void()> run;          // empty: a numbered line that holds no statement
};

class TrapRunner {
public:
    using Handler = std::function<Resume()>;

    // A procedure whose trap is not armed (yet).
    TrapRunner() = default;
    // A procedure that arms its handler on entry.
    explicit TrapRunner(Handler handler);

    // On Error GoTo handler: later errors go to the handler. Clears Err, as every On Error does.
    void onErrorGoTo(Handler handler);
    // The same for a handler that the procedure itself keeps alive for as long as it runs (a
    // lambda of its own): it is referred to, not copied, so arming the trap costs nothing more
    // than clearing Err. Procedures that run on every call of a program arm their trap this way.
    using KeptHandler = FunctionRef<Resume()>;
    void onErrorGoToKept(KeptHandler handler)
    {
        Err().Clear();
        if (m_handler) m_handler = nullptr;
        m_kept = handler;
        m_mode = m_kept ? Mode::Handler : Mode::Unarmed;
    }
    // On Error Resume Next: a failing statement is skipped and Err keeps its error. Clears Err.
    void onErrorResumeNext();
    // On Error GoTo 0: later errors leave the procedure. Clears Err.
    void onErrorGoTo0();

    // Runs the body top to bottom; returns when it ends or the handler leaves through the exit
    // part. Errors of untrapped statements and errors raised by the handler itself propagate.
    // A statement's std::bad_alloc is trapped as error 7 (out of memory), any other
    // std::exception as 51 (internal error); exceptions of other kinds (a test's way out of End)
    // are no run-time errors and pass untouched.
    void run(std::initializer_list<Statement> body) { run(std::span<const Statement>(body.begin(), body.size())); }
    void run(std::span<const Statement> body);

private:
    enum class Mode { Unarmed, IgnoreErrors, Handler };

    Mode m_mode = Mode::Unarmed;
    Handler m_handler;
    KeptHandler m_kept;       // set instead of m_handler for a handler the procedure keeps
    int32_t m_lastLine = 0;   // Erl reports the last numbered line reached, as the original does
};

// The run-time error a caught exception stands for: a RuntimeError as it is, std::bad_alloc as
// error 7 (out of memory), any other std::exception as 51 (internal error). None for exceptions of
// other kinds (a test's way out of End): they are no run-time errors and must pass untouched.
std::optional<RuntimeError> runtimeErrorOf(const std::exception_ptr& thrown);

// Shows an error no trap caught; the program ends (exit code 1) once it returns.
using UnhandledErrorReport = std::function<void(const RuntimeError&)>;
// Installs the report of unhandled errors and returns the previous one; an empty one restores the
// default: the user interface's box when it can show one, else unhandledErrorText on standard
// error.
UnhandledErrorReport setUnhandledErrorReport(UnhandledErrorReport report);

// The user interface's box for an unhandled error, which the default report tries first; it
// answers false when it cannot show a box (no application object). The user-interface layer
// installs it; the run time knows nothing of windows. Returns the previous one.
using UnhandledErrorBox = std::function<bool(const RuntimeError&)>;
UnhandledErrorBox setUnhandledErrorBox(UnhandledErrorBox box);

// The run time's own text for an unhandled error: "Run-time error 'N':", a blank line, the
// description. A negative number is followed by its hexadecimal form, as the original shows it.
std::string unhandledErrorText(const RuntimeError& error);

// Runs an event handler as the event loop does: an error that no trap caught is made current,
// reported, and ends the program.
void runEventHandler(const std::function<void()>& handler);

}  // namespace vb
