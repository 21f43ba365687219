/*
 * Turns /proc/PID/maps text into regions sorted by start address and answers address lookups over
 * them. parseMemoryMap splits the text into lines and parseLine splits each line into
 * blank-separated fields. regionAt relies on that sort order for its binary search, and filePathAt
 * and fileBaseAt build on regionAt. MapQuery holds a descriptor opened once at construction plus a
 * flag that turns false once the kernel rejects its per-address request; from then on every call
 * returns nullopt, leaving the caller to read the whole map.
 */
#include "platform/debug/memory_map.h"

#include "platform/debug/scoped_fd.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace win {

namespace {

// The whole text must be hex digits. For example, "7f00" gives 0x7f00, while "7f00x" fails because
// end stops before the x. Empty text fails too, since from_chars reports an error.
bool parseHex(std::string_view text, std::uint64_t& value)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc{} && end == text.data() + text.size();
}

// Splits off the next blank-separated field, skipping the blanks before it.
std::string_view nextField(std::string_view& rest)
{
    std::size_t begin = rest.find_first_not_of(' ');
    // A line with no field left empties rest, so every later field is empty and parseLine rejects
    // the line through its perms or inode checks.
    if (begin == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(begin);
    std::size_t end = rest.find(' ');
    std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return field;
}

// The kernel writes a newline inside a path as "\012"; every other byte stands as it is.
std::string unescapeName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // compare clamps its count at the end of name, so a partial escape at the very end is
        // copied as plain bytes. The i += 3 together with the loop's ++i skips all four escape
        // bytes.
        if (name.compare(i, 4, "\\012") == 0) {
            out += '\n';
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

std::optional<MemoryRegion> parseLine(std::string_view line)
{
    MemoryRegion region;
    std::string_view rest = line;
    std::string_view range = nextField(rest);
    std::string_view perms = nextField(rest);
    nextField(rest);  // offset
    nextField(rest);  // device
    std::string_view inode = nextField(rest);
    // For example, "00400000-00452000 r-xp 00000000 08:02 173521 /usr/bin/x" gives start 0x400000,
    // end 0x452000 and inode 173521. A line with no dash, fewer than three permission characters
    // or no inode is dropped.
    std::size_t dash = range.find('-');
    if (dash == std::string_view::npos || perms.size() < 3 ||
        !parseHex(range.substr(0, dash), region.start) ||
        !parseHex(range.substr(dash + 1), region.end) || inode.empty())
        return std::nullopt;
    auto [end, ec] = std::from_chars(inode.data(), inode.data() + inode.size(), region.inode);
    if (ec != std::errc{})
        return std::nullopt;
    region.readable = perms[0] == 'r';
    region.writable = perms[1] == 'w';
    region.executable = perms[2] == 'x';
    // The name starts after the blanks that pad the inode column; blanks inside it are its own.
    std::size_t begin = rest.find_first_not_of(' ');
    if (begin != std::string_view::npos)
        region.name = unescapeName(rest.substr(begin));
    return region;
}

}  // namespace

std::vector<MemoryRegion> parseMemoryMap(std::string_view text)
{
    std::vector<MemoryRegion> regions;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (auto region = parseLine(line))
            regions.push_back(std::move(*region));
    }
    // regionAt's upper_bound search needs this order, because the map text is parsed line by line
    // without any ordering check.
    std::sort(regions.begin(), regions.end(),
              [](const MemoryRegion& a, const MemoryRegion& b) { return a.start < b.start; });
    return regions;
}

