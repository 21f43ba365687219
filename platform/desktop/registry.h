#pragma once
// The per-user folder where top-level windows that other processes must find are registered:
// $XDG_RUNTIME_DIR/tarnwick-bulwark/windows. Each window has two entries there, named by its
// handle in eight hexadecimal digits:
//   <handle>.sock   the Unix-domain socket its messages arrive on;
//   <handle>.title  "TBW1 <order> <pid>\n" followed by the title bytes, replaced atomically.
// <order> is a registry-wide count that grows with each registration, so newer windows sort
// first. Only the owning user may reach the folder: every folder on the way is checked to be
// ours and closed to everyone else before anything in it is trusted.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/desktop/desktop.h"

namespace win {

// The registry can't be used: no runtime folder, a folder not private to this user, or a
// system call that failed. what() says which and where.
class DesktopError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The registry folder, created private (0700) when missing; throws DesktopError when
// XDG_RUNTIME_DIR is unset, not an absolute path, or any folder on the way is not private.
std::string registryFolder();

// The entry of one registered window as its title file tells it.
struct WindowEntry {
    Hwnd handle = 0;
    uint64_t order = 0;
    pid_t pid = 0;
    std::string title;
};

// The file names of a handle's entries inside the registry folder.
std::string socketName(Hwnd handle);
std::string titleName(Hwnd handle);

// The entry of one window; nullopt when it has none or its title file is not well formed.
std::optional<WindowEntry> readEntry(const std::string& folder, Hwnd handle);

// Every live entry, newest first. Entries whose process has ended and whose socket no longer
// answers are removed on the way.
std::vector<WindowEntry> liveEntries(const std::string& folder);

// Writes (or replaces) a window's title file in one rename, so a reader sees the old or the
// new title, never half of one. Throws DesktopError on failure.
void writeTitleFile(const std::string& folder, const WindowEntry& entry);

// The next registration order of the folder (1, 2, ...), counted under a file lock so that
// processes registering at once still get distinct, growing numbers.
uint64_t nextRegistrationOrder(const std::string& folder);

// Removes a window's entries. With a socket identity given, the socket is removed only while it
// is still that file, so an entry that a new window has taken in the meantime survives.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};
void removeEntry(const std::string& folder, Hwnd handle,
                 std::optional<FileIdentity> socketIdentity = std::nullopt);

}  // namespace win
