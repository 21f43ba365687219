#include "platform/debug/exception_codes.h"

#include <charconv>
#include <csignal>

namespace win {

namespace {

constexpr std::uint32_t accessViolation = 0xC0000005;
constexpr std::uint32_t stackOverflow = 0xC00000FD;
constexpr std::uint32_t datatypeMisalignment = 0x80000002;
constexpr std::uint32_t inPageError = 0xC0000006;
constexpr std::uint32_t illegalInstruction = 0xC000001D;
constexpr std::uint32_t privilegedInstruction = 0xC0000096;
constexpr std::uint32_t breakpoint = 0x80000003;
constexpr std::uint32_t singleStep = 0x80000004;
constexpr std::uint32_t intDivideByZero = 0xC0000094;
constexpr std::uint32_t intOverflow = 0xC0000095;
constexpr std::uint32_t fltDivideByZero = 0xC000008E;
constexpr std::uint32_t fltOverflow = 0xC0000091;
constexpr std::uint32_t fltUnderflow = 0xC0000093;
constexpr std::uint32_t fltInexactResult = 0xC000008F;
constexpr std::uint32_t fltInvalidOperation = 0xC0000090;
constexpr std::uint32_t arrayBoundsExceeded = 0xC000008C;
// abort() ends a Windows program with this status; a denied system call has its own. Neither is
// among the exceptions the fault monitor names.
constexpr std::uint32_t fatalAppExit = 0x40000015;
constexpr std::uint32_t invalidSystemService = 0xC000001C;

// A thread's stack pointer may sit this far above the address its next push or frame touches.
constexpr std::uint64_t nearStackPointer = 64 * 1024;
// The kernel keeps this gap (stack_guard_gap, 256 pages) free below a growing stack; a thread
// library's guard is smaller.
constexpr std::uint64_t guardGap = 1024 * 1024;

}  // namespace

bool isFaultSignal(int signal)
{
    switch (signal) {
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGSYS:
        return true;
    default:
        return false;
    }
}

bool causedByProgram(int siCode, pid_t sender, pid_t process)
{
    if (siCode > 0)
        return true;
    return (siCode == SI_TKILL || siCode == SI_USER || siCode == SI_QUEUE) && sender == process;
}

std::optional<SignalDispositions> parseSignalDispositions(std::string_view statusText)
{
    SignalDispositions result;
    bool sawCaught = false;
    bool sawIgnored = false;
    auto readMask = [&](std::string_view key, std::uint64_t& mask) {
        std::size_t at = statusText.find(key);
        if (at == std::string_view::npos)
            return false;
        std::string_view rest = statusText.substr(at + key.size());
        std::size_t begin = rest.find_first_not_of(" \t");
        if (begin == std::string_view::npos)
            return false;
        rest.remove_prefix(begin);
        auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), mask, 16);
        return ec == std::errc{};
    };
    sawCaught = readMask("\nSigCgt:", result.caught);
    sawIgnored = readMask("\nSigIgn:", result.ignored);
    if (!sawCaught || !sawIgnored)
        return std::nullopt;
    return result;
}

bool takesDefaultAction(const SignalDispositions& dispositions, int signal)
{
    if (signal < 1 || signal > 64)
        return false;
    std::uint64_t bit = std::uint64_t{1} << (signal - 1);
    return (dispositions.caught & bit) == 0 && (dispositions.ignored & bit) == 0;
}

bool isStackOverflow(std::uint64_t faultAddress, std::uint64_t stackPointer,
                     const std::vector<MemoryRegion>& map)
{
    if (faultAddress > stackPointer + nearStackPointer ||
        stackPointer > faultAddress + nearStackPointer)
        return false;
    const MemoryRegion* holder = regionAt(map, faultAddress);
    if (holder && (holder->readable || holder->writable))
        return false;  // usable memory: a fault there is no overrun of a stack
    // The first usable region above the address must be a stack: writable, not a file, and
    // starting within the guard gap.
    for (const MemoryRegion& region : map) {
        if (region.start <= faultAddress || (!region.readable && !region.writable))
            continue;
        return region.writable && !region.isFile() && region.start - faultAddress <= guardGap;
    }
    return false;
}

std::uint32_t exceptionCodeFor(int signal, int siCode, std::uint64_t faultAddress,
                               std::uint64_t stackPointer, const std::vector<MemoryRegion>& map)
{
    switch (signal) {
    case SIGSEGV:
        return isStackOverflow(faultAddress, stackPointer, map) ? stackOverflow : accessViolation;
    case SIGBUS:
        return siCode == BUS_ADRALN ? datatypeMisalignment : inPageError;
    case SIGFPE:
        switch (siCode) {
        case FPE_INTDIV: return intDivideByZero;
        case FPE_INTOVF: return intOverflow;
        case FPE_FLTDIV: return fltDivideByZero;
        case FPE_FLTOVF: return fltOverflow;
        case FPE_FLTUND: return fltUnderflow;
        case FPE_FLTRES: return fltInexactResult;
        case FPE_FLTSUB: return arrayBoundsExceeded;
        default: return fltInvalidOperation;  // FPE_FLTINV, and codes the table has no row for
        }
    case SIGILL:
        return siCode == ILL_PRVOPC || siCode == ILL_PRVREG ? privilegedInstruction
                                                            : illegalInstruction;
    case SIGTRAP:
        return siCode == TRAP_TRACE || siCode == TRAP_HWBKPT ? singleStep : breakpoint;
    case SIGABRT:
        return fatalAppExit;
    case SIGSYS:
        return invalidSystemService;
    default:
        return 0;
    }
}

}  // namespace win
