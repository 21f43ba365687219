#include "platform/desktop/screen/window_rules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/kernel/textcut.h"

namespace win::screen {

std::string latin1ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

std::string windowText(const std::optional<std::string>& netWmName, std::string_view wmName,
                       bool wmNameIsUtf8)
{
    if (netWmName) return cutToBuffer(*netWmName, kTextBuffer);
    // Only the bytes that can reach the buffer are converted: a Latin-1 byte becomes at most two.
    const std::string_view head = wmName.substr(0, std::min(wmName.size(), 2 * kTextBuffer));
    return cutToBuffer(wmNameIsUtf8 ? std::string{head} : latin1ToUtf8(head), kTextBuffer);
}

std::string classOfWmClass(std::string_view wmClass)
{
    const std::size_t end = wmClass.find('\0');
    if (end == std::string_view::npos) return {};
    std::string_view rest = wmClass.substr(end + 1);
    rest = rest.substr(0, rest.find('\0'));
    return cutToBuffer(rest, kTextBuffer);
}

ShownWindow shownWindow(const std::vector<uint32_t>& chain, const std::vector<bool>& hasWmState,
                        uint32_t clientBelow)
{
    if (chain.empty()) return {};
    std::size_t client = chain.size();
    for (std::size_t i = 0; i < chain.size() && i < hasWmState.size(); ++i) {
        if (hasWmState[i]) {
            client = i;
            break;
        }
    }
    if (client == chain.size()) {
        // No window of the chain is a marked client. Either the pointer is on a frame's border
        // or title, with the client inside it elsewhere, or no window manager marks clients and
        // the root's child is the client itself.
        if (clientBelow != 0) return {clientBelow, 0, clientBelow};
        client = 0;
    }
    const std::size_t deepest = chain.size() - 1;
    if (deepest == client) return {chain[client], 0, chain[client]};
    return {chain[deepest], chain[deepest - 1], chain[client]};
}

namespace {

std::string_view withoutDeletedMark(std::string_view path)
{
    constexpr std::string_view mark = " (deleted)";
    if (path.size() > mark.size() && path.ends_with(mark)) path.remove_suffix(mark.size());
    return path;
}

// The address range's start and the file name of one line of a maps file; false for a line
// without a file name.
bool parseMapsLine(std::string_view line, uint64_t& start, std::string_view& file)
{
    const std::size_t dash = line.find('-');
    if (dash == std::string_view::npos) return false;
    const auto [end, error] = std::from_chars(line.data(), line.data() + dash, start, 16);
    if (error != std::errc{} || end != line.data() + dash) return false;
    // Five fields (range, permissions, offset, device, inode), then blanks, then the name.
    std::size_t at = 0;
    for (int field = 0; field < 5; ++field) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string_view::npos) return false;
        at = line.find(' ', at);
        if (at == std::string_view::npos) return false;
    }
    at = line.find_first_not_of(' ', at);
    if (at == std::string_view::npos) return false;
    file = withoutDeletedMark(line.substr(at));
    return true;
}

}  // namespace

uint64_t imageBaseFromMaps(std::string_view maps, std::string_view executable)
{
    uint64_t lowest = 0;
    while (!maps.empty()) {
        const std::size_t newline = maps.find('\n');
        const std::string_view line = maps.substr(0, newline);
        maps = newline == std::string_view::npos ? std::string_view{} : maps.substr(newline + 1);
        uint64_t start = 0;
        std::string_view file;
        if (!parseMapsLine(line, start, file) || file != executable) continue;
        if (lowest == 0 || start < lowest) lowest = start;
    }
    return lowest;
}

namespace {

// The executable's lowest mapping from a maps file, read a block at a time: the file lists
// mappings by address, so the first line naming the executable ends the search, which for most
// programs lies in the first block.
uint64_t imageBaseFromMapsFile(const std::string& mapsPath, std::string_view executable)
{
    const int fd = ::open(mapsPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::string pending;
    std::array<char, 256> block{};
    uint64_t base = 0;
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got <= 0) break;
        pending.append(block.data(), static_cast<std::size_t>(got));
        std::size_t lineStart = 0;
        for (std::size_t newline; (newline = pending.find('\n', lineStart)) != std::string::npos;
             lineStart = newline + 1) {
            uint64_t start = 0;
            std::string_view file;
            const std::string_view line(pending.data() + lineStart, newline - lineStart);
            if (parseMapsLine(line, start, file) && file == executable) {
                base = start;
                break;
            }
        }
        if (base != 0) break;
        pending.erase(0, lineStart);
    }
    ::close(fd);
    if (base == 0 && !pending.empty()) base = imageBaseFromMaps(pending, executable);
    return base;
}

}  // namespace

ProcessModule processModule(pid_t pid, uid_t user, const std::string& procRoot)
{
    if (pid <= 0) return {};
    const std::string folder = procRoot + "/" + std::to_string(pid);
    struct stat owner {};
    if (::stat(folder.c_str(), &owner) != 0 || owner.st_uid != user) return {};

    std::array<char, 4096> target{};
    const ssize_t length = ::readlink((folder + "/exe").c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {};
    const std::string_view executable =
        withoutDeletedMark(std::string_view(target.data(), static_cast<std::size_t>(length)));

    const uint64_t base = imageBaseFromMapsFile(folder + "/maps", executable);
    if (base == 0) return {};
    return {static_cast<int32_t>(static_cast<uint32_t>(base)), cutToBuffer(executable, kTextBuffer)};
}

}  // namespace win::screen
