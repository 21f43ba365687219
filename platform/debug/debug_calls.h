#pragma once
// The system calls through which the debug-event control drives a traced program, behind one
// seam so that tests can make any of them fail and watch the control recover.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace win {

// One range of a traced process's memory and where its bytes go.
struct MemoryRange {
    std::uint64_t address = 0;
    void* buffer = nullptr;
    std::size_t size = 0;
};

// The number of ranges, from the first, that a read of count bytes filled completely.
std::size_t wholeRanges(const MemoryRange* ranges, std::size_t count, ssize_t bytes);

// A failed step and why: the errno it met and what it was doing.
struct DebugError {
    int error = 0;
    std::string what;
    std::string message() const;
};

// Each call does what its Linux namesake does and reports failure as that call does (-1 and
// errno). A test overrides the one it makes fail.
class DebugCalls {
public:
    virtual ~DebugCalls() = default;
    virtual pid_t fork();
    virtual long ptrace(int request, pid_t pid, void* addr, void* data);
    virtual pid_t waitpid(pid_t pid, int* status, int options);
    virtual int tgkill(pid_t tgid, pid_t tid, int signal);
    // process_vm_readv of one range; the count of bytes read.
    virtual ssize_t readMemory(pid_t pid, std::uint64_t address, void* buffer, std::size_t size);
    // process_vm_readv of several ranges in one call, stopping at the first range that cannot
    // be read; the count of bytes read.
    virtual ssize_t readMemoryRanges(pid_t pid, const struct MemoryRange* ranges, std::size_t count);
};

// The calls in use (the real ones unless a test installed others).
DebugCalls& debugCalls();

// Installs the calls the control uses (nullptr restores the real ones); returns those in use
// before. Only while no program is traced.
std::unique_ptr<DebugCalls> setDebugCalls(std::unique_ptr<DebugCalls> calls);

}  // namespace win
