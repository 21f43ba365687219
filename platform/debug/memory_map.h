#pragma once
// A traced process's memory map (/proc/PID/maps): which file, if any, backs each address.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace win {

struct MemoryRegion {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // one past the last byte
    bool readable = false;
    bool writable = false;
    bool executable = false;
    std::uint64_t inode = 0;
    // The file's path (newlines restored from the map's "\012"), a name in brackets such as
    // "[stack]" or "[vdso]", or empty for anonymous memory.
    std::string name;

    bool isFile() const { return inode != 0 && !name.empty() && name.front() == '/'; }
};

// The regions of the map text, in address order; lines that do not parse are skipped.
std::vector<MemoryRegion> parseMemoryMap(std::string_view text);

// The regions of a process's map; empty when it cannot be read.
std::vector<MemoryRegion> readMemoryMap(pid_t pid);

// The region holding address, if any.
const MemoryRegion* regionAt(const std::vector<MemoryRegion>& map, std::uint64_t address);

// The file path of the region holding address; empty when no file backs it.
std::string filePathAt(const std::vector<MemoryRegion>& map, std::uint64_t address);

// The lowest address at which the file backing address is mapped (its load base); nullopt when
// no file backs address.
std::optional<std::uint64_t> fileBaseAt(const std::vector<MemoryRegion>& map,
                                        std::uint64_t address);

// Asks the kernel for the one region holding an address (the PROCMAP_QUERY request on
// /proc/PID/maps, Linux 6.11 and later) instead of reading the whole map: a module load in a
// program with many libraries costs one call, not a map of hundreds of lines.
class MapQuery {
public:
    // Opens the map of the process's current image; after an exec a new query is needed.
    explicit MapQuery(pid_t pid);
    ~MapQuery();
    MapQuery(const MapQuery&) = delete;
    MapQuery& operator=(const MapQuery&) = delete;

    // The path of the file mapped at address ("" when none is); nullopt when the kernel cannot
    // answer this way, and the whole map must be read.
    std::optional<std::string> filePathAt(std::uint64_t address);

private:
    int m_fd = -1;
    bool m_supported = true;
};

// A whole /proc file (or any file) as text; nullopt when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

}  // namespace win
