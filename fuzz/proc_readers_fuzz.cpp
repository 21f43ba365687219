// Feeds arbitrary bytes to the debug-event control's readers of /proc, as the text of a memory
// map and of a status file, and a status file in the kernel's own shape around values the input
// chooses (a task's name is the one part of it a traced program writes).
// - the regions of a map come out in address order, and writing them back in the map's format
//   reads back the same regions;
// - the region found for an address holds it, and none is found where none holds it; a file's
//   load base lies at or below the address, and exists exactly when a file backs it;
// - the ids and signal masks of a kernel-shaped status are read back exactly.
// Any crash, over-read, hang or difference is a fault.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fuzz/scratch.h"
#include "platform/debug/exception_codes.h"
#include "platform/debug/memory_map.h"
#include "platform/debug/proc_status.h"

namespace {

using fuzzing::require;

auto regionKey(const win::MemoryRegion& r)
{
    return std::tie(r.start, r.end, r.readable, r.writable, r.executable, r.inode, r.name);
}

bool sameRegions(std::vector<win::MemoryRegion> a, std::vector<win::MemoryRegion> b)
{
    auto before = [](const win::MemoryRegion& x, const win::MemoryRegion& y) {
        return regionKey(x) < regionKey(y);
    };
    std::sort(a.begin(), a.end(), before);
    std::sort(b.begin(), b.end(), before);
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return regionKey(x) == regionKey(y); });
}

// A region as the kernel writes its line: a newline in a path as "\012".
std::string mapLine(const win::MemoryRegion& region)
{
    char head[128];
    std::snprintf(head, sizeof head, "%llx-%llx %c%c%cp 00000000 08:01 %llu",
                  static_cast<unsigned long long>(region.start),
                  static_cast<unsigned long long>(region.end), region.readable ? 'r' : '-',
                  region.writable ? 'w' : '-', region.executable ? 'x' : '-',
                  static_cast<unsigned long long>(region.inode));
    std::string line = head;
    if (!region.name.empty()) {
        line += "                   ";
        for (const char c : region.name) {
            if (c == '\n')
                line += "\\012";
            else
                line += c;
        }
    }
    return line + "\n";
}

void checkMap(std::string_view text, const std::vector<std::uint64_t>& addresses)
{
    const std::vector<win::MemoryRegion> map = win::parseMemoryMap(text);
    require(map.size() <= static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    for (std::size_t i = 1; i < map.size(); ++i)
        require(map[i - 1].start <= map[i].start);
    for (const win::MemoryRegion& region : map)
        require(region.name.empty() || region.name.front() != ' ');

    std::string written;
    for (const win::MemoryRegion& region : map)
        written += mapLine(region);
    require(sameRegions(win::parseMemoryMap(written), map));

    bool overlapping = false;
    for (std::size_t i = 1; i < map.size(); ++i)
        overlapping = overlapping || map[i].start < map[i - 1].end;

    std::vector<std::uint64_t> probes = addresses;
    for (std::size_t i = 0; i < map.size() && i < 64; ++i) {
        probes.push_back(map[i].start);
        probes.push_back(map[i].end);
        probes.push_back(map[i].end - 1);
    }
    for (const std::uint64_t address : probes) {
        const win::MemoryRegion* holder = win::regionAt(map, address);
        const bool anyHolds = std::any_of(map.begin(), map.end(), [&](const auto& r) {
            return r.start <= address && address < r.end;
        });
        if (holder)
            require(holder->start <= address && address < holder->end);
        else if (!overlapping)
            require(!anyHolds);

        const std::string path = win::filePathAt(map, address);
        const std::optional<std::uint64_t> base = win::fileBaseAt(map, address);
        require(path.empty() == !base);
        if (base) {
            require(*base <= address);
            require(path == holder->name && holder->isFile());
        }
        for (const int signal : {SIGSEGV, SIGBUS, SIGFPE})
            (void)win::exceptionCodeFor(signal, 1, address, addresses.front(), map);
    }
}

void checkStatusText(std::string_view text)
{
    if (const std::optional<win::TaskIds> ids = win::parseTaskIds(text))
        require(ids->process > 0 && ids->parent >= 0);
    if (const auto dispositions = win::parseSignalDispositions(text)) {
        for (int signal = -1; signal <= 66; ++signal) {
            const bool defaultAction = win::takesDefaultAction(*dispositions, signal);
            if (signal < 1 || signal > 64) {
                require(!defaultAction);
                continue;
            }
            const std::uint64_t bit = std::uint64_t{1} << (signal - 1);
            require(defaultAction == (((dispositions->caught | dispositions->ignored) & bit) == 0));
        }
    }
}

// The kernel escapes a task's name, so that it cannot begin a line of its own.
std::string escapedName(std::string_view name)
{
    std::string out;
    for (const char c : name) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

void checkKernelStatus(FuzzedDataProvider& input)
{
    const std::string name = input.ConsumeRandomLengthString(64);
    const pid_t process = input.ConsumeIntegralInRange<pid_t>(1, std::numeric_limits<pid_t>::max());
    const pid_t parent = input.ConsumeIntegralInRange<pid_t>(0, std::numeric_limits<pid_t>::max());
    const std::uint64_t ignored = input.ConsumeIntegral<std::uint64_t>();
    const std::uint64_t caught = input.ConsumeIntegral<std::uint64_t>();
    char fields[512];
    std::snprintf(fields, sizeof fields,
                  "\nUmask:\t0022\nState:\tt (tracing stop)\nTgid:\t%d\nNgid:\t0\nPid:\t%d\n"
                  "PPid:\t%d\nTracerPid:\t%d\nUid:\t1000\t1000\t1000\t1000\n"
                  "SigQ:\t0/63541\nSigPnd:\t0000000000000000\nShdPnd:\t0000000000000000\n"
                  "SigBlk:\t0000000000000000\nSigIgn:\t%016llx\nSigCgt:\t%016llx\n"
                  "CapInh:\t0000000000000000\n",
                  process, process, parent, parent, static_cast<unsigned long long>(ignored),
                  static_cast<unsigned long long>(caught));
    const std::string text = "Name:\t" + escapedName(name) + fields;

    const std::optional<win::TaskIds> ids = win::parseTaskIds(text);
    require(ids && ids->process == process && ids->parent == parent);
    const auto dispositions = win::parseSignalDispositions(text);
    require(dispositions && dispositions->caught == caught && dispositions->ignored == ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FuzzedDataProvider input(data, size);
    // Addresses from the input's tail, which the text's own numbers join.
    std::vector<std::uint64_t> addresses;
    for (int i = 0; i < 3; ++i)
        addresses.push_back(input.ConsumeIntegral<std::uint64_t>());

    checkMap(text, addresses);
    checkStatusText(text);
    checkKernelStatus(input);
    return 0;
}
