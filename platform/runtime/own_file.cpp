#include "platform/runtime/own_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <vector>

namespace vb {
namespace {

// As many links as the system itself follows in one path before it gives up.
constexpr int kMostLinksFollowed = 40;

// A name that vanishes or turns into something else between two looks is looked at again, but
// not for ever: a folder where that never stops is one we can't write in.
constexpr int kMostRaces = 16;

std::unique_ptr<OwnFileCalls>& ownFileCalls()
{
    static std::unique_ptr<OwnFileCalls> calls = std::make_unique<OwnFileCalls>();
    return calls;
}

OwnFileFailure systemFailure(int error, const std::string& path)
{
    return {OwnFileRefusal::System, error, path + ": " + std::strerror(error)};
}

OwnFileFailure refusedAs(OwnFileRefusal kind, const std::string& path, std::string_view why)
{
    return {kind, EACCES, path + ": " + std::string(why)};
}

// The folder a path lies in and its last component, as open would split it.
struct PathParts {
    std::string folder;
    std::string name;
};

PathParts splitOwnPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The folder held open, so that what is judged of it is the folder the file is then opened in.
struct HeldFolder {
    OwnFd fd;
    bool shared = false;
    OwnFileFailure failure;
};

HeldFolder holdFolder(const std::string& folder)
{
    HeldFolder held;
    held.fd.reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!held.fd.valid() || ::fstat(held.fd.get(), &info) != 0) {
        held.failure = systemFailure(errno, folder);
        held.fd.reset();
        return held;
    }
    held.shared = othersCanWrite(info);
    return held;
}

// The held folder of path's last name; a name that stands for a folder (none, "." or "..") is
// refused as a folder that cannot be held is.
HeldFolder holdFolderOfName(const PathParts& parts, const std::string& path)
{
    if (parts.name.empty() || parts.name == "." || parts.name == "..") {
        HeldFolder refused;
        refused.failure = refusedAs(OwnFileRefusal::NotAFile, path, "a folder");
        return refused;
    }
    return holdFolder(parts.folder);
}

// What a link at name leads to, as a path of its own (a relative target counts from the folder).
bool linkTarget(int folder, const std::string& folderPath, const std::string& name,
                std::string& target)
{
    std::vector<char> buffer(4096);
    const ssize_t size = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (size <= 0 || static_cast<size_t>(size) >= buffer.size())
        return false;
    target.assign(buffer.data(), static_cast<size_t>(size));
    if (target.front() != '/')
        target = (folderPath == "/" ? "" : folderPath) + "/" + target;
    return true;
}

// The judgement of an existing entry that is not a link: a regular file, and in a folder others
// write the user's own with no second name (a hard link others made to it would carry the
// writes elsewhere, or read them out).
OwnFileFailure judgeEntry(const struct stat& info, bool shared, const std::string& path)
{
    if (shared && (info.st_uid != ::geteuid() || info.st_nlink != 1))
        return refusedAs(OwnFileRefusal::NotOwn, path,
                       "not this user's own file, in a folder others can write");
    if (!S_ISREG(info.st_mode))
        return refusedAs(OwnFileRefusal::NotAFile, path, "not a regular file");
    return {};
}

// A link, judged before it is followed: never where others write, and only one of the user's own.
OwnFileFailure judgeLink(int folder, const std::string& name, bool shared, const std::string& path)
{
    if (shared)
        return refusedAs(OwnFileRefusal::NotOwn, path, "a link, in a folder others can write");
    struct stat link {};
    if (::fstatat(folder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0)
        return systemFailure(errno, path);
    if (link.st_uid != ::geteuid())
        return refusedAs(OwnFileRefusal::NotOwn, path, "a link of another user");
    return {};
}

bool clearNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

void sleepFor(std::chrono::milliseconds length)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(length);
    timespec wait{static_cast<time_t>(seconds.count()),
                  static_cast<long>((length - seconds).count() * 1000000)};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

// A waiter says that it waits by a shared record lock on one byte of the file, which flock
// leaves alone and which goes with the waiter's descriptor, however it ends.
constexpr off_t kWaitingByte = 0;

bool markWaiting(int fd, short type)
{
    struct flock mark {};
    mark.l_type = type;
    mark.l_whence = SEEK_SET;
    mark.l_start = kWaitingByte;
    mark.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &mark) == 0;
}

}  // namespace

