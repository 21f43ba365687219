/*
 * Keeps the per-user window registry on disk: a private folder inside XDG_RUNTIME_DIR holding, for
 * each handle, a socket and a title file whose first line carries a marker, a registration order
 * and a process id. Registration draws its order from a locked counter file and replaces the title
 * file by rename. Readers list the title files, remove entries whose process has ended and whose
 * socket no longer answers, and sort the rest newest first. Removal can check the socket's file
 * identity, so that a window reusing the handle keeps its files.
 */
#include "platform/desktop/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace win {

namespace {

constexpr const char* kTitleMagic = "TBW1";
// A title file holds a short header and the title; anything bigger was not written by us.
constexpr off_t kMaxTitleFile = 64 * 1024;

std::string systemMessage(int error)
{
    return std::strerror(error);
}

[[noreturn]] void fail(const std::string& what, int error)
{
    throw DesktopError(what + ": " + systemMessage(error));
}

std::string octalMode(mode_t mode)
{
    char text[8];
    // Only the permission bits, as four octal digits, e.g. 0755 for a folder others may read.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// A folder is private when it is ours and nobody else may enter, read or write it.
void checkPrivate(const std::string& path, const struct stat& info, const char* what)
{
    if (!S_ISDIR(info.st_mode))
        throw DesktopError(std::string{what} + " " + path + " is not a folder");
    // Any group or other bit (mask 077) fails, so 0700 passes and 0750 does not.
    if (info.st_uid != geteuid() || (info.st_mode & 077) != 0)
        throw DesktopError(std::string{what} + " " + path + " is not private to this user (owner " +
                           std::to_string(info.st_uid) + ", mode " + octalMode(info.st_mode) +
                           "; expected owner " + std::to_string(geteuid()) + ", mode 0700)");
}

void makePrivateFolder(const std::string& path)
{
    // An existing folder is accepted here and judged by the checks below, whatever mode it already
    // has.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        fail("cannot create the window registry folder " + path, errno);
    struct stat info {};
    // lstat: a symbolic link planted in our place must not lead us elsewhere.
    if (lstat(path.c_str(), &info) != 0)
        fail("cannot examine the window registry folder " + path, errno);
    if (S_ISLNK(info.st_mode))
        throw DesktopError("the window registry folder " + path + " is a symbolic link");
    checkPrivate(path, info, "the window registry folder");
}

std::optional<Hwnd> handleFromTitleName(std::string_view name)
{
    constexpr std::string_view suffix = ".title";
    // Exactly eight hex digits and .title, so .order, the hidden temporary files and socket names
    // are skipped; e.g. 0010abcd.title gives 0x0010abcd.
    if (name.size() != 8 + suffix.size() || name.substr(8) != suffix)
        return std::nullopt;
    uint32_t value = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + 8, value, 16);
    // Zero and values above 0x7FFFFFFF are refused, matching a handle that is positive as a 32-bit
    // signed number.
    if (error != std::errc{} || end != name.data() + 8 || value == 0 || value > 0x7FFFFFFF)
        return std::nullopt;
    return static_cast<Hwnd>(value);
}

bool processExists(pid_t pid)
{
    // EPERM means the process exists but belongs to someone else; a pid of 0 or below counts as
    // gone.
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// Whether anything still listens on a window's socket; only asked about windows whose process
// seems to have ended (it may live in another PID namespace).
bool socketAnswers(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return true;  // can't tell: keep the entry
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
    int result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    int error = errno;
    close(fd);
    // Only a refused connection or a missing name means nobody listens; the socket is
    // non-blocking, so any other error, such as a full listen queue, keeps the entry.
    return result == 0 || (error != ECONNREFUSED && error != ENOENT);
}

}  // namespace

std::string registryFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0')
        throw DesktopError(
            "XDG_RUNTIME_DIR is not set: the window registry lives in the user's runtime folder");
    std::string base = runtime;
    if (base.front() != '/')
        throw DesktopError("XDG_RUNTIME_DIR is not an absolute path: " + base);
    // Trailing slashes go so the paths built below have single separators, e.g. /run/user/1000/
    // becomes /run/user/1000; a lone / stays.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();

    struct stat info {};
    if (stat(base.c_str(), &info) != 0)
        fail("the runtime folder " + base + " (XDG_RUNTIME_DIR) cannot be used", errno);
    // stat follows a symbolic link, unlike the lstat on the folders made below, so the runtime
    // folder may be reached through one.
    checkPrivate(base, info, "the runtime folder (XDG_RUNTIME_DIR)");

    std::string app = base + "/tarnwick-bulwark";
    std::string folder = app + "/windows";
    // A socket path must fit sockaddr_un with its handle name and terminator.
    if (folder.size() + 1 + socketName(1).size() >= sizeof(sockaddr_un::sun_path))
        throw DesktopError("the window registry folder " + folder +
                           " is too long a path for a socket (at most " +
                           std::to_string(sizeof(sockaddr_un::sun_path) - 15) + " characters)");
    // The outer folder first, since mkdir creates no parents; each is checked private even when it
    // already existed.
    makePrivateFolder(app);
    makePrivateFolder(folder);
    return folder;
}

std::string socketName(Hwnd handle)
{
    char name[16];
    // Lower-case hex padded to eight digits, the form handleFromTitleName parses back.
    std::snprintf(name, sizeof name, "%08x.sock", static_cast<uint32_t>(handle));
    return name;
}

std::string titleName(Hwnd handle)
{
    char name[16];
    std::snprintf(name, sizeof name, "%08x.title", static_cast<uint32_t>(handle));
    return name;
}

