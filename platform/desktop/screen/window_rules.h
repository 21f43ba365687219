#pragma once
// The rules that turn what the X server and /proc say into the facts of screen_windows.h, kept
// apart from the connection so that each can be checked on its own.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win::screen {

// The longest text a fact holds: a buffer of 255 characters less its terminator.
inline constexpr std::size_t kTextBuffer = 255;

// A window's text from its properties: _NET_WM_NAME (UTF-8) when the window has one, else
// WM_NAME, whose bytes are Latin-1 (or UTF-8 when the property says UTF8_STRING); cut to the
// text buffer.
std::string windowText(const std::optional<std::string>& netWmName, std::string_view wmName,
                       bool wmNameIsUtf8);

// Latin-1 bytes as UTF-8.
std::string latin1ToUtf8(std::string_view bytes);

// The class half of a WM_CLASS value ("instance\0class\0"), cut to the text buffer; empty when
// the value holds no second string.
std::string classOfWmClass(std::string_view wmClass);

// The deepest a chain of windows under the pointer is followed: enough for any window manager's
// frames, and a bound on one look's work however deep a client nests its windows.
inline constexpr std::size_t kMaxChainDepth = 32;

// The chain of windows from first (the root's child under the pointer) down: below(window) asks
// the server for the child of window under the pointer (0 for none) and is called once for each
// window of the chain. The walk ends at no window, after kMaxChainDepth windows, or at a window
// already in the chain: the tree changed between two questions (a client reparented its
// windows), and what lies below that window was asked about already.
template <class Below>
std::vector<uint32_t> followWindowChain(uint32_t first, Below below)
{
    std::vector<uint32_t> chain;
    for (uint32_t window = first; window != 0 && chain.size() < kMaxChainDepth;) {
        chain.push_back(window);
        const uint32_t next = below(window);
        for (const uint32_t seen : chain) {
            if (seen == next) return chain;
        }
        window = next;
    }
    return chain;
}

// Which window a look shows, and its parent, given the chain of windows from the root's child
// down to the deepest under the pointer (chain[0] the root's child) and which of them carry
// WM_STATE. clientBelow is the window carrying WM_STATE found inside chain[0] when none of the
// chain carries it (the pointer is on a frame's border), 0 when there is none.
struct ShownWindow {
    uint32_t window = 0;
    uint32_t parent = 0;
    uint32_t client = 0;  // the client window the shown one belongs to
};
ShownWindow shownWindow(const std::vector<uint32_t>& chain, const std::vector<bool>& hasWmState,
                        uint32_t clientBelow);

// The load address of a process's executable: the lowest mapping of that file in the text of its
// /proc/PID/maps; 0 when the file is not mapped.
uint64_t imageBaseFromMaps(std::string_view maps, std::string_view executable);

// The module of a process: the low 32 bits of its executable's load address and its file name,
// read from <procRoot>/<pid>. A process that does not belong to user, or whose entries can't be
// read, gives 0 and "".
struct ProcessModule {
    int32_t handle = 0;
    std::string path;

    bool operator==(const ProcessModule&) const = default;
};
ProcessModule processModule(pid_t pid, uid_t user, const std::string& procRoot = "/proc");

}  // namespace win::screen
