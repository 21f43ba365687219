#include "platform/runtime/files.h"

#include "platform/runtime/app.h"
#include "platform/runtime/convert.h"
#include "platform/runtime/err.h"
#include "platform/runtime/format.h"
#include "platform/runtime/own_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace vb {
namespace {

// The run time's own error numbers used here.
constexpr int32_t kInvalidCall = 5;
constexpr int32_t kBadFileNumber = 52;
constexpr int32_t kFileNotFound = 53;
constexpr int32_t kBadFileMode = 54;
constexpr int32_t kFileAlreadyOpen = 55;
constexpr int32_t kDeviceIoError = 57;
constexpr int32_t kFileAlreadyExists = 58;
constexpr int32_t kDiskFull = 61;
constexpr int32_t kInputPastEnd = 62;
constexpr int32_t kBadRecordNumber = 63;
constexpr int32_t kTooManyFiles = 67;
constexpr int32_t kDeviceUnavailable = 68;
constexpr int32_t kRenameAcrossDrives = 74;
constexpr int32_t kAccessError = 75;
constexpr int32_t kPathNotFound = 76;

constexpr int kHighestNumber = 511;    // the original accepts 1..511
constexpr int kHighestFreeFile = 255;  // FreeFile without a range argument hands out 1..255
constexpr int kZoneWidth = 14;

struct OpenFile {
    int fd = -1;
    OpenMode mode = OpenMode::Input;
    bool canRead = false;
    bool canWrite = false;
    // Which file this is, asked of the system only once another open or a rename needs it.
    bool identityKnown = false;
    dev_t device = 0;
    ino_t inode = 0;
    int column = 1;             // next print position of Print #, 1-based
    bool lastGetShort = false;  // the last Get of a Binary file hit the end
    std::string pending;        // Input files: bytes read ahead and not yet handed out
    size_t pendingAt = 0;
    bool atEnd = false;         // Input files: the system has no more bytes
};

struct DirSearch {
    bool active = false;
    std::vector<std::string> names;
    size_t next = 0;
};

// Module state: one entry per file number and the search under way for Dir().
struct FilesModule {
    std::array<std::optional<OpenFile>, kHighestNumber + 1> numbers;
    int openCount = 0;  // numbers in use
    DirSearch search;
};

FilesModule& module()
{
    static FilesModule state;
    // End closes every file number, as the original's End does; writes go straight to the system,
    // so a program that ends any other way loses nothing either.
    static const int closeAtEnd = addAtEnd([] { closeAllFiles(); });
    (void)closeAtEnd;
    return state;
}

// ---- paths --------------------------------------------------------------------------------

// A first component such as "C:" or "4:DOS" names a drive, and no drive letters exist here.
bool namesDrive(std::string_view path)
{
    size_t i = 0;
    while (i < path.size() && ((path[i] >= 'A' && path[i] <= 'Z') || (path[i] >= 'a' && path[i] <= 'z') ||
                               (path[i] >= '0' && path[i] <= '9')))
        ++i;
    return i > 0 && i < path.size() && path[i] == ':';
}

void checkDrive(std::string_view path)
{
    if (namesDrive(path)) raiseError(kDeviceUnavailable);
}

struct SplitPattern {
    std::string folder;  // "" for the current directory
    std::string name;    // last component; "" when the pattern ends with "/"
};

SplitPattern splitPattern(const std::string& pattern)
{
    const size_t slash = pattern.rfind('/');
    if (slash == std::string::npos) return {"", pattern};
    return {slash == 0 ? std::string("/") : pattern.substr(0, slash), pattern.substr(slash + 1)};
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool hasWildcards(std::string_view name)
{
    return name.find_first_of("*?") != std::string_view::npos;
}

// Length in bytes of the UTF-8 character that starts at text[i].
size_t charLength(std::string_view text, size_t i)
{
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    return n;
}

// "*" any run of characters, "?" one character; case-sensitive as the file system is.
bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += charLength(name, n);
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP;
            starN += charLength(name, starN);
            n = starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The original's search rule: a trailing ".*" also matches a name without an extension, so
// "*.*" matches every name.
bool patternMatches(std::string_view pattern, std::string_view name)
{
    if (wildcardMatch(pattern, name)) return true;
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return wildcardMatch(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

// ---- errors -------------------------------------------------------------------------------

[[noreturn]] void raiseFromErrno(int error, int32_t whenMissing)
{
    switch (error) {
    case ENOENT: raiseError(whenMissing);
    case ENOTDIR:
    case ELOOP: raiseError(kPathNotFound);
    case EMFILE:
    case ENFILE: raiseError(kTooManyFiles);
    case ENOSPC:
    case EDQUOT: raiseError(kDiskFull);
    case EIO: raiseError(kDeviceIoError);
    case EXDEV: raiseError(kRenameAcrossDrives);
    case EEXIST: raiseError(kFileAlreadyExists);
    default: raiseError(kAccessError);  // EACCES, EPERM, EISDIR, EROFS, ETXTBSY, ENAMETOOLONG...
    }
}

bool folderExists(const std::string& folder)
{
    struct stat st{};
    return ::stat(folder.empty() ? "." : folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An exact name deletes that file, hidden or not, and a link itself rather than what it points
// to; a folder is no file.
bool isPlainFile(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The number of a missing file: 53 when its folder is there, 76 when the folder is missing too.
int32_t missingFileError(const std::string& path)
{
    return folderExists(splitPattern(path).folder) ? kFileNotFound : kPathNotFound;
}

// ---- file numbers -------------------------------------------------------------------------

void checkRange(int number)
{
    if (number < 1 || number > kHighestNumber) raiseError(kBadFileNumber);
}

OpenFile& openFile(int16_t number)
{
    checkRange(number);
    auto& slot = module().numbers[static_cast<size_t>(number)];
    if (!slot) raiseError(kBadFileNumber);
    return *slot;
}

// The open file, under whatever number, that is this very file; null when it is not open.
const OpenFile* openElsewhere(dev_t device, ino_t inode)
{
    FilesModule& files = module();
    int left = files.openCount;
    for (auto& slot : files.numbers) {
        if (left == 0) break;
        if (!slot) continue;
        --left;
        if (!slot->identityKnown) {
            struct stat st{};
            if (::fstat(slot->fd, &st) != 0) continue;
            slot->device = st.st_dev;
            slot->inode = st.st_ino;
            slot->identityKnown = true;
        }
        if (slot->device == device && slot->inode == inode) return &*slot;
    }
    return nullptr;
}

bool isOpenUnderNumber(const std::string& path)
{
    if (module().openCount == 0) return false;
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && openElsewhere(st.st_dev, st.st_ino) != nullptr;
}

int openFlags(OpenMode mode, OpenAccess access)
{
    switch (mode) {
    case OpenMode::Input: return O_RDONLY;
    case OpenMode::Output: return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::Append: return O_WRONLY | O_CREAT | O_APPEND;
    case OpenMode::Binary:
        switch (access) {
        case OpenAccess::Read: return O_RDONLY;
        case OpenAccess::Write: return O_WRONLY | O_CREAT;
        case OpenAccess::Default:
        case OpenAccess::ReadWrite: return O_RDWR | O_CREAT;
        }
    }
    return O_RDONLY;
}

// An Access clause that contradicts the mode (Input for writing, Output for reading).
bool accessFitsMode(OpenMode mode, OpenAccess access)
{
    switch (mode) {
    case OpenMode::Input: return access == OpenAccess::Default || access == OpenAccess::Read;
    case OpenMode::Output:
    case OpenMode::Append: return access != OpenAccess::Read;
    case OpenMode::Binary: return true;
    }
    return false;
}

// Two pieces written as one, in as few writes as the system allows.
void writeAllPieces(int fd, const iovec (&pieces)[2])
{
    iovec left[2] = {pieces[0], pieces[1]};
    iovec* next = left;
    int count = 2;
    while (count > 0) {
        if (next->iov_len == 0) {
            ++next;
            --count;
            continue;
        }
        const ssize_t done = ::writev(fd, next, count);
        if (done < 0) {
            if (errno == EINTR) continue;
            raiseFromErrno(errno, kAccessError);
        }
        auto written = static_cast<size_t>(done);
        while (count > 0 && written >= next->iov_len) {
            written -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + written;
            next->iov_len -= written;
        }
    }
}

void writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd, bytes.data(), bytes.size());
        if (done < 0) {
            if (errno == EINTR) continue;
            raiseFromErrno(errno, kAccessError);
        }
        bytes.remove_prefix(static_cast<size_t>(done));
    }
}

// ---- Print # ------------------------------------------------------------------------------

// A number goes out as Str gives it (sign place, digits) followed by one blank.
std::string numberText(const PrintItem::Value& value)
{
    if (const auto* integer = std::get_if<int64_t>(&value)) return Str(*integer) + " ";
    if (const auto* single = std::get_if<PrintItem::Single>(&value)) return Str(single->value) + " ";
    return Str(std::get<double>(value)) + " ";
}

// The column after writing text from `column`: characters count one each, a line end starts over.
// Only what follows the last line end counts, so a long line costs no walk through its bytes.
int columnAfter(int column, std::string_view text)
{
    const size_t lineEnd = text.find_last_of("\r\n");
    if (lineEnd != std::string_view::npos) {
        column = 1;
        text.remove_prefix(lineEnd + 1);
    } else if (!text.empty() && (static_cast<unsigned char>(text[0]) & 0xC0) == 0x80) {
        ++column;  // a stray continuation byte at the start stands for a character of its own
    }
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
    return column;
}

// ---- Dir ----------------------------------------------------------------------------------

bool entryWanted(const std::string& folder, const std::string& name, int attributes)
{
    if (name == "." || name == "..") return false;
    if (name.front() == '.' && !(attributes & vbHidden)) return false;
    struct stat st{};
    if (::stat(joinPath(folder.empty() ? "." : folder, name).c_str(), &st) != 0)
        return (attributes & vbSystem) != 0;  // a dangling link is no plain file
    if (S_ISDIR(st.st_mode)) return (attributes & vbDirectory) != 0;
    if (S_ISREG(st.st_mode)) return true;
    return (attributes & vbSystem) != 0;
}

std::vector<std::string> matchingEntries(const SplitPattern& split, int attributes)
{
    std::vector<std::string> names;
    const std::string folder = split.folder.empty() ? "." : split.folder;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    const std::string pattern = split.name.empty() ? "*" : split.name;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (patternMatches(pattern, name) && entryWanted(split.folder, name, attributes))
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string nextFound()
{
    DirSearch& search = module().search;
    if (search.next < search.names.size()) return search.names[search.next++];
    search = {};
    return {};
}

// ---- drives -------------------------------------------------------------------------------

// "\040" and the other octal escapes of the mount table.
std::string unescapeMountField(const std::string& field)
{
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<std::string> mountPoints()
{
    std::vector<std::string> points{"/"};
    std::ifstream table("/proc/self/mounts");
    std::string device, point, rest;
    while (table >> device >> point && std::getline(table, rest)) points.push_back(unescapeMountField(point));
    return points;
}

// The mount point that holds path (an absolute path): the longest one that is a prefix of it.
std::string mountPointOf(const std::string& path, const std::vector<std::string>& points)
{
    std::string best = "/";
    for (const auto& point : points) {
        const bool holds = point == "/" || path == point ||
                           (path.size() > point.size() && path.compare(0, point.size(), point) == 0 &&
                            path[point.size()] == '/');
        if (holds && point.size() > best.size()) best = point;
    }
    return best;
}

}  // namespace

// ---- file numbers and Open/Close ----------------------------------------------------------

int16_t FreeFile()
{
    auto& numbers = module().numbers;
    for (int i = 1; i <= kHighestFreeFile; ++i)
        if (!numbers[static_cast<size_t>(i)]) return static_cast<int16_t>(i);
    raiseError(kTooManyFiles);
}

namespace {

// Open, with the file itself opened by open(2) or, for the program's own files, by openOwnFile.
void openUnderNumber(const std::string& path, OpenMode mode, int16_t number, OpenAccess access,
                     bool ownAccount)
{
    checkRange(number);
    auto& slot = module().numbers[static_cast<size_t>(number)];
    if (slot) raiseError(kFileAlreadyOpen);
    if (!accessFitsMode(mode, access)) raiseError(kBadFileMode);
    checkDrive(path);
    if (path.empty()) raiseError(kAccessError);

    // With other numbers in use, an Output file is emptied only once it is known to be none of
    // theirs (below), so the open itself leaves its content alone.
    const bool othersOpen = module().openCount > 0;
    const int flags = (openFlags(mode, access) & (othersOpen ? ~O_TRUNC : ~0)) | O_CLOEXEC;

    int fd = -1;
    if (ownAccount) {
        OwnFileResult own = openOwnFile(path, flags, 0666);
        fd = own.fd.release();
        if (fd < 0) errno = own.failure.error;
    } else {
        fd = ::open(path.c_str(), flags, 0666);
    }
    bool canRead = (flags & O_ACCMODE) != O_WRONLY;
    bool canWrite = (flags & O_ACCMODE) != O_RDONLY;
    if (fd < 0 && !ownAccount && mode == OpenMode::Binary && access == OpenAccess::Default &&
        (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        canWrite = false;
        if (fd < 0 && (errno == EACCES || errno == EPERM)) {
            fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            canRead = false;
            canWrite = true;
        }
    }
    if (fd < 0) {
        const int error = errno;
        raiseFromErrno(error, error == ENOENT ? missingFileError(path) : kAccessError);
    }

    // A folder opens for reading only, and is no file. The system is asked what the file is
    // only when that or another number needs it: a log line opened alone costs no more calls.
    struct stat st{};
    const bool identify = canRead || othersOpen;
    if (identify && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
        ::close(fd);
        raiseError(kAccessError);
    }

    // Another number may hold this file already: emptying it under that number's feet, or
    // writing it from two numbers, loses data, and the original refuses both. Binary files may
    // share a file, as in the original.
    if (othersOpen && mode != OpenMode::Binary) {
        if (const OpenFile* other = openElsewhere(st.st_dev, st.st_ino)) {
            const bool bothRead = mode == OpenMode::Input && other->mode == OpenMode::Input;
            if (!bothRead) {
                ::close(fd);
                raiseError(kFileAlreadyOpen);
            }
        }
    }
    // Only a plain file has a content to empty; devices and pipes are written as they are.
    if (othersOpen && mode == OpenMode::Output && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        raiseFromErrno(error, kAccessError);
    }

    OpenFile file;
    file.fd = fd;
    file.mode = mode;
    file.canRead = canRead;
    file.canWrite = canWrite;
    file.identityKnown = identify;
    file.device = st.st_dev;
    file.inode = st.st_ino;
    slot = std::move(file);
    ++module().openCount;
}

}  // namespace

void Open(const std::string& path, OpenMode mode, int16_t number, OpenAccess access)
{
    openUnderNumber(path, mode, number, access, false);
}

void OpenOwnFile(const std::string& path, OpenMode mode, int16_t number, OpenAccess access)
{
    openUnderNumber(path, mode, number, access, true);
}

void Close(int16_t number)
{
    checkRange(number);
    auto& slot = module().numbers[static_cast<size_t>(number)];
    if (!slot) return;
    ::close(slot->fd);
    slot.reset();
    --module().openCount;
}

void Close()
{
    for (int i = 1; i <= kHighestNumber; ++i) Close(static_cast<int16_t>(i));
}

void closeAllFiles()
{
    Close();
}

// ---- sequential files ---------------------------------------------------------------------

void Print(int16_t number, std::initializer_list<PrintItem> items)
{
    OpenFile& file = openFile(number);
    if (file.mode != OpenMode::Output && file.mode != OpenMode::Append) raiseError(kBadFileMode);

    // The statement is written in one piece, so a failing write leaves no half line behind in
    // the common case of a full disk refusing the whole write. A single text goes out as it
    // stands, in one write with its line end.
    int column = file.column;
    if (items.size() == 1) {
        if (const auto* text = std::get_if<std::string_view>(&items.begin()->value())) {
            // A line of the usual size goes out through a buffer on the stack, a long one in
            // place; either way in one write.
            char buffer[2048];
            if (text->size() + 2 <= sizeof buffer) {
                text->copy(buffer, text->size());
                buffer[text->size()] = '\r';
                buffer[text->size() + 1] = '\n';
                writeAll(file.fd, std::string_view(buffer, text->size() + 2));
            } else {
                const iovec pieces[2] = {{const_cast<char*>(text->data()), text->size()},
                                         {const_cast<char*>("\r\n"), 2}};
                writeAllPieces(file.fd, pieces);
            }
            file.column = 1;
            return;
        }
    }

    std::string out;
    bool lineOpen = false;
    for (const PrintItem& item : items) {
        if (const auto* separator = std::get_if<PrintSeparator>(&item.value())) {
            if (*separator == PrintSeparator::Comma) {
                const int next = ((column - 1) / kZoneWidth + 1) * kZoneWidth + 1;
                out.append(static_cast<size_t>(next - column), ' ');
                column = next;
            }
            lineOpen = true;
            continue;
        }
        if (const auto* text = std::get_if<std::string_view>(&item.value())) {
            out += *text;
            column = columnAfter(column, *text);
        } else {
            const std::string number = numberText(item.value());
            out += number;
            column = columnAfter(column, number);
        }
        lineOpen = false;
    }
    if (!lineOpen) {
        out += "\r\n";
        column = 1;
    }
    writeAll(file.fd, out);
    file.column = column;
}

namespace {

// Reads more of an Input file into its look-ahead; false when the file has nothing more.
bool readMore(OpenFile& file)
{
    if (file.atEnd) return false;
    if (file.pendingAt > 0) {
        file.pending.erase(0, file.pendingAt);
        file.pendingAt = 0;
    }
    char buffer[65536];
    ssize_t got;
    do {
        got = ::read(file.fd, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got < 0) raiseFromErrno(errno, kDeviceIoError);
    if (got == 0) {
        file.atEnd = true;
        return false;
    }
    file.pending.append(buffer, static_cast<size_t>(got));
    return true;
}

bool inputExhausted(OpenFile& file)
{
    return file.pendingAt >= file.pending.size() && !readMore(file);
}

}  // namespace

std::string LineInput(int16_t number)
{
    OpenFile& file = openFile(number);
    if (file.mode != OpenMode::Input) raiseError(kBadFileMode);
    if (inputExhausted(file)) raiseError(kInputPastEnd);

    std::string line;
    for (;;) {
        const size_t start = file.pendingAt;
        const size_t end = file.pending.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            line.append(file.pending, start, std::string::npos);
            file.pendingAt = file.pending.size();
            if (!readMore(file)) return line;  // a last line without an end
            continue;
        }
        line.append(file.pending, start, end - start);
        file.pendingAt = end + 1;
        if (file.pending[end] == '\r' && (file.pendingAt < file.pending.size() || readMore(file)) &&
            file.pending[file.pendingAt] == '\n')
            ++file.pendingAt;
        return line;
    }
}

bool Eof(int16_t number)
{
    OpenFile& file = openFile(number);
    switch (file.mode) {
    case OpenMode::Input: return inputExhausted(file);
    case OpenMode::Binary: return file.lastGetShort;
    case OpenMode::Output:
    case OpenMode::Append: return true;
    }
    return true;
}

int64_t LOF(int16_t number)
{
    OpenFile& file = openFile(number);
    struct stat st{};
    if (::fstat(file.fd, &st) != 0) raiseFromErrno(errno, kDeviceIoError);
    return static_cast<int64_t>(st.st_size);
}

// ---- binary files -------------------------------------------------------------------------

void Put(int16_t number, int64_t position, std::string_view bytes)
{
    OpenFile& file = openFile(number);
    if (file.mode != OpenMode::Binary || !file.canWrite) raiseError(kBadFileMode);
    if (position < 1) raiseError(kBadRecordNumber);
    off_t offset = static_cast<off_t>(position - 1);
    while (!bytes.empty()) {
        const ssize_t done = ::pwrite(file.fd, bytes.data(), bytes.size(), offset);
        if (done < 0) {
            if (errno == EINTR) continue;
            raiseFromErrno(errno, kAccessError);
        }
        bytes.remove_prefix(static_cast<size_t>(done));
        offset += done;
    }
}

std::string Get(int16_t number, int64_t position, int64_t length)
{
    OpenFile& file = openFile(number);
    if (file.mode != OpenMode::Binary || !file.canRead) raiseError(kBadFileMode);
    if (position < 1) raiseError(kBadRecordNumber);
    if (length < 0) raiseError(kInvalidCall);

    std::string bytes(static_cast<size_t>(length), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t done = ::pread(file.fd, bytes.data() + got, bytes.size() - got,
                                     static_cast<off_t>(position - 1) + static_cast<off_t>(got));
        if (done < 0) {
            if (errno == EINTR) continue;
            raiseFromErrno(errno, kDeviceIoError);
        }
        if (done == 0) break;
        got += static_cast<size_t>(done);
    }
    bytes.resize(got);
    file.lastGetShort = got < static_cast<size_t>(length);
    return bytes;
}

int32_t FileAttr(int16_t number, int16_t returnType)
{
    const OpenFile& file = openFile(number);
    if (returnType == 2) return file.fd;
    if (returnType != 1) raiseError(kInvalidCall);
    switch (file.mode) {
    case OpenMode::Input: return 1;
    case OpenMode::Output: return 2;
    case OpenMode::Append: return 8;
    case OpenMode::Binary: return 32;
    }
    return 0;
}

FileId FileIdentity(int16_t number)
{
    OpenFile& file = openFile(number);
    if (!file.identityKnown) {
        struct stat st{};
        if (::fstat(file.fd, &st) != 0) raiseFromErrno(errno, kDeviceIoError);
        file.device = st.st_dev;
        file.inode = st.st_ino;
        file.identityKnown = true;
    }
    return {static_cast<uint64_t>(file.device), static_cast<uint64_t>(file.inode)};
}

// ---- files and folders by name ------------------------------------------------------------

void Kill(const std::string& pattern)
{
    checkDrive(pattern);
    const SplitPattern split = splitPattern(pattern);
    if (!folderExists(split.folder)) raiseError(kPathNotFound);

    std::vector<std::string> victims;
    if (!split.name.empty() && !hasWildcards(split.name)) {
        if (isPlainFile(pattern)) victims.push_back(pattern);
    } else {
        for (const auto& name : matchingEntries(split, vbNormal)) victims.push_back(joinPath(split.folder, name));
    }
    if (victims.empty()) raiseError(kFileNotFound);

    // A file still open under a number would go on receiving writes that nobody can read.
    for (const auto& path : victims)
        if (isOpenUnderNumber(path)) raiseError(kAccessError);
    for (const auto& path : victims)
        if (::unlink(path.c_str()) != 0) raiseFromErrno(errno, kFileNotFound);
}

void KillFile(const std::string& path)
{
    checkDrive(path);
    const SplitPattern split = splitPattern(path);
    if (!folderExists(split.folder)) raiseError(kPathNotFound);
    if (split.name.empty() || !isPlainFile(path)) raiseError(kFileNotFound);
    if (isOpenUnderNumber(path)) raiseError(kAccessError);
    if (::unlink(path.c_str()) != 0) raiseFromErrno(errno, kFileNotFound);
}

void Name(const std::string& oldPath, const std::string& newPath)
{
    checkDrive(oldPath);
    checkDrive(newPath);
    if (oldPath.empty()) raiseError(kFileNotFound);
    struct stat st{};
    if (::lstat(oldPath.c_str(), &st) != 0) {
        if (errno == EACCES) raiseError(kAccessError);
        raiseError(missingFileError(oldPath));
    }
    if (newPath.empty()) raiseError(kAccessError);
    if (isOpenUnderNumber(oldPath)) raiseError(kAccessError);

    // The new name must not replace anything: ask the kernel to refuse atomically, and fall back
    // to a check first on file systems that cannot.
    if (::renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        struct stat target{};
        if (::lstat(newPath.c_str(), &target) == 0) raiseError(kFileAlreadyExists);
        if (::rename(oldPath.c_str(), newPath.c_str()) == 0) return;
        error = errno;
    }
    if (error == ENOENT) raiseError(kPathNotFound);  // the old one was there: the new folder is not
    if (error == ENOTEMPTY) raiseError(kFileAlreadyExists);
    raiseFromErrno(error, kPathNotFound);
}

void MkDir(const std::string& path)
{
    checkDrive(path);
    if (path.empty()) raiseError(kPathNotFound);
    if (::mkdir(path.c_str(), 0777) != 0) {
        const int error = errno;
        if (error == EEXIST) raiseError(kAccessError);
        raiseFromErrno(error, kPathNotFound);
    }
}

void RmDir(const std::string& path)
{
    checkDrive(path);
    if (path.empty()) raiseError(kPathNotFound);
    if (::rmdir(path.c_str()) != 0) {
        const int error = errno;
        if (error == ENOTEMPTY || error == EEXIST || error == EBUSY) raiseError(kAccessError);
        raiseFromErrno(error, kPathNotFound);
    }
}

std::string Dir(const std::string& pattern, int attributes)
{
    checkDrive(pattern);
    DirSearch& search = module().search;
    search = {};
    if (attributes & vbVolume) return {};
    search.active = true;
    search.names = matchingEntries(splitPattern(pattern), attributes);
    return nextFound();
}

std::string Dir()
{
    if (!module().search.active) raiseError(kInvalidCall);
    return nextFound();
}

namespace {

struct stat statOrRaise(const std::string& path)
{
    checkDrive(path);
    struct stat st{};
    if (path.empty()) raiseError(kFileNotFound);
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        raiseFromErrno(error == ENOTDIR ? ENOENT : error, kFileNotFound);
    }
    return st;
}

}  // namespace

int64_t FileLen(const std::string& path)
{
    return static_cast<int64_t>(statOrRaise(path).st_size);
}

DateTime FileDateTime(const std::string& path)
{
    return localDateTime(statOrRaise(path).st_mtime);
}

// ---- current directory and drive ----------------------------------------------------------

std::string CurDir()
{
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) raiseFromErrno(errno, kPathNotFound);
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

void ChDir(const std::string& path)
{
    checkDrive(path);
    if (path.empty()) raiseError(kPathNotFound);
    if (::chdir(path.c_str()) != 0) raiseFromErrno(errno, kPathNotFound);
}

void ChDrive(const std::string& drive)
{
    if (drive.empty()) return;
    std::string point = drive;
    while (point.size() > 1 && point.back() == '/') point.pop_back();
    const std::vector<std::string> points = mountPoints();
    if (std::find(points.begin(), points.end(), point) == points.end()) raiseError(kDeviceUnavailable);
    if (mountPointOf(CurDir(), points) == point) return;
    if (::chdir(point.c_str()) != 0) raiseFromErrno(errno, kDeviceUnavailable);
}

}  // namespace vb
