// Modules, version, memory status, processor, error mode and the development environment.

#include "platform/kernel/devenv.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/modules.h"
#include "platform/kernel/sysinfo.h"
#include "tests/support/fake_system.h"

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <string>
#include <vector>

namespace {

using namespace win;
using win::fakes::FakeSystem;
using win::fakes::kGiB;
using win::fakes::kMiB;

// The size check comes first, so text.size() - tail.size() cannot wrap around when the tail is
// longer than the text.
bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// ---- modules: the real loader ----

TEST(Modules, ExecutableNameIsThisTestProgram)
{
    // Handle 0 stands for the running executable, and a 4096-byte buffer is long enough that the
    // full absolute path comes back uncut.
    std::string path = GetModuleFileName(0, 4096);
    EXPECT_TRUE(endsWith(path, "/kernel_tests")) << path;
    EXPECT_EQ(path.front(), '/');
    // An empty module name gives the executable's own handle, so both routes must yield the same
    // path.
    EXPECT_EQ(GetModuleFileName(GetModuleHandle(""), 4096), path);
}

TEST(Modules, LoadedLibraryIsFoundByNameInAnyCase)
{
    // The lookup ignores case, so the upper-case spelling finds the libc already loaded into this
    // process.
    HMODULE libc = GetModuleHandle("LIBC.so.6");
    ASSERT_NE(libc, 0u);
    EXPECT_EQ(GetModuleHandle("libc.so.6"), libc);
    std::string path = GetModuleFileName(libc, 4096);
    EXPECT_NE(path.find("libc"), std::string::npos) << path;
    // The full path as loaded names the same module.
    EXPECT_EQ(GetModuleHandle(path), libc);
    // The empty name never resolves to a library, only to the executable.
    EXPECT_NE(GetModuleHandle(""), libc);
}

TEST(Modules, AbsentModuleHasNoHandleAndUnknownHandleNoName)
{
    EXPECT_EQ(GetModuleHandle("VB40032.DLL"), 0u);
    EXPECT_EQ(GetModuleHandle("libc"), 0u) << "a partial name matches nothing";
    HMODULE libc = GetModuleHandle("libc.so.6");
    // One past a real handle is no module's handle, so the name comes back empty rather than
    // libc's.
    EXPECT_EQ(GetModuleFileName(libc + 1, 255), "");
}

// ---- modules: the fake, for names and buffer sizes ----

class FakeModules : public ::testing::Test {
protected:
    // Each test gets a fresh FakeSystem, and its fields are what the module calls below report.
    FakeSystem system;
};

TEST_F(FakeModules, NameMatchesLinkNameOrResolvedFileCaseInsensitively)
{
    // Each entry holds the handle, the link name the loader used, and the file that link resolves
    // to; either spelling must match.
    system.libraries = {{0x7f0000001000, "/usr/lib/x86_64-linux-gnu/libQt6Core.so.6",
                         "/usr/lib/x86_64-linux-gnu/libQt6Core.so.6.4.2"}};
    struct Row {
        const char* name;
        HMODULE expected;
    } rows[] = {
        {"libQt6Core.so.6", 0x7f0000001000},
        {"LIBQT6CORE.SO.6", 0x7f0000001000},
        {"libQt6Core.so.6.4.2", 0x7f0000001000},
        {"/usr/lib/x86_64-linux-gnu/libqt6core.so.6", 0x7f0000001000},
        {"/lib/libQt6Core.so.6", 0},  // another folder is another file
        {"Qt6Core", 0},
        {"BULWARK", 0x400000},
        {"", 0x400000},
        {"MSVBVM50.DLL", 0},
    };
    // The last three rows show that the executable's base name and the empty name both give the
    // executable's handle 0x400000, while an unknown name gives 0.
    for (const auto& row : rows)
        EXPECT_EQ(GetModuleHandle(row.name), row.expected) << "name: '" << row.name << "'";
}

TEST_F(FakeModules, FileNameIsCutToBufferSizeLessOne)
{
    // The path is 300 bytes: a slash followed by 299 letters.
    std::string longPath = "/" + std::string(299, 'p');
    system.executable.path = longPath;
    struct Row {
        uint32_t bufferSize;
        std::size_t expectedLength;
    } rows[] = {{0, 0}, {1, 0}, {2, 1}, {128, 127}, {255, 254}, {300, 299}, {301, 300}, {4096, 300}};
    for (const auto& row : rows) {
        std::string name = GetModuleFileName(0, row.bufferSize);
        EXPECT_EQ(name.size(), row.expectedLength) << "buffer size " << row.bufferSize;
        EXPECT_EQ(name, longPath.substr(0, row.expectedLength)) << "buffer size " << row.bufferSize;
    }
}

TEST_F(FakeModules, CutNeverSplitsUtf8Character)
{
    system.executable.path = "/opt/b\xc3\xa9";  // "/opt/bé": the é takes bytes 6 and 7
    // A buffer of 8 allows 7 bytes, and that cut would keep only the first byte of the é. The
    // whole character is dropped instead, leaving 6 bytes.
    EXPECT_EQ(GetModuleFileName(0, 8), "/opt/b") << "7 bytes would end inside the é";
    EXPECT_EQ(GetModuleFileName(0, 9), "/opt/b\xc3\xa9");
}

// With two libraries registered, each handle maps to its own path. The executable keeps its
// handle, and an unregistered handle gives an empty string.
TEST_F(FakeModules, ModuleHandleGivesThatModulesPath)
{
    system.libraries = {{0x10000, "/lib/a.so", "/lib/a.so"}, {0x20000, "/lib/b.so", "/lib/b.so"}};
    EXPECT_EQ(GetModuleFileName(0x20000, 255), "/lib/b.so");
    EXPECT_EQ(GetModuleFileName(0x400000, 255), "/opt/tarnwick/bin/bulwark");
    EXPECT_EQ(GetModuleFileName(0x30000, 255), "");
}

// ---- version ----

TEST(Version, ReleaseTextGivesMajorMinorAndBuild)
{
    struct Row {
        const char* release;
        uint32_t major, minor, build;
    } rows[] = {
        {"6.1.0-18-amd64", 6, 1, 0},
        {"6.18.44-fc-v2633", 6, 18, 44},
        {"5.15.153.1-microsoft-standard-WSL2", 5, 15, 153},
        {"4.19", 4, 19, 0},
        {"7", 7, 0, 0},
        {"", 0, 0, 0},
        {"garbage", 0, 0, 0},
        {"99999999999.1.2", 4294967295u, 1, 2},
    };
    for (const auto& row : rows) {
        // Parsing reads up to three leading dot-separated numbers and stops at the first
        // non-digit. Missing parts read as 0, and a number too big for 32 bits is held at
        // 4294967295.
        OSVERSIONINFO v = versionFromRelease(row.release);
        EXPECT_EQ(v.dwMajorVersion, row.major) << row.release;
        EXPECT_EQ(v.dwMinorVersion, row.minor) << row.release;
        EXPECT_EQ(v.dwBuildNumber, row.build) << row.release;
        EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT) << row.release;
        // The size field is 148 whatever text was parsed, even empty or unparsable text.
        EXPECT_EQ(v.dwOSVersionInfoSize, 148u);
    }
}

