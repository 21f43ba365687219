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
// The argument text is a callable so that it is built only when a line is written and shows the
// parameters' values at the moment of the call (a by-reference parameter the body changed shows
// its new value at exit).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "interceptor/bulwark.h"
#include "platform/runtime/trap.h"

namespace bulwark {

// How a trap goes on after bwERROR returned actionCode: 1 Retry, 2 Next, 5 breaks into the
// debugger (harmless without one) and then Retry, anything else ExitPart.
vb::Resume resumeFor(int16_t actionCode);

template <typename Arguments>
class Instrumented {
public:
    Instrumented(std::string module, std::string procedure, Arguments arguments)
        : m_module(std::move(module)), m_procedure(std::move(procedure)),
          m_arguments(std::move(arguments))
    {
    }

    Instrumented(const Instrumented&) = delete;
    Instrumented& operator=(const Instrumented&) = delete;

    // Entry call, the body under the procedure's trap, exit part.
    void run(std::initializer_list<vb::Statement> body)
    {
        vb::TrapRunner trap;
        if (bwDisabled != True) {
            trap.onErrorGoTo([this] { return resumeFor(bwERROR(m_module, m_procedure)); });
            bwPUSH(m_module, m_procedure, m_arguments());
        }
        trap.run(body);
        exitPart();
    }

    // The load handler's variant: entry call without arming a trap, every failing statement
    // skipped with nothing reported, exit part.
    void runIgnoringErrors(std::initializer_list<vb::Statement> body)
    {
        if (bwDisabled != True) bwPUSH(m_module, m_procedure, m_arguments());
        vb::TrapRunner trap;
        trap.onErrorResumeNext();
        trap.run(body);
        exitPart();
    }

    const std::string& module() const { return m_module; }
    const std::string& procedure() const { return m_procedure; }

private:
    static constexpr int16_t True = -1;

    void exitPart()
    {
        if (bwDisabled != True) bwPOP(m_module, m_procedure, m_arguments());
    }

    std::string m_module;
    std::string m_procedure;
    Arguments m_arguments;
};

}  // namespace bulwark