std::optional<WindowEntry> readEntry(const std::string& folder, Hwnd handle)
{
    if (handle <= 0)
        return std::nullopt;
    std::string path = folder + "/" + titleName(handle);
    // O_NOFOLLOW makes a symbolic link in place of the title file fail to open, so the entry reads
    // as unknown.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    std::string content;
    struct stat info {};
    // Anything but a regular file within kMaxTitleFile leaves content empty, which the newline
    // check below turns into nullopt.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxTitleFile) {
        content.resize(static_cast<size_t>(info.st_size));
        size_t have = 0;
        while (have < content.size()) {
            ssize_t n = read(fd, content.data() + have, content.size() - have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            have += static_cast<size_t>(n);
        }
        // Shrinks to what was read if the file got shorter during the loop.
        content.resize(have);
    }
    close(fd);

    size_t newline = content.find('\n');
    if (newline == std::string::npos)
        return std::nullopt;
    unsigned long long order = 0;
    long long pid = 0;
    char magic[5] = {};
    char rest = 0;
    std::string head = content.substr(0, newline);
    // Exactly three conversions are wanted: a fourth, filling rest, means something followed the
    // pid on the header line.
    if (std::sscanf(head.c_str(), "%4s %llu %lld%c", magic, &order, &pid, &rest) != 3 ||
        std::strcmp(magic, kTitleMagic) != 0)
        return std::nullopt;
    WindowEntry entry;
    entry.handle = handle;
    entry.order = order;
    entry.pid = static_cast<pid_t>(pid);
    // The title is everything after the first newline, so it may itself hold newlines.
    entry.title = content.substr(newline + 1);
    return entry;
}

std::vector<WindowEntry> liveEntries(const std::string& folder)
{
    std::vector<WindowEntry> entries;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return entries;
    while (dirent* item = readdir(dir)) {
        std::optional<Hwnd> handle = handleFromTitleName(item->d_name);
        if (!handle)
            continue;
        std::optional<WindowEntry> entry = readEntry(folder, *handle);
        if (!entry)
            continue;
        // A process that seems gone may live in another PID namespace, so the socket decides; the
        // identity taken here lets removeEntry spare a socket a new window has bound under the
        // same handle since.
        if (!processExists(entry->pid)) {
            std::string socketPath = folder + "/" + socketName(*handle);
            struct stat info {};
            bool hasSocket = lstat(socketPath.c_str(), &info) == 0;
            if (!hasSocket || !socketAnswers(socketPath)) {
                removeEntry(folder, *handle,
                            hasSocket ? std::optional{FileIdentity{info.st_dev, info.st_ino}}
                                      : std::nullopt);
                continue;
            }
        }
        entries.push_back(std::move(*entry));
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const WindowEntry& a, const WindowEntry& b) {
        // Higher order first, then higher handle on a tie; e.g. orders 9, 9 and 7 with handles
        // 0x200000 and 0x300000 for the nines sort as (9, 0x300000), (9, 0x200000), (7, …).
        return a.order != b.order ? a.order > b.order : a.handle > b.handle;
    });
    return entries;
}

void writeTitleFile(const std::string& folder, const WindowEntry& entry)
{
    std::string path = folder + "/" + titleName(entry.handle);
    // A hidden name that listings skip; rename then replaces the title file in one step, so a
    // reader sees the old or the new content, never part of it.
    std::string temporary = folder + "/." + titleName(entry.handle) + ".new";
    std::string content = std::string{kTitleMagic} + " " + std::to_string(entry.order) + " " +
                          std::to_string(entry.pid) + "\n" + entry.title;
    if (content.size() > static_cast<size_t>(kMaxTitleFile))
        throw DesktopError("a window title may hold at most " +
                           std::to_string(kMaxTitleFile - 64) + " bytes");

    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        fail("cannot write the window title file " + temporary, errno);
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int error = errno;
            close(fd);
            unlink(temporary.c_str());
            fail("cannot write the window title file " + temporary, error);
        }
        done += static_cast<size_t>(n);
    }
    if (close(fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
        int error = errno;
        unlink(temporary.c_str());
        fail("cannot write the window title file " + path, error);
    }
}

uint64_t nextRegistrationOrder(const std::string& folder)
{
    std::string path = folder + "/.order";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        fail("cannot open the window order file " + path, errno);
    // flock serializes the read, increment and write across processes; EINTR retries the lock.
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            int error = errno;
            close(fd);
            fail("cannot lock the window order file " + path, error);
        }
    }
    char text[32] = {};
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    uint64_t order = 0;
    if (n > 0)
        std::from_chars(text, text + n, order);
    // An empty or unparsable counter reads as 0, so the first order is 1; a file holding 41 gives
    // 42.
    ++order;
    std::string next = std::to_string(order);
    bool written = pwrite(fd, next.data(), next.size(), 0) == static_cast<ssize_t>(next.size()) &&
                   ftruncate(fd, static_cast<off_t>(next.size())) == 0;
    // errno is saved before close can overwrite it.
    int error = errno;
    close(fd);  // also releases the lock
    if (!written)
        fail("cannot update the window order file " + path, error);
    return order;
}

void removeEntry(const std::string& folder, Hwnd handle, std::optional<FileIdentity> socketIdentity)
{
    std::string socketPath = folder + "/" + socketName(handle);
    if (socketIdentity) {
        struct stat info {};
        if (lstat(socketPath.c_str(), &info) == 0) {
            if (info.st_dev != socketIdentity->device || info.st_ino != socketIdentity->inode)
                return;  // another window registered under this handle since
            unlink(socketPath.c_str());
        }
    } else {
        unlink(socketPath.c_str());
    }
    // The title file goes in every case but the identity mismatch above, also when the socket is
    // already gone.
    unlink((folder + "/" + titleName(handle)).c_str());
}

}  // namespace win
