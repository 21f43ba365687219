/*
 * Maps the action code that bwERROR returns to how the trap resumes, breaking into the debugger
 * first for code 5.
 */
#include "interceptor/instrumented.h"

#include "platform/kernel/devenv.h"

namespace bulwark {

vb::Resume resumeFor(int16_t actionCode)
{
    switch (actionCode) {
    case 1: return vb::Resume::Retry;
    case 2: return vb::Resume::Next;
    case 5: win::BreakIntoDebugger(); return vb::Resume::Retry;
    default: return vb::Resume::ExitPart;
    }
}

}  // namespace bulwark
