#pragma once
// The memory status as the original's 32-bit programs read it. Linux facts stand in:
//   physical   MemTotal and MemAvailable of /proc/meminfo (MemFree + Buffers + Cached on kernels
//              without MemAvailable);
//   page file  physical plus swap (SwapTotal, SwapFree), because Windows counts its page-file
//              figures as the commit limit, which takes in the physical memory;
//   virtual    the user address space a 32-bit process had (2 GB less 128 KB), less what this
//              process has mapped (VmSize of /proc/self/status), 0 when it has mapped more;
//   load       the share of physical memory in use, in percent.
// Each figure is an unsigned 32-bit count of bytes; a larger one reads 4294967295, as the
// original's call reports on machines with more memory than it can count.

#include <cstdint>
#include <memory>
#include <string_view>

namespace win {

struct MEMORYSTATUS {
    uint32_t dwLength = 32;
    uint32_t dwMemoryLoad = 0;
    uint32_t dwTotalPhys = 0;
    uint32_t dwAvailPhys = 0;
    uint32_t dwTotalPageFile = 0;
    uint32_t dwAvailPageFile = 0;
    uint32_t dwTotalVirtual = 0;
    uint32_t dwAvailVirtual = 0;
};

// The same figures before they are fitted into 32 bits.
struct MemoryFigures {
    uint32_t memoryLoad = 0;
    uint64_t totalPhys = 0;
    uint64_t availPhys = 0;
    uint64_t totalPageFile = 0;
    uint64_t availPageFile = 0;
    uint64_t totalVirtual = 0;
    uint64_t availVirtual = 0;

    bool operator==(const MemoryFigures&) const = default;
};

// The user address space of a 32-bit process as the original reports it.
inline constexpr uint64_t kTotalVirtual32 = 2147352576;

// The memory status now.
MEMORYSTATUS GlobalMemoryStatus();

// A byte count as the 32-bit status holds it: itself up to 4294967295, that value above.
uint32_t clampToDword(uint64_t bytes);

// The status record of figures: every byte count clamped, the load kept within 0 to 100.
MEMORYSTATUS memoryStatusOf(const MemoryFigures& figures);

// The figures that the text of /proc/meminfo and of /proc/self/status stand for.
MemoryFigures memoryFiguresFromProc(std::string_view meminfo, std::string_view status);

// Where the figures come from; the default reads /proc.
class MemoryBackend {
public:
    virtual ~MemoryBackend() = default;
    virtual MemoryFigures figures() = 0;
};

// Installs a backend (nullptr restores the real one) and returns the one in use before.
std::unique_ptr<MemoryBackend> setMemoryBackend(std::unique_ptr<MemoryBackend> backend);

}  // namespace win