TEST(Version, VersionWordPacksMajorMinorBuildWithNtBitClear)
{
    struct Row {
        const char* release;
        uint32_t word;
    } rows[] = {
        {"4.0.1381", 0x05650004},  // build 1381 in the high word
        {"6.1.0-18-amd64", 0x00000106},
        {"6.18.44", 0x002C1206},
        {"5.10.65535", 0x7FFF0A05},  // the build keeps within 15 bits: bit 31 stays clear
    };
    for (const auto& row : rows) {
        uint32_t word = packVersion(versionFromRelease(row.release));
        EXPECT_EQ(word, row.word) << row.release;
        EXPECT_EQ(word & 0x80000000u, 0u) << row.release;
    }
    OSVERSIONINFO windows95;
    windows95.dwMajorVersion = 4;
    windows95.dwMinorVersion = 0;
    windows95.dwBuildNumber = 950;
    windows95.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    // Build 950 is 0x3B6. With the Windows 95 platform, bit 31 is set on top, giving 0x83B6 in the
    // high word.
    EXPECT_EQ(packVersion(windows95), 0x83B60004u) << "bit 31 marks the Windows 95 family";
}

TEST(Version, OldProgramsAreToldWindowsNt4WhateverTheKernel)
{
    FakeSystem system;
    for (const char* release : {"6.1.0-18-amd64", "3.10.0", "4.19.0", "", "garbage"}) {
        system.kernelRelease = release;
        // GetVersion reports major 4, minor 0, build 1381 for every kernel release tried,
        // including empty and unparsable ones.
        const uint32_t word = GetVersion();
        EXPECT_EQ(word & 0xFF, 4u) << release;
        EXPECT_EQ(word >> 8 & 0xFF, 0u) << release;
        EXPECT_EQ(word >> 16 & 0x7FFF, 1381u) << release;
        EXPECT_EQ(word & 0x80000000u, 0u) << release << ": the NT family";
        // The version query that is printed keeps the kernel's own release.
        EXPECT_EQ(GetVersionEx().szCSDVersion, release);
        EXPECT_EQ(GetVersionEx().dwMajorVersion, versionFromRelease(release).dwMajorVersion);
    }
}