bool othersCanWrite(const struct stat& folder)
{
    return folder.st_uid != ::geteuid() || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

OwnFileResult openOwnFile(const std::string& path, int flags, mode_t mode)
{
    OwnFileResult result;
    if (path.empty()) {
        result.failure = systemFailure(ENOENT, path);
        return result;
    }
    OwnFileCalls& calls = *ownFileCalls();
    const bool create = (flags & O_CREAT) != 0;
    const bool exclusive = create && (flags & O_EXCL) != 0;
    const bool empty = (flags & O_TRUNC) != 0;
    // Non-blocking so that a pipe without a reader answers at once instead of hanging the open;
    // emptying waits until the file has passed.
    const int base = (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOFOLLOW | O_NONBLOCK |
                     O_NOCTTY | O_CLOEXEC;

    std::string current = path;
    int linksFollowed = 0;
    for (int race = 0; race < kMostRaces; ++race) {
        const PathParts parts = splitOwnPath(current);
        HeldFolder folder = holdFolderOfName(parts, current);
        if (!folder.fd.valid()) {
            result.failure = folder.failure;
            return result;
        }

        // A new file is made only where nothing has the name, links included.
        if (create) {
            const int fd = calls.openat(folder.fd.get(), parts.name.c_str(),
                                        base | O_CREAT | O_EXCL, mode);
            if (fd >= 0) {
                result.fd.reset(fd);
                result.created = true;
            } else if (errno != EEXIST || exclusive) {
                result.failure = systemFailure(errno, current);
                return result;
            }
        }
        if (!result.fd.valid()) {
            const int fd = calls.openat(folder.fd.get(), parts.name.c_str(), base, 0);
            if (fd < 0) {
                const int error = errno;
                if (error == ENOENT && create)
                    continue;  // gone since the exclusive try: try making it again
                if (error == ELOOP) {
                    // The name is a link (or became one): judged, then its target by the rules
                    // of the target's own folder.
                    std::string target;
                    result.failure = judgeLink(folder.fd.get(), parts.name, folder.shared, current);
                    if (result.failure.refusal != OwnFileRefusal::None)
                        return result;
                    if (++linksFollowed > kMostLinksFollowed) {
                        result.failure = systemFailure(ELOOP, path);
                        return result;
                    }
                    if (!linkTarget(folder.fd.get(), parts.folder, parts.name, target))
                        continue;  // no link any more: look again
                    current = target;
                    race = -1;
                    continue;
                }
                // A pipe without a reader is a path that can't be written.
                result.failure = error == ENXIO
                                     ? refusedAs(OwnFileRefusal::NotAFile, current, "a pipe without a reader")
                                     : systemFailure(error, current);
                return result;
            }
            result.fd.reset(fd);
        }

        if (::fstat(result.fd.get(), &result.info) != 0) {
            result.failure = systemFailure(errno, current);
            result.fd.reset();
            return result;
        }
        result.failure = judgeEntry(result.info, folder.shared, current);
        if (result.failure.refusal != OwnFileRefusal::None) {
            if (result.created)
                ::unlinkat(folder.fd.get(), parts.name.c_str(), 0);
            result.fd.reset();
            return result;
        }
        if (!clearNonBlocking(result.fd.get()) ||
            (empty && !result.created && result.info.st_size != 0 &&
             ::ftruncate(result.fd.get(), 0) != 0)) {
            result.failure = systemFailure(errno, current);
            result.fd.reset();
            return result;
        }
        if (empty)
            result.info.st_size = 0;
        return result;
    }
    result.failure = systemFailure(EAGAIN, path);
    return result;
}

OwnName resolveOwnName(const std::string& path)
{
    OwnName result;
    if (path.empty()) {
        result.failure = systemFailure(ENOENT, path);
        return result;
    }
    std::string current = path;
    for (int linksFollowed = 0; linksFollowed <= kMostLinksFollowed; ++linksFollowed) {
        const PathParts parts = splitOwnPath(current);
        HeldFolder folder = holdFolderOfName(parts, current);
        if (!folder.fd.valid()) {
            result.failure = folder.failure;
            return result;
        }
        struct stat entry {};
        if (::fstatat(folder.fd.get(), parts.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                result.failure = systemFailure(errno, current);
                return result;
            }
            result.path = current;
            result.sharedFolder = folder.shared;
            return result;
        }
        if (S_ISLNK(entry.st_mode)) {
            result.failure = judgeLink(folder.fd.get(), parts.name, folder.shared, current);
            if (result.failure.refusal != OwnFileRefusal::None)
                return result;
            std::string target;
            if (!linkTarget(folder.fd.get(), parts.folder, parts.name, target)) {
                result.failure = systemFailure(errno ? errno : EINVAL, current);
                return result;
            }
            current = target;
            continue;
        }
        result.failure = judgeEntry(entry, folder.shared, current);
        if (result.failure.refusal != OwnFileRefusal::None)
            return result;
        result.path = current;
        result.exists = true;
        result.sharedFolder = folder.shared;
        return result;
    }
    result.failure = systemFailure(ELOOP, path);
    return result;
}

bool othersWaitFor(int fd)
{
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kWaitingByte;
    probe.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

bool lockOwnFile(int fd, std::chrono::milliseconds limit)
{
    // Polled rather than waited for: a blocking flock would wait as long as its holder likes,
    // and the holder may be anyone who can open the file. Between polls the file is watched, so
    // that a holder letting go (closing or removing the file) is seen at once: a writer that
    // only looked every few milliseconds would lose every turn to one that writes on and on.
    constexpr std::chrono::milliseconds kPoll{10};
    OwnFileCalls& calls = *ownFileCalls();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    OwnFd watch;
    bool announced = false;
    for (;;) {
        if (calls.flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (announced)
                markWaiting(fd, F_UNLCK);
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (!announced)
            announced = markWaiting(fd, F_RDLCK);
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        if (!watch.valid()) {
            watch.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            if (watch.valid() &&
                ::inotify_add_watch(watch.get(), self.c_str(),
                                    IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_ATTRIB | IN_DELETE_SELF) < 0)
                watch.reset();
        }
        const auto wait = std::min(kPoll, std::chrono::duration_cast<std::chrono::milliseconds>(
                                              deadline - now) + std::chrono::milliseconds{1});
        if (!watch.valid()) {
            sleepFor(wait);
            continue;
        }
        pollfd events{watch.get(), POLLIN, 0};
        if (::poll(&events, 1, static_cast<int>(wait.count())) > 0) {
            char drained[4096];
            while (::read(watch.get(), drained, sizeof drained) > 0) {
            }
        }
    }
}

int OwnFileCalls::openat(int folder, const char* name, int flags, mode_t mode)
{
    return ::openat(folder, name, flags, mode);
}

int OwnFileCalls::flock(int fd, int operation)
{
    return ::flock(fd, operation);
}

std::unique_ptr<OwnFileCalls> setOwnFileCalls(std::unique_ptr<OwnFileCalls> calls)
{
    if (!calls)
        calls = std::make_unique<OwnFileCalls>();
    ownFileCalls().swap(calls);
    return calls;
}

}  // namespace vb
