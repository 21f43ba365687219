/*
 * Passes the real system calls through the overridable DebugCalls seam and keeps the single
 * instance in use. debugCalls returns that instance. setDebugCalls swaps in a replacement and
 * hands back the previous one, so a test can restore it afterwards.
 */
#include "platform/debug/debug_calls.h"

#include <cstring>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace win {

std::string DebugError::message() const
{
    return what + ": " + std::strerror(error);
}

pid_t DebugCalls::fork()
{
    return ::fork();
}

long DebugCalls::ptrace(int request, pid_t pid, void* addr, void* data)
{
    // The int request is cast to glibc's __ptrace_request enum, which its ptrace declaration
    // takes.
    return ::ptrace(static_cast<__ptrace_request>(request), pid, addr, data);
}

pid_t DebugCalls::waitpid(pid_t pid, int* status, int options)
{
    return ::waitpid(pid, status, options);
}

int DebugCalls::tgkill(pid_t tgid, pid_t tid, int signal)
{
    return static_cast<int>(::syscall(SYS_tgkill, tgid, tid, signal));
}

ssize_t DebugCalls::readMemory(pid_t pid, std::uint64_t address, void* buffer, std::size_t size)
{
    iovec local{buffer, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    return ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
}

ssize_t DebugCalls::readMemoryRanges(pid_t pid, const MemoryRange* ranges, std::size_t count)
{
    // One iovec per range on each side, so a single process_vm_readv reads all the ranges in
    // order.
    std::vector<iovec> local(count);
    std::vector<iovec> remote(count);
    for (std::size_t i = 0; i < count; ++i) {
        local[i] = {ranges[i].buffer, ranges[i].size};
        remote[i] = {reinterpret_cast<void*>(ranges[i].address), ranges[i].size};
    }
    return ::process_vm_readv(pid, local.data(), count, remote.data(), count, 0);
}

std::size_t wholeRanges(const MemoryRange* ranges, std::size_t count, ssize_t bytes)
{
    std::size_t whole = 0;
    // Example: sizes 8, 16 and 8 with 20 bytes read give 1, since the second range got only 12 of
    // its 16 bytes. A failed read of -1 gives 0.
    while (whole < count && bytes >= static_cast<ssize_t>(ranges[whole].size)) {
        bytes -= static_cast<ssize_t>(ranges[whole].size);
        ++whole;
    }
    return whole;
}

namespace {

std::unique_ptr<DebugCalls>& installedCalls()
{
    static std::unique_ptr<DebugCalls> calls = std::make_unique<DebugCalls>();
    return calls;
}

}  // namespace

DebugCalls& debugCalls()
{
    return *installedCalls();
}

std::unique_ptr<DebugCalls> setDebugCalls(std::unique_ptr<DebugCalls> calls)
{
    // A null replacement becomes a fresh real DebugCalls, so the installed pointer is never null.
    if (!calls)
        calls = std::make_unique<DebugCalls>();
    installedCalls().swap(calls);
    return calls;
}

}  // namespace win