TEST(Version, RealKernelAnswersItsOwnMajorAndMinor)
{
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    OSVERSIONINFO expected = versionFromRelease(names.release);
    OSVERSIONINFO v = GetVersionEx();
    EXPECT_EQ(v.dwPlatformId, 2u);
    // Any real kernel parses to a major version of at least 2.
    EXPECT_GE(v.dwMajorVersion, 2u) << names.release;
    EXPECT_EQ(v.dwMajorVersion, expected.dwMajorVersion);
    EXPECT_EQ(v.dwMinorVersion, expected.dwMinorVersion);
    // The service-pack text holds the kernel's release, cut to at most 127 bytes.
    EXPECT_EQ(v.szCSDVersion, std::string(names.release).substr(0, 127));
}

// ---- memory ----

TEST(Memory, ByteCountsAboveFourGigabytesMinusOneReadAsTheMaximum)
{
    struct Row {
        uint64_t bytes;
        uint32_t shown;
    } rows[] = {
        {0, 0},
        {2 * kGiB, 2147483648u},  // above the signed maximum, still its own value
        {3 * kGiB, 3221225472u},
        {4 * kGiB - 1, 4294967295u},
        {4 * kGiB, 4294967295u},
        {64 * kGiB, 4294967295u},
        {UINT64_MAX, 4294967295u},
    };
    for (const auto& row : rows)
        EXPECT_EQ(clampToDword(row.bytes), row.shown) << row.bytes << " bytes";
}

TEST(Memory, StatusOfFakeFiguresClampsEachOne)
{
    FakeSystem system;
    // The fields, in order, are load, total and available physical memory, total and available
    // page file, and total and available virtual memory.
    system.memory = {45, 64 * kGiB, 3 * kGiB, 0, 0, kTotalVirtual32, 100 * kMiB};
    MEMORYSTATUS status = GlobalMemoryStatus();
    EXPECT_EQ(status.dwMemoryLoad, 45u);
    EXPECT_EQ(status.dwTotalPhys, 4294967295u);
    EXPECT_EQ(status.dwAvailPhys, 3221225472u);
    EXPECT_EQ(status.dwTotalPageFile, 0u);
    EXPECT_EQ(status.dwAvailPageFile, 0u);
    // The expectation shows that kTotalVirtual32 is passed through as 2147352576.
    EXPECT_EQ(status.dwTotalVirtual, 2147352576u);
    EXPECT_EQ(status.dwAvailVirtual, 100 * kMiB);

    system.memory.memoryLoad = 250;
    // A load above 100 is held at 100.
    EXPECT_EQ(GlobalMemoryStatus().dwMemoryLoad, 100u) << "a load is a percentage";
}

