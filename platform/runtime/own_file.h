#pragma once
// Files the suite writes on its own account: its logs, error logs, settings and recent-file
// lists, printed documents. Their names are often fixed and their folders often shared (the
// current folder, the program's folder, /tmp), so another user may have put something under the
// name first. Every such file is opened here, by one set of rules that depend on its folder:
// - a folder that someone other than the user can write (group or other write bits, sticky or
//   not, or a folder owned by someone else): a link at the file's name is not followed, and an
//   existing file must be the user's own regular file with no other name; a new file is created
//   exclusively, so that nothing slipped in meanwhile is opened instead;
// - a folder only the user can write: a link of the user's own is followed as always, and its
//   target is judged by the rules of the folder it lies in;
// - wherever it lies, opening never blocks and only a regular file is taken: a pipe without a
//   reader, a device or a folder fails as an unwritable path does.
// A refusal comes back as a failure with EACCES, so that callers report it where and as they
// report any path they cannot write.

#include "platform/runtime/own_fd.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace vb {

// Why an own file was not opened.
enum class OwnFileRefusal {
    None,
    System,     // the system said no (missing folder, no permission, full disk...): see error
    NotOwn,     // a link, another user's file or a file with other names, where others write
    NotAFile,   // a pipe, a device, a socket or a folder
    LockHeld,   // another process kept the file's lock beyond the time a write may wait
};

struct OwnFileFailure {
    OwnFileRefusal refusal = OwnFileRefusal::None;
    int error = 0;       // errno as a caller's unwritable path would have it; EACCES for refusals
    std::string reason;  // words for a developer, naming the path
};

// An opened own file, or why there is none.
struct OwnFileResult {
    OwnFd fd;
    struct stat info {};  // the file's status once opened
    bool created = false;  // made by this open
    OwnFileFailure failure;

    bool ok() const { return fd.valid(); }
};

// Opens path as open(2) would with flags (O_RDONLY/O_WRONLY/O_RDWR with O_CREAT, O_EXCL,
// O_TRUNC, O_APPEND) and mode for a new file, by the rules above. The descriptor is
// close-on-exec and blocking again once open; O_TRUNC empties the file only after it passed.
OwnFileResult openOwnFile(const std::string& path, int flags, mode_t mode = 0666);

// Where a file replacing path by a rename must be put: path itself, or through the user's own
// links in private folders the name they lead to; fails (as openOwnFile) when the name it ends at
// holds anything but the user's own regular file in a folder others can write, or is no file.
struct OwnName {
    std::string path;  // the name to rename onto; empty on failure
    bool exists = false;
    bool sharedFolder = false;
    OwnFileFailure failure;

    bool ok() const { return !path.empty(); }
};
OwnName resolveOwnName(const std::string& path);

// Whether a folder, by its status, can be written by someone other than this user.
bool othersCanWrite(const struct stat& folder);

// How long a write waits for another process's lock on one of its files before it fails.
inline constexpr std::chrono::milliseconds kOwnFileLockWait{1000};

// Takes an exclusive flock on fd, trying again until limit has passed. Never blocks beyond the
// limit, whoever holds the lock. False with errno EWOULDBLOCK when another holder kept it all
// that time; with another errno when the file system takes no such lock.
bool lockOwnFile(int fd, std::chrono::milliseconds limit = kOwnFileLockWait);

// Whether another process waits in lockOwnFile for the lock on the file fd stands for. A holder
// that removes its lock file on leaving keeps it while someone waits, so that the waiter takes
// the turn on that file instead of racing the holder's next write for a new one.
bool othersWaitFor(int fd);

// ---- The system calls that can be made to fail or to wait, a seam for tests ----

// Each call does what its POSIX namesake does; a test overrides the one it makes misbehave.
class OwnFileCalls {
public:
    virtual ~OwnFileCalls() = default;
    virtual int openat(int folder, const char* name, int flags, mode_t mode);
    virtual int flock(int fd, int operation);
};

// Installs the calls the opens use (nullptr restores the real ones); returns those in use before.
std::unique_ptr<OwnFileCalls> setOwnFileCalls(std::unique_ptr<OwnFileCalls> calls);

}  // namespace vb
