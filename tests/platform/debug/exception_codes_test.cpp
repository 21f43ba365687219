/*
 * Tests how signal details become 32-bit exception codes, and which signals the crash handling
 * should count. exceptionCodeFor takes the signal, its si_code, the fault address, the stack
 * pointer and a memory map; for SIGSEGV it uses the map to tell stack overruns from other faults.
 * The other helpers decide whether a signal came from the program itself, whether it is a fault
 * signal, and whether the process leaves it at its default action. That last check reads the
 * SigIgn and SigCgt masks from a status text.
 */
#include "platform/debug/exception_codes.h"

#include <csignal>
#include <gtest/gtest.h>

namespace {

using win::MemoryRegion;

// A main-thread stack at 0x7ffc00100000 and a thread's stack above a one-page guard.
std::vector<MemoryRegion> stacks()
{
    // Each region gives its start, its end, three flags, an offset and a path. Only the region
    // named "[stack]" and the thread stack sitting just above its guard page are stacks.
    return {
        {0x7f0000000000, 0x7f0000001000, false, false, false, 0, ""},  // thread guard (---p)
        {0x7f0000001000, 0x7f0000801000, true, true, false, 0, ""},    // thread stack
        {0x7f1000000000, 0x7f1000010000, true, false, true, 7, "/usr/lib/libc.so.6"},
        {0x7ffc00100000, 0x7ffc00200000, true, true, false, 0, "[stack]"},
    };
}

// One case: the signal details passed in, and the code they must produce.
struct CodeRow {
    const char* name;
    int signal;
    int siCode;
    std::uint64_t faultAddress;
    std::uint64_t stackPointer;
    std::uint32_t code;
};

class ExceptionCode : public ::testing::TestWithParam<CodeRow> {};

// Every row is checked against the same region list from stacks().
TEST_P(ExceptionCode, StandsForTheSignal)
{
    const CodeRow& row = GetParam();
    EXPECT_EQ(win::exceptionCodeFor(row.signal, row.siCode, row.faultAddress, row.stackPointer,
                                    stacks()),
              row.code);
}

// Rows with the same fault address differ only in the stack pointer. ThreadGuardHit faults in the
// guard with the stack pointer right at the thread stack's base, which gives the stack code.
// GuardHitFarFromStackPointer has the same fault but a stack pointer on the main stack, so it is
// ordinary. A fault 8 bytes under [stack], or in the unmapped gap just below it with the pointer
// also there, counts as an overrun; an address far lower does not. Non-SIGSEGV rows pass zero
// addresses, because their code comes from the signal and si_code alone.
INSTANTIATE_TEST_SUITE_P(
    Signals, ExceptionCode,
    ::testing::Values(
        CodeRow{"NullPointer", SIGSEGV, SEGV_MAPERR, 0, 0x7ffc00150000, 0xC0000005},
        CodeRow{"WriteToCode", SIGSEGV, SEGV_ACCERR, 0x7f1000000100, 0x7ffc00150000, 0xC0000005},
        CodeRow{"MainStackOverrun", SIGSEGV, SEGV_MAPERR, 0x7ffc000ffff8, 0x7ffc00100000, 0xC00000FD},
        CodeRow{"MainStackPointerInGap", SIGSEGV, SEGV_MAPERR, 0x7ffc000f0000, 0x7ffc000f0008, 0xC00000FD},
        CodeRow{"ThreadGuardHit", SIGSEGV, SEGV_ACCERR, 0x7f0000000ff0, 0x7f0000001000, 0xC00000FD},
        CodeRow{"GuardHitFarFromStackPointer", SIGSEGV, SEGV_ACCERR, 0x7f0000000ff0, 0x7ffc00150000, 0xC0000005},
        CodeRow{"FarBelowTheStack", SIGSEGV, SEGV_MAPERR, 0x7ffb00000000, 0x7ffb00000010, 0xC0000005},
        CodeRow{"Misaligned", SIGBUS, BUS_ADRALN, 0, 0, 0x80000002},
        CodeRow{"PastEndOfFile", SIGBUS, BUS_ADRERR, 0x7f1000000000, 0, 0xC0000006},
        CodeRow{"IntDivide", SIGFPE, FPE_INTDIV, 0, 0, 0xC0000094},
        CodeRow{"IntOverflow", SIGFPE, FPE_INTOVF, 0, 0, 0xC0000095},
        CodeRow{"FltDivide", SIGFPE, FPE_FLTDIV, 0, 0, 0xC000008E},
        CodeRow{"FltOverflow", SIGFPE, FPE_FLTOVF, 0, 0, 0xC0000091},
        CodeRow{"FltUnderflow", SIGFPE, FPE_FLTUND, 0, 0, 0xC0000093},
        CodeRow{"FltInexact", SIGFPE, FPE_FLTRES, 0, 0, 0xC000008F},
        CodeRow{"FltInvalid", SIGFPE, FPE_FLTINV, 0, 0, 0xC0000090},
        CodeRow{"FltSubscript", SIGFPE, FPE_FLTSUB, 0, 0, 0xC000008C},
        CodeRow{"IllegalOpcode", SIGILL, ILL_ILLOPN, 0, 0, 0xC000001D},
        CodeRow{"PrivilegedOpcode", SIGILL, ILL_PRVOPC, 0, 0, 0xC0000096},
        CodeRow{"Int3", SIGTRAP, SI_KERNEL, 0, 0, 0x80000003},
        CodeRow{"Breakpoint", SIGTRAP, TRAP_BRKPT, 0, 0, 0x80000003},
        CodeRow{"SingleStep", SIGTRAP, TRAP_TRACE, 0, 0, 0x80000004},
        CodeRow{"Abort", SIGABRT, SI_TKILL, 0, 0, 0x40000015},
        CodeRow{"DeniedSystemCall", SIGSYS, 1, 0, 0, 0xC000001C}),
    [](const auto& info) { return std::string{info.param.name}; });

// Kernel-generated codes count whatever the sender pid is. SI_TKILL counts only when the sender is
// the process itself, as with abort() or raise(). SI_USER from another process does not count, and
// neither does SI_TIMER, even from the process itself.
TEST(ExceptionRules, OnlyProgramCausedSignalsCount)
{
    const pid_t self = 100;
    EXPECT_TRUE(win::causedByProgram(SEGV_MAPERR, 0, self));
    EXPECT_TRUE(win::causedByProgram(SI_KERNEL, 0, self));
    EXPECT_TRUE(win::causedByProgram(SI_TKILL, self, self));  // abort(), raise()
    EXPECT_FALSE(win::causedByProgram(SI_USER, 555, self));   // kill from another process
    EXPECT_FALSE(win::causedByProgram(SI_TKILL, 555, self));
    EXPECT_FALSE(win::causedByProgram(SI_TIMER, self, self));
}

TEST(ExceptionRules, FaultSignalsAreThoseWhoseDefaultEndsTheProgram)
{
    // Seven fault signals are checked against seven signals that ask a program to stop or report
    // an event.
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
        EXPECT_TRUE(win::isFaultSignal(s)) << s;
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGKILL, SIGPIPE, SIGCHLD, SIGSTOP})
        EXPECT_FALSE(win::isFaultSignal(s)) << s;
}

TEST(ExceptionRules, ReadsCaughtAndIgnoredSignalsFromStatus)
{
    // SIGSEGV (11) caught, SIGFPE (8) ignored.
    auto d = win::parseSignalDispositions(
        "Name:\tx\nSigQ:\t0/1\nSigPnd:\t0000000000000000\nSigBlk:\t0000000000000000\n"
        "SigIgn:\t0000000000000080\nSigCgt:\t0000000000000400\n");
    ASSERT_TRUE(d);
    // A caught signal and an ignored signal both count as not taking the default action.
    EXPECT_FALSE(win::takesDefaultAction(*d, SIGSEGV));
    EXPECT_FALSE(win::takesDefaultAction(*d, SIGFPE));
    EXPECT_TRUE(win::takesDefaultAction(*d, SIGILL));
    // A status text with only a SigCgt line yields no dispositions at all, not a partial result.
    EXPECT_FALSE(win::parseSignalDispositions("Name:\tx\nSigCgt:\t0\n"));
}

}  // namespace