TEST(Memory, ProcTextGivesWindowsShapedFigures)
{
    struct Row {
        const char* name;
        const char* meminfo;
        const char* status;
        MemoryFigures expected;
    } rows[] = {
        {"swap counts into the page file",
         "MemTotal:        8000000 kB\nMemFree:  100 kB\nMemAvailable:    2000000 kB\n"
         "SwapTotal:       1000000 kB\nSwapFree:         400000 kB\n",
         "Name:\tx\nVmPeak:\t 999999 kB\nVmSize:\t  102400 kB\n",
         {75, 8192000000, 2048000000, 9216000000, 2457600000, kTotalVirtual32,
          kTotalVirtual32 - 104857600}},
        {"no swap: page file equals physical",
         "MemTotal: 1000 kB\nMemAvailable: 1000 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n", "",
         {0, 1024000, 1024000, 1024000, 1024000, kTotalVirtual32, kTotalVirtual32}},
        {"old kernel without MemAvailable",
         "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\n", "",
         {60, 1024000, 409600, 1024000, 409600, kTotalVirtual32, kTotalVirtual32}},
        {"process mapping more than 2 GB leaves no virtual space",
         "MemTotal: 1000 kB\nMemAvailable: 500 kB\n", "VmSize:\t20000000000 kB\n",
         {50, 1024000, 512000, 1024000, 512000, kTotalVirtual32, 0}},
        {"empty text", "", "", {0, 0, 0, 0, 0, kTotalVirtual32, kTotalVirtual32}},
        {"available above total is held to total", "MemTotal: 1000 kB\nMemAvailable: 3000 kB\n",
         "", {0, 1024000, 1024000, 1024000, 1024000, kTotalVirtual32, kTotalVirtual32}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(memoryFiguresFromProc(row.meminfo, row.status), row.expected) << row.name;
}

TEST(Memory, RealStatusIsConsistent)
{
    MEMORYSTATUS status = GlobalMemoryStatus();
    EXPECT_GT(status.dwTotalPhys, 0u);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    // Total page file is never below physical memory, since it is physical memory plus swap.
    EXPECT_GE(status.dwTotalPageFile, status.dwTotalPhys);
    EXPECT_LE(status.dwAvailPageFile, status.dwTotalPageFile);
    EXPECT_EQ(status.dwTotalVirtual, 2147352576u);
    EXPECT_LT(status.dwAvailVirtual, status.dwTotalVirtual) << "this process maps something";
}

// ---- processor ----

TEST(Processor, MachineNameGivesTypeCode)
{
    struct Row {
        const char* machine;
        uint32_t type;
        uint16_t architecture;
    } rows[] = {
        {"x86_64", 586, PROCESSOR_ARCHITECTURE_AMD64}, {"i686", 586, PROCESSOR_ARCHITECTURE_INTEL},
        {"i586", 586, PROCESSOR_ARCHITECTURE_INTEL},   {"i486", 486, PROCESSOR_ARCHITECTURE_INTEL},
        {"i386", 386, PROCESSOR_ARCHITECTURE_INTEL},   {"aarch64", 0, PROCESSOR_ARCHITECTURE_ARM64},
        {"armv7l", 0, PROCESSOR_ARCHITECTURE_ARM},     {"riscv64", 0, PROCESSOR_ARCHITECTURE_UNKNOWN},
        {"", 0, PROCESSOR_ARCHITECTURE_UNKNOWN},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(processorTypeFor(row.machine), row.type) << row.machine;
        EXPECT_EQ(processorArchitectureFor(row.machine), row.architecture) << row.machine;
    }
}

TEST(Processor, SystemInfoCarriesFakeFacts)
{
    FakeSystem system;
    system.machine = "i486";
    system.processors = 12;
    SYSTEM_INFO info = GetSystemInfo();
    EXPECT_EQ(info.dwProcessorType, 486u);
    EXPECT_EQ(info.dwNumberOfProcessors, 12u);
    // The fake reports a 4096-byte page whatever machine it is set to.
    EXPECT_EQ(info.dwPageSize, 4096u);
}

TEST(Processor, RealMachineHasProcessors)
{
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    SYSTEM_INFO info = GetSystemInfo();
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    EXPECT_EQ(info.dwProcessorType, processorTypeFor(names.machine));
    // The real page size is at least 4096 bytes.
    EXPECT_GE(info.dwPageSize, 4096u);
}

// ---- error mode ----

TEST(ErrorMode, SetReturnsThePreviousModeAndKeepsTheNew)
{
    FakeSystem system;
    // A fresh FakeSystem starts with error mode 0.
    EXPECT_EQ(GetErrorMode(), 0u);
    // The two flags combine to 0x8001, and each Set call returns the mode it replaces.
    EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX), 0u);
    EXPECT_EQ(GetErrorMode(), 0x8001u);
    EXPECT_EQ(SetErrorMode(0x8001), 0x8001u);
    EXPECT_EQ(SetErrorMode(0), 0x8001u);
    EXPECT_EQ(GetErrorMode(), 0u);
}