std::optional<std::string> readWholeFile(const std::string& path)
{
    ScopedFd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (!fd.valid())
        return std::nullopt;
    std::string text;
    char buffer[16384];
    for (;;) {
        // The file is read until read returns 0 rather than by a size known up front. Interrupted
        // reads are retried, and any other error discards whatever was read so far.
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

std::vector<MemoryRegion> readMemoryMap(pid_t pid)
{
    auto text = readWholeFile("/proc/" + std::to_string(pid) + "/maps");
    return text ? parseMemoryMap(*text) : std::vector<MemoryRegion>{};
}

const MemoryRegion* regionAt(const std::vector<MemoryRegion>& map, std::uint64_t address)
{
    // upper_bound finds the first region starting above address, so the one before it is the last
    // region starting at or below address. For example, with regions [0x1000,0x2000) and
    // [0x3000,0x4000), address 0x2800 steps back to the first region, and since 0x2800 is not
    // below 0x2000 the result is nullptr.
    auto it = std::upper_bound(map.begin(), map.end(), address,
                               [](std::uint64_t a, const MemoryRegion& r) { return a < r.start; });
    if (it == map.begin())
        return nullptr;
    --it;
    return address < it->end ? &*it : nullptr;
}

std::string filePathAt(const std::vector<MemoryRegion>& map, std::uint64_t address)
{
    const MemoryRegion* region = regionAt(map, address);
    return region && region->isFile() ? region->name : std::string{};
}

std::optional<std::uint64_t> fileBaseAt(const std::vector<MemoryRegion>& map,
                                        std::uint64_t address)
{
    const MemoryRegion* region = regionAt(map, address);
    if (!region || !region->isFile())
        return std::nullopt;
    // The file's segments lie next to each other (gaps allowed); walk down while the regions
    // below still belong to the same file, so another mapping of it elsewhere is not taken.
    std::size_t index = static_cast<std::size_t>(region - map.data());
    // For example, if a file with inode 5 is mapped at 0x1000 and 0x3000, and a region of inode 9
    // lies at 0x800, an address in 0x3000 walks down to 0x1000 and stops there.
    while (index > 0) {
        const MemoryRegion& below = map[index - 1];
        if (below.inode == region->inode && below.name == region->name)
            --index;
        else
            break;
    }
    return map[index].start;
}

// ---- One region at a time ----

namespace {

// The kernel's request and its argument, as its header gives them (older C libraries' headers
// lack them).
struct ProcmapQuery {
    std::uint64_t size;
    std::uint64_t queryFlags;
    std::uint64_t queryAddress;
    std::uint64_t vmaStart;
    std::uint64_t vmaEnd;
    std::uint64_t vmaFlags;
    std::uint64_t vmaPageSize;
    std::uint64_t vmaOffset;
    std::uint64_t inode;
    std::uint32_t devMajor;
    std::uint32_t devMinor;
    std::uint32_t vmaNameSize;
    std::uint32_t buildIdSize;
    std::uint64_t vmaNameAddress;
    std::uint64_t buildIdAddress;
};
// The layout must match the kernel's 104-byte argument exactly, because the request number encodes
// this size.
static_assert(sizeof(ProcmapQuery) == 104);
constexpr unsigned long procmapQuery = _IOWR('f', 17, ProcmapQuery);
constexpr std::uint64_t fileBackedOnly = 0x20;

}  // namespace

MapQuery::MapQuery(pid_t pid)
    : m_fd(::open(("/proc/" + std::to_string(pid) + "/maps").c_str(), O_RDONLY | O_CLOEXEC))
{
}

MapQuery::~MapQuery()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<std::string> MapQuery::filePathAt(std::uint64_t address)
{
    if (m_fd < 0 || !m_supported)
        return std::nullopt;
    char name[4096];
    ProcmapQuery query{};
    // The kernel reads size to learn how much of the argument the caller filled in.
    query.size = sizeof query;
    query.queryFlags = fileBackedOnly;
    query.queryAddress = address;
    query.vmaNameSize = sizeof name;
    query.vmaNameAddress = reinterpret_cast<std::uint64_t>(name);
    if (::ioctl(m_fd, procmapQuery, &query) != 0) {
        if (errno == ENOENT)
            return std::string{};  // no file there: anonymous memory, the vDSO
        // These errors mean this kernel does not know the request, so later calls skip it. Any
        // other error fails only this call.
        if (errno == ENOTTY || errno == EINVAL || errno == E2BIG)
            m_supported = false;
        return std::nullopt;
    }
    // A name such as a bracketed one that does not start with '/' is reported as no file.
    if (query.vmaNameSize == 0 || name[0] != '/')
        return std::string{};
    // strnlen is bounded by the smaller of the size the kernel reports and the buffer, so the path
    // ends at its terminator and never reads past the buffer.
    return std::string(name, strnlen(name, std::min<std::size_t>(query.vmaNameSize, sizeof name)));
}

}  // namespace win
