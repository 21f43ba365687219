#pragma once
// An instrumented procedure, as a host program writes one:
//
//     void frmBWDEMO::Command5_Click()
//     {
//         bulwark::Instrumented proc{"bulwshow", "Sub Command5_Click", [] { return std::string{"()"}; }};
//         proc.run({
//             {430, nullptr},                                           // a numbered empty line
//             {440, [] { [[maybe_unused]] int16_t i = vb::CInt(65535); }},
//         });
//     }
//
// Entry: when bwDisabled is not True, the procedure's trap is armed and bwPUSH is called. The body
// runs statement by statement under the trap; an error goes to bwERROR and the procedure goes on
// as its action code says (1 the statement again, 2 the next statement, 5 break into the debugger
// and then the statement again, anything else the exit part). Exit part: when bwDisabled is not
// True (tested again: the body may have switched the client), bwPOP. An error the procedure does
// not trap (the client was off at entry) leaves run() and reaches the caller's trap; the exit part
// is then skipped, as it is in the original.
//
// The argument text is a callable so that it costs nothing unless it is needed: it is called when
// an entry line is written, and otherwise only when a later line or an error report needs the
// procedure's stored text, while the procedure still runs; it then shows the parameters' values
// as they are at that moment. With tracing off or the client disabled it is never called.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "interceptor/bulwark.h"
#include "platform/runtime/trap.h"

namespace bulwark {

// How a trap goes on after bwERROR returned actionCode: 1 Retry, 2 Next, 5 breaks into the
// debugger (harmless without one) and then Retry, anything else ExitPart.
vb::Resume resumeFor(int16_t actionCode);

// enterInstrumented, exitInstrumented and leaveInstrumented, the client's calls for the helper,
// are written with the entry and exit calls (trace_call.h, through bulwark.h).

// Where the load handler's variant makes its entry call: outside any trap, or under the
// procedure's trap (a failing entry call is then reported as the body's errors are).
enum class EntryTrap { None, Armed };

// The client takes no argument text from an exit call, so the helper builds none. A program that
// wants to see what its procedures hand their exit calls (a test of the program, say) sets this
// watch; it is called before each exit call with the text built then.
using ExitWatch = void (*)(std::string_view module, std::string_view procedure,
                           const std::string& arguments);
inline ExitWatch exitWatch = nullptr;

template <typename Arguments>
class Instrumented {
public:
    // Names written as literals, as a procedure writes them, are used where they stand: a name
    // given as a character pointer must outlive the object, which a literal does.
    Instrumented(const char* module, const char* procedure, Arguments arguments)
        : m_names{module, procedure}, m_arguments(std::move(arguments))
    {
    }
    // Names made at run time are kept.
    Instrumented(std::string module, std::string procedure, Arguments arguments)
        : m_ownNames(std::in_place, std::move(module), std::move(procedure)),
          m_names{m_ownNames->first, m_ownNames->second},
          m_arguments(std::move(arguments))
    {
    }

    Instrumented(const Instrumented&) = delete;
    Instrumented& operator=(const Instrumented&) = delete;

    // Entry call, the body under the procedure's trap, exit part.
    void run(std::initializer_list<vb::Statement> body)
    {
        vb::TrapRunner trap;
        Leaving leaving{this};
        const auto handler = [this] { return resumeFor(bwERROR(m_names[0], m_names[1])); };
        if (bwDisabled != True) {
            trap.onErrorGoToKept(handler);
            enterInstrumented(m_names, m_arguments);
        }
        trap.run(body);
        exitPart();
    }

    // The load handler's variant: the entry call, then every failing statement skipped with
    // nothing reported, and the exit part.
    void runIgnoringErrors(std::initializer_list<vb::Statement> body,
                           EntryTrap entryTrap = EntryTrap::None)
    {
        Leaving leaving{this};
        vb::TrapRunner trap;
        const auto handler = [this] { return resumeFor(bwERROR(m_names[0], m_names[1])); };
        if (bwDisabled != True) {
            if (entryTrap == EntryTrap::Armed) {
                trap.onErrorGoToKept(handler);
                // The handler may leave through the exit part: the body is then not run.
                bool entered = false;
                trap.run({{0, [this] { enterInstrumented(m_names, m_arguments); }},
                          {0, [&entered] { entered = true; }}});
                if (!entered) {
                    exitPart();
                    return;
                }
            } else {
                enterInstrumented(m_names, m_arguments);
            }
        }
        trap.onErrorResumeNext();
        trap.run(body);
        exitPart();
    }

    std::string_view module() const { return m_names[0]; }
    std::string_view procedure() const { return m_names[1]; }

private:
    static constexpr int16_t True = -1;

    // However run() is left, the client stops asking this procedure for its arguments.
    struct Leaving {
        const Instrumented* owner;
        ~Leaving() { leaveInstrumented(owner->m_names); }
    };

    // The exit's argument text is not used, so none is built.
    void exitPart()
    {
        if (bwDisabled != True) {
            if (exitWatch != nullptr) exitWatch(m_names[0], m_names[1], m_arguments());
            exitInstrumented(m_names);
        }
    }

    // Only names made at run time are kept here: a procedure named by literals pays nothing for them.
    std::optional<std::pair<std::string, std::string>> m_ownNames;
    // Module and procedure, side by side: the client reads them where they stand.
    std::string_view m_names[2];
    Arguments m_arguments;
};

}  // namespace bulwark