// ---- development environment ----

TEST(DevEnv, TracerPidDecidesWhetherADebuggerIsAttached)
{
    struct Row {
        const char* status;
        bool attached;
    } rows[] = {
        {"Name:\tx\nTracerPid:\t0\nUid:\t1000\n", false},
        {"Name:\tx\nTracerPid:\t4242\nUid:\t1000\n", true},
        {"TracerPid:\t1\n", true},
        {"TracerPid:\t000\n", false},
        {"Name:\tx\n", false},
        {"", false},
        {"Name:\tTracerPid: 12\nTracerPid:\t0\n", false},  // only a line's own key counts
    };
    for (const auto& row : rows)
        EXPECT_EQ(tracerInStatus(row.status), row.attached) << row.status;
}

TEST(DevEnv, BreakReachesTheDebuggerOnlyWhenOneIsAttached)
{
    FakeSystem system;
    // With no tracer attached, a break is ignored and the fake's breakpoint count stays 0.
    EXPECT_FALSE(InDevelopmentEnvironment());
    BreakIntoDebugger();
    EXPECT_EQ(system.breakpoints, 0);

    // Once a tracer is attached, each break is counted once, so two calls give 2.
    system.tracerAttached = true;
    EXPECT_TRUE(InDevelopmentEnvironment());
    BreakIntoDebugger();
    BreakIntoDebugger();
    EXPECT_EQ(system.breakpoints, 2);
}

TEST(DevEnv, RealBreakWithoutDebuggerLeavesTheProgramRunning)
{
    // Under a debugger the trap would stop the run, so the test is skipped.
    if (InDevelopmentEnvironment())
        GTEST_SKIP() << "running under a debugger";
    BreakIntoDebugger();  // a SIGTRAP here would end the test program
    SUCCEED();
}

// ---- breaking under a real tracer ----

// What the traced child tells by its exit code.
constexpr int kChildWentOn = 0;
// Each nonzero code names the check that failed in the child, so the parent can tell them apart
// through the exit status.
constexpr int kChildCouldNotBeTraced = 70;
constexpr int kChildSawNoTracer = 71;
constexpr int kChildLostItsHandler = 72;

