/*
 * Turns the text of /proc/meminfo and /proc/self/status into 64-bit MemoryFigures, then narrows
 * those into the 32-bit MEMORYSTATUS. The backend slot supplies only the two texts;
 * memoryFiguresFromProc works on whatever text it is given. Sums saturate at the 64-bit maximum,
 * and each 32-bit field is clamped at 4294967295 rather than wrapped. Virtual figures are measured
 * against kTotalVirtual32.
 */
#include "platform/kernel/memory.h"

#include "platform/kernel/readfile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace win {

namespace {

// The value of a "Key:   1234 kB" line, in bytes; nullopt when the key is not there.
std::optional<uint64_t> kilobytesField(std::string_view text, std::string_view key)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // The key must begin the line and be followed at once by ":", so searching "Cached" skips
        // "SwapCached:" and does not match "CachedX:".
        if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != ':')
            continue;
        std::size_t i = key.size() + 1;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        uint64_t kb = 0;
        bool any = false;
        // Reading stops at the first non-digit, so the " kB" suffix is ignored.
        for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
            any = true;
            uint64_t digit = static_cast<uint64_t>(line[i] - '0');
            // kb * 10 + digit overflows exactly when kb > (max - digit) / 10; once saturated, the
            // value stays at the maximum.
            kb = kb > (std::numeric_limits<uint64_t>::max() - digit) / 10
                     ? std::numeric_limits<uint64_t>::max()
                     : kb * 10 + digit;
        }
        // A key with no digits answers nullopt, the same as a missing key; only the first matching
        // line is read.
        if (!any)
            return std::nullopt;
        // Kilobytes become bytes: "MemTotal: 16384 kB" gives 16777216.
        return kb > std::numeric_limits<uint64_t>::max() / 1024 ? std::numeric_limits<uint64_t>::max()
                                                                : kb * 1024;
    }
    return std::nullopt;
}

uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max()
                                                        : a + b;
}

class ProcMemoryBackend final : public MemoryBackend {
public:
    MemoryFigures figures() override
    {
        return memoryFiguresFromProc(readWhole("/proc/meminfo"), readWhole("/proc/self/status"));
    }
};

std::unique_ptr<MemoryBackend>& memorySlot()
{
    static std::unique_ptr<MemoryBackend> backend = std::make_unique<ProcMemoryBackend>();
    return backend;
}

}  // namespace

uint32_t clampToDword(uint64_t bytes)
{
    // Example: 8589934592 bytes (8 GiB) becomes 4294967295.
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, std::numeric_limits<uint32_t>::max()));
}

MEMORYSTATUS memoryStatusOf(const MemoryFigures& figures)
{
    MEMORYSTATUS status;
    status.dwMemoryLoad = std::min<uint32_t>(figures.memoryLoad, 100);
    status.dwTotalPhys = clampToDword(figures.totalPhys);
    status.dwAvailPhys = clampToDword(figures.availPhys);
    status.dwTotalPageFile = clampToDword(figures.totalPageFile);
    status.dwAvailPageFile = clampToDword(figures.availPageFile);
    status.dwTotalVirtual = clampToDword(figures.totalVirtual);
    status.dwAvailVirtual = clampToDword(figures.availVirtual);
    return status;
}

MemoryFigures memoryFiguresFromProc(std::string_view meminfo, std::string_view status)
{
    MemoryFigures figures;
    figures.totalPhys = kilobytesField(meminfo, "MemTotal").value_or(0);
    if (auto available = kilobytesField(meminfo, "MemAvailable")) {
        figures.availPhys = *available;
    } else {
        // Kernels before 3.14 have no estimate of their own; free memory and the caches they
        // give back on demand are the nearest one.
        figures.availPhys = saturatingAdd(
            saturatingAdd(kilobytesField(meminfo, "MemFree").value_or(0),
                          kilobytesField(meminfo, "Buffers").value_or(0)),
            kilobytesField(meminfo, "Cached").value_or(0));
    }
    // The clamp keeps totalPhys - availPhys below from wrapping.
    figures.availPhys = std::min(figures.availPhys, figures.totalPhys);

    uint64_t swapTotal = kilobytesField(meminfo, "SwapTotal").value_or(0);
    uint64_t swapFree = std::min(kilobytesField(meminfo, "SwapFree").value_or(0), swapTotal);
    figures.totalPageFile = saturatingAdd(figures.totalPhys, swapTotal);
    figures.availPageFile = saturatingAdd(figures.availPhys, swapFree);

    // A total of 0 leaves the load at 0 and avoids dividing by zero. Example: 16 GiB in total with
    // 4 GiB available gives 12/16, a load of 75.
    if (figures.totalPhys > 0) {
        double used = static_cast<double>(figures.totalPhys - figures.availPhys);
        figures.memoryLoad = static_cast<uint32_t>(
            std::lround(100.0 * used / static_cast<double>(figures.totalPhys)));
    }

    uint64_t mapped = kilobytesField(status, "VmSize").value_or(0);
    figures.totalVirtual = kTotalVirtual32;
    // The min keeps the subtraction from wrapping; a process that maps more than kTotalVirtual32
    // gets 0 available.
    figures.availVirtual = kTotalVirtual32 - std::min(mapped, kTotalVirtual32);
    return figures;
}

MEMORYSTATUS GlobalMemoryStatus()
{
    // The figures are read fresh at every call; nothing is cached.
    return memoryStatusOf(memorySlot()->figures());
}

std::unique_ptr<MemoryBackend> setMemoryBackend(std::unique_ptr<MemoryBackend> backend)
{
    if (!backend)
        backend = std::make_unique<ProcMemoryBackend>();
    memorySlot().swap(backend);
    return backend;
}

}  // namespace win
