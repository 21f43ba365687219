// Delivery into the outbox folder: one .eml file per message, appearing whole or not at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/mail/delivery.h"
#include "platform/mail/mime.h"

namespace mail {
namespace {

// Creates the folder and its missing parents for the user alone.
bool makeFolders(const std::string& folder, std::string& error)
{
    // Only an absolute path is accepted, so every prefix built below starts at the root.
    if (folder.empty() || folder.front() != '/') {
        error = "the outbox folder " + folder + " is not an absolute path";
        return false;
    }
    // Each prefix up to a slash is created in turn: for "/a/b/c" the loop makes "/a", "/a/b", then
    // "/a/b/c", where slash is npos and the whole path is taken. A prefix that already exists is
    // skipped, and new folders get mode 0700.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create the outbox folder " + part + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos)
            break;
    }
    // mkdir also reports EEXIST when a file of another kind sits at the last step, so the final
    // path is checked here.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "the outbox " + folder + " is not a folder";
        return false;
    }
    return true;
}

// Repeats after short writes and retries after EINTR; a write of 0 bytes counts as failure, so the
// loop cannot spin.
bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += std::size_t(wrote);
    }
    return true;
}

// UTC, written as year-month-day, a hyphen, then hour-minute-second, so names sort by creation
// time to the second.
std::string timeStamp()
{
    const std::time_t now = std::time(nullptr);
    struct tm utc {};
    gmtime_r(&now, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &utc);
    return buffer;
}

}  // namespace

bool spoolMessage(const std::string& text, const std::string& folder, std::string& path,
                  std::string& error)
{
    if (!makeFolders(folder, error))
        return false;
    // The message is written under a hidden temporary name first, so no reader of the outbox ever
    // sees a partial file.
    std::string temporary = folder + "/.tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) {
        error = "cannot create a file in the outbox " + folder + ": " + std::strerror(errno);
        return false;
    }
    // fsync runs before linking so the contents reach the disk before the final name appears;
    // errno is saved before close can change it.
    const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.c_str());
        error = "cannot write the message into the outbox " + folder + ": " +
                std::strerror(writeErrno);
        return false;
    }
    // link() never replaces an existing file, so two senders cannot take the same name.
    bool linked = false;
    // At most 8 names are tried, and only EEXIST (name already taken) leads to another try with a
    // fresh random token.
    for (int attempt = 0; attempt < 8 && !linked; ++attempt) {
        path = folder + "/" + timeStamp() + "-" + randomToken(12) + ".eml";
        linked = ::link(temporary.c_str(), path.c_str()) == 0;
        if (!linked && errno != EEXIST)
            break;
    }
    // Once linked, the file is reachable under its final name, so the temporary name is removed
    // whether or not linking succeeded.
    const int linkErrno = errno;
    ::unlink(temporary.c_str());
    if (!linked) {
        error = "cannot name the message in the outbox " + folder + ": " + std::strerror(linkErrno);
        path.clear();
        return false;
    }
    // Syncing the folder makes the new name durable as well; a failure here is ignored, because
    // the file is already in place.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace mail
