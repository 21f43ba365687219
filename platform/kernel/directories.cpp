/*
 * Answers the two folder queries through one replaceable backend kept in a function-local static
 * and guarded by a mutex, so swapping it cannot race a query. The default backend reads the
 * environment at every call: an override variable first, else a folder under the XDG configuration
 * home, which itself comes from $HOME or the account's password entry. The buffer forms call the
 * string forms first and only then measure the result, so the size check runs after the lock is
 * released. Trailing slashes are trimmed from every answer, except that the root stays "/".
 */
#include "platform/kernel/directories.h"

#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include <cstdlib>

namespace win {
namespace {

std::string environment(const char* name)
{
    // The text is copied at once, and an unset variable gives the same "" as an empty one; every
    // caller treats "" as unset.
    const char* value = std::getenv(name);
    return value ? std::string{value} : std::string{};
}

// "/a/b///" -> "/a/b"; "/" and "///" stay "/".
std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// $HOME, or the account's home folder when a service started us without one.
std::string homeFolder()
{
    std::string home = environment("HOME");
    if (!home.empty())
        return home;
    // sysconf gives -1 when the system sets no limit, and 16384 characters are used then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r can return 0 with found left null when the account has no entry, so the call's
    // result and found are both checked before pw_dir is read.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return "/";
}

// The configuration home of the XDG base directories; a relative $XDG_CONFIG_HOME is invalid
// there and is ignored.
std::string configHome()
{
    std::string config = environment("XDG_CONFIG_HOME");
    // An absolute value is trimmed, so "/x/cfg/" gives "/x/cfg"; a relative one such as "cfg"
    // falls through to the home folder.
    if (!config.empty() && config.front() == '/')
        return withoutTrailingSlash(config);
    return withoutTrailingSlash(homeFolder()) + "/.config";
}

class EnvironmentDirectories final : public DirectoryBackend {
public:
    std::string windowsDirectory() const override
    {
        std::string folder = environment("BULWARK_WINDIR");
        if (folder.empty())
            folder = configHome() + "/tarnwick-bulwark/windows";
        return withoutTrailingSlash(folder);
    }

    std::string systemDirectory() const override
    {
        std::string folder = environment("BULWARK_SYSDIR");
        if (folder.empty()) {
            folder = windowsDirectory();
            // This keeps a root Windows directory from giving "//system32": "/" gives "/system32",
            // and "/w" gives "/w/system32".
            folder += folder == "/" ? "system32" : "/system32";
        }
        return withoutTrailingSlash(folder);
    }
};

std::mutex& backendMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<DirectoryBackend>& currentBackend()
{
    static std::unique_ptr<DirectoryBackend> backend = std::make_unique<EnvironmentDirectories>();
    return backend;
}

// Example: "/a/b" has 4 characters; with bufferSize 5 it fits and the count is 4; with 4 the text
// is empty and the count is 5. A bufferSize of 0 never fits.
DirectoryAnswer intoBuffer(const std::string& folder, uint32_t bufferSize)
{
    // The folder fits when its characters and the terminator do.
    if (folder.size() < bufferSize)
        return {folder, static_cast<uint32_t>(folder.size())};
    return {{}, static_cast<uint32_t>(folder.size() + 1)};
}

}  // namespace

std::string GetWindowsDirectory()
{
    // The lock is held through the backend call, so setDirectoryBackend cannot destroy the backend
    // while it answers.
    std::lock_guard lock{backendMutex()};
    return currentBackend()->windowsDirectory();
}

std::string GetSystemDirectory()
{
    std::lock_guard lock{backendMutex()};
    return currentBackend()->systemDirectory();
}

DirectoryAnswer GetWindowsDirectory(uint32_t bufferSize)
{
    // The string form takes and releases the lock, so intoBuffer works on a copy without it.
    return intoBuffer(GetWindowsDirectory(), bufferSize);
}

DirectoryAnswer GetSystemDirectory(uint32_t bufferSize)
{
    return intoBuffer(GetSystemDirectory(), bufferSize);
}

std::unique_ptr<DirectoryBackend> setDirectoryBackend(std::unique_ptr<DirectoryBackend> backend)
{
    // The replacement is built before the lock is taken, and the previous backend goes back to the
    // caller, who destroys it outside the lock.
    if (!backend)
        backend = std::make_unique<EnvironmentDirectories>();
    std::lock_guard lock{backendMutex()};
    currentBackend().swap(backend);
    return backend;
}

}  // namespace win