// This counter is changed only in the child; it must stay 0, because the host's handler must not
// run on a break.
int hostTraps = 0;
void hostTrapHandler(int) { ++hostTraps; }

// The traced child: a host, with or without a SIGTRAP handler of its own, breaks once, then goes
// on; a handler of its own is neither called by the break nor lost.
[[noreturn]] void breakUnderTheParent(bool ownHandler)
{
    // PTRACE_TRACEME makes the parent this process's tracer. If the kernel refuses, the child
    // exits with a code that makes the test skip.
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(kChildCouldNotBeTraced);
    ::raise(SIGSTOP);  // the parent starts tracing here
    struct sigaction own {};
    own.sa_handler = ownHandler ? hostTrapHandler : SIG_DFL;
    ::sigemptyset(&own.sa_mask);
    ::sigaction(SIGTRAP, &own, nullptr);
    setDevEnvBackend(nullptr);
    // The real status file must show the parent as tracer; otherwise the child exits with 71.
    if (!InDevelopmentEnvironment()) ::_exit(kChildSawNoTracer);
    BreakIntoDebugger();
    struct sigaction after {};
    ::sigaction(SIGTRAP, nullptr, &after);
    // Whether the tracer passed the trap back in or kept it, the child's handler must be unchanged
    // and never called.
    if (after.sa_handler != own.sa_handler || hostTraps != 0) ::_exit(kChildLostItsHandler);
    ::_exit(kChildWentOn);
}

// status holds the raw waitpid status from the child's end, and trapsSeen counts the SIGTRAP stops
// the tracer saw.
struct TracerRun {
    int status = 0;
    int trapsSeen = 0;
};

// The parent as a tracer: it passes every signal on (as strace does) or keeps the breakpoint
// trap to itself (as a debugger does when the user goes on).
TracerRun traceChild(bool passTrapsOn, bool ownHandler)
{
    TracerRun run;
    const pid_t child = ::fork();
    if (child == 0) breakUnderTheParent(ownHandler);
    if (child < 0) return run;
    bool first = true;
    for (;;) {
        int status = 0;
        // Because the child is traced, waitpid returns at each signal stop as well as at the end.
        // Any other return value ends the loop.
        if (::waitpid(child, &status, 0) != child) break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            run.status = status;
            break;
        }
        int signal = WSTOPSIG(status);
        if (first && signal == SIGSTOP) signal = 0;  // the child's own sign that it is traced
        first = false;
        // A tracer that passes signals on delivers the trap to the child. A debugger continues
        // with signal 0, so the trap is dropped.
        if (signal == SIGTRAP) {
            ++run.trapsSeen;
            if (!passTrapsOn) signal = 0;
        }
        ::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
    }
    return run;
}

TEST(DevEnv, BreakUnderATracerReachesItAndTheProgramGoesOn)
{
    struct Row {
        const char* tracer;
        bool passTrapsOn;
        bool ownHandler;
    } rows[] = {{"a tracer that passes signals on", true, false},
                {"a tracer that passes signals on, a host with a handler", true, true},
                {"a debugger", false, false},
                {"a debugger, a host with a handler", false, true}};
    for (const Row& row : rows) {
        const TracerRun run = traceChild(row.passTrapsOn, row.ownHandler);
        // When the child could not be traced, the whole test is skipped rather than failed.
        if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == kChildCouldNotBeTraced)
            GTEST_SKIP() << "this machine lets no process trace its child";
        if (!WIFEXITED(run.status)) {
            ADD_FAILURE() << row.tracer << ": the child ended by signal "
                          << (WIFSIGNALED(run.status) ? WTERMSIG(run.status) : -1);
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(run.status), kChildWentOn) << row.tracer;
        // Each single break must reach the tracer as exactly one SIGTRAP in every tracer and
        // handler combination.
        EXPECT_EQ(run.trapsSeen, 1) << row.tracer;
    }
}

}  // namespace
