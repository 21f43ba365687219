#pragma once
// Which signal stops of a traced program are its unhandled exceptions, and the Windows
// exception code that stands for each.

#include "platform/debug/memory_map.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace win {

// The signals that count when the program caused them and neither catches nor ignores them:
// their default action ends the process.
bool isFaultSignal(int signal);

// True when the program raised the signal itself: the kernel sent it (a fault, si_code above 0),
// or one of its own threads did (abort, raise).
bool causedByProgram(int siCode, pid_t sender, pid_t process);

// The SigCgt and SigIgn masks of a /proc/PID/status text.
struct SignalDispositions {
    std::uint64_t caught = 0;
    std::uint64_t ignored = 0;
};
std::optional<SignalDispositions> parseSignalDispositions(std::string_view statusText);

// True when the default action of signal applies (neither caught nor ignored).
bool takesDefaultAction(const SignalDispositions& dispositions, int signal);

// A fault address in the gap or guard just below a stack, close to the faulting thread's stack
// pointer: the thread ran off the end of its stack.
bool isStackOverflow(std::uint64_t faultAddress, std::uint64_t stackPointer,
                     const std::vector<MemoryRegion>& map);

// The Windows exception code for a fault signal with its si_code; a SIGSEGV at an address
// isStackOverflow accepts is a stack overflow.
std::uint32_t exceptionCodeFor(int signal, int siCode, std::uint64_t faultAddress,
                               std::uint64_t stackPointer, const std::vector<MemoryRegion>& map);

}  // namespace win
