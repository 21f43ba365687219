#include "platform/kernel/profile.h"

#include "platform/kernel/directories.h"
#include "platform/kernel/textcut.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/own_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace win {
namespace {

// ---- Lines of profile text ----

// Ctrl-Z counts as a blank because old editors ended text files with it.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view trimRight(std::string_view text)
{
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

std::string lowered(std::string_view name)
{
    std::string result(name);
    for (char& c : result)
        c = lowerAscii(c);
    return result;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

enum class LineKind { Header, Entry, Other };

// One line of the text: its content [begin, end), then its line ending up to next.
struct Line {
    size_t begin = 0;
    size_t end = 0;
    size_t next = 0;
    bool terminated = false;  // ends in LF (the last line of a text may not)
    LineKind kind = LineKind::Other;
    size_t nameStart = 0;     // where an entry's key starts (after the indent)
    std::string_view name;    // section name of a header, key of an entry
    std::string_view value;   // an entry's value as written, blanks around it removed
};

Line classify(std::string_view text, size_t begin, size_t end)
{
    Line line;
    line.begin = begin;
    line.end = end;
    size_t start = begin;
    while (start < end && isBlank(text[start]))
        ++start;
    if (start == end || text[start] == ';')
        return line;
    if (text[start] == '[') {
        // A header without its "]" names the section up to the end of the line.
        size_t close = text.substr(0, end).find(']', start + 1);
        size_t nameEnd = close == std::string_view::npos ? end : close;
        line.kind = LineKind::Header;
        line.name = trim(text.substr(start + 1, nameEnd - start - 1));
        return line;
    }
    size_t equals = text.substr(0, end).find('=', start);
    if (equals == std::string_view::npos)
        return line;
    line.kind = LineKind::Entry;
    line.nameStart = start;
    line.name = trim(text.substr(start, equals - start));
    line.value = trim(text.substr(equals + 1, end - equals - 1));
    return line;
}

// Calls visit(line) for each line of the text, in order, until visit returns false.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit)
{
    size_t pos = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        bool terminated = lf != std::string_view::npos;
        size_t end = terminated ? lf : text.size();
        size_t next = terminated ? lf + 1 : text.size();
        if (end > pos && text[end - 1] == '\r')
            --end;
        Line line = classify(text, pos, end);
        line.next = next;
        line.terminated = terminated;
        if (!visit(line))
            return;
        pos = next;
    }
}

std::vector<Line> splitLines(std::string_view text)
{
    std::vector<Line> lines;
    forEachLine(text, [&](const Line& line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

// Calls visit(line) for every line inside a section of that name (headers excluded).
template <typename Visit>
void forEachLineOf(const std::vector<Line>& lines, std::string_view section, Visit visit)
{
    bool inside = false;
    for (const Line& line : lines) {
        if (line.kind == LineKind::Header)
            inside = sameName(line.name, section);
        else if (inside)
            visit(line);
    }
}

// A value as the reader hands it over: one pair of matching quotes dropped, cut at a NUL.
std::string valueAsRead(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    size_t nul = value.find('\0');
    if (nul != std::string_view::npos)
        value = value.substr(0, nul);
    return std::string(value);
}

// The line ending of the text's first line; CR LF for a text that has none yet.
std::string_view lineEndingOf(std::string_view text)
{
    size_t lf = text.find('\n');
    if (lf == std::string_view::npos)
        return "\r\n";
    return lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

bool containsAny(std::string_view text, std::string_view bytes)
{
    return text.find_first_of(bytes) != std::string_view::npos;
}

const std::string_view kLineBreaking{"\r\n\0", 3};

bool writableSection(std::string_view section)
{
    return !section.empty() && !containsAny(section, kLineBreaking) &&
           section.find(']') == std::string_view::npos;
}

bool writableKey(std::string_view key)
{
    return !key.empty() && !containsAny(key, kLineBreaking) &&
           key.find('=') == std::string_view::npos && key.front() != '[' && key.front() != ';';
}

// The text with the byte ranges [first, second) left out.
std::string without(std::string_view text, const std::vector<std::pair<size_t, size_t>>& ranges)
{
    std::string result;
    result.reserve(text.size());
    size_t pos = 0;
    for (auto [from, to] : ranges) {
        result.append(text.substr(pos, from - pos));
        pos = to;
    }
    result.append(text.substr(pos));
    return result;
}

ProfileEdit changedOrNot(std::string_view before, std::string after)
{
    if (after == before)
        return {ProfileEditStatus::Unchanged, {}};
    return {ProfileEditStatus::Changed, std::move(after)};
}

ProfileEdit deleteSection(std::string_view text, const std::vector<Line>& lines,
                          std::string_view section)
{
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != LineKind::Header || !sameName(lines[i].name, section))
            continue;
        size_t j = i + 1;
        while (j < lines.size() && lines[j].kind != LineKind::Header)
            ++j;
        ranges.emplace_back(lines[i].begin, j < lines.size() ? lines[j].begin : text.size());
        i = j - 1;
    }
    return changedOrNot(text, without(text, ranges));
}

ProfileEdit deleteKey(std::string_view text, const std::vector<Line>& lines,
                      std::string_view section, std::string_view key)
{
    std::vector<std::pair<size_t, size_t>> ranges;
    forEachLineOf(lines, section, [&](const Line& line) {
        if (line.kind == LineKind::Entry && sameName(line.name, key))
            ranges.emplace_back(line.begin, line.next);
    });
    return changedOrNot(text, without(text, ranges));
}

ProfileEdit setValue(std::string_view text, const std::vector<Line>& lines,
                     std::string_view section, std::string_view key, std::string_view value)
{
    std::string_view eol = lineEndingOf(text);
    std::string result(text);

    // A key that is there keeps its indent and its spelling; only its value changes.
    const Line* existing = nullptr;
    forEachLineOf(lines, section, [&](const Line& line) {
        if (!existing && line.kind == LineKind::Entry && sameName(line.name, key))
            existing = &line;
    });
    if (existing) {
        std::string replacement(text.substr(existing->begin, existing->nameStart - existing->begin));
        replacement.append(existing->name).append("=").append(value);
        result.replace(existing->begin, existing->end - existing->begin, replacement);
        return changedOrNot(text, std::move(result));
    }

    std::string newLine = std::string(key) + "=" + std::string(value);

    // A new key goes after the last key of the section's first occurrence.
    const Line* after = nullptr;
    for (size_t i = 0; i < lines.size() && !after; ++i) {
        if (lines[i].kind != LineKind::Header || !sameName(lines[i].name, section))
            continue;
        after = &lines[i];
        for (size_t j = i + 1; j < lines.size() && lines[j].kind != LineKind::Header; ++j)
            if (lines[j].kind == LineKind::Entry)
                after = &lines[j];
    }
    if (after) {
        std::string insertion = after->terminated ? "" : std::string(eol);
        insertion.append(newLine).append(eol);
        result.insert(after->next, insertion);
        return {ProfileEditStatus::Changed, std::move(result)};
    }

    // A new section goes at the end, set off from the text before it by a blank line.
    if (!lines.empty()) {
        if (!lines.back().terminated)
            result.append(eol);
        if (lines.back().begin != lines.back().end &&
            !trim(text.substr(lines.back().begin, lines.back().end - lines.back().begin)).empty())
            result.append(eol);
    }
    result.append("[").append(section).append("]").append(eol);
    result.append(newLine).append(eol);
    return {ProfileEditStatus::Changed, std::move(result)};
}

std::string asList(const std::vector<std::string>& names, uint32_t bufferSize)
{
    std::string list;
    for (const std::string& name : names) {
        list.append(name);
        list.push_back('\0');
    }
    // The list and its closing NUL fit, or it is cut to leave room for two NULs.
    if (list.size() + 1 > bufferSize)
        return cutUtf8(list, bufferSize >= 2 ? bufferSize - 2 : 0);
    return list;
}

// ---- Files ----

enum class FileState { Read, Missing, Unreadable };

struct FileContents {
    FileState state = FileState::Missing;
    std::string data;
    struct stat info {};
};

// The contents of an open file; Unreadable unless it is a regular file read to its end.
FileContents readOpenFile(int fd)
{
    FileContents contents;
    contents.state = FileState::Unreadable;
    if (::fstat(fd, &contents.info) == 0 && S_ISREG(contents.info.st_mode)) {
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            if (n == 0) {
                contents.state = FileState::Read;
                break;
            }
            contents.data.append(buffer, static_cast<size_t>(n));
        }
    }
    if (contents.state != FileState::Read)
        contents.data.clear();
    return contents;
}

FileContents readWholeFile(const std::string& path)
{
    if (path.empty())
        return {};
    // Non-blocking so that a FIFO put in a settings file's place cannot hang the reader.
    const vb::OwnFd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (!fd.valid()) {
        FileContents contents;
        contents.state = errno == ENOENT || errno == ENOTDIR ? FileState::Missing
                                                             : FileState::Unreadable;
        return contents;
    }
    return readOpenFile(fd.get());
}

std::mutex& writeMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<ProfileFileCalls>& fileCalls()
{
    static std::unique_ptr<ProfileFileCalls> calls = std::make_unique<ProfileFileCalls>();
    return calls;
}

std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Holds other processes' writes of one file off from the read to the rename. The file itself
// can't carry the lock, since the rename puts a new inode in its place, so the lock is taken
// on a file beside it. The last holder removes that file before letting go (one that others
// wait on is left to them); whoever then wakes up holding a removed one tries again on a new
// one, so the folder keeps no lock files behind.
// Where none can be made (a folder we may read but not write, something else of that name in a
// private folder) only this process's writes are kept apart, and the write goes on. A lock that
// another process keeps beyond the wait, or a lock file planted by another user where others
// write, makes the write fail: a write must not wait on whoever else can open that file.
class ProcessWriteLock {
public:
    enum class State { Held, Unavailable, Refused };

    explicit ProcessWriteLock(const std::string& target)
    {
        size_t slash = target.rfind('/');
        std::string prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        m_path = prefix + "." + base.substr(0, 200) + ".lock";
        const auto deadline = std::chrono::steady_clock::now() + vb::kOwnFileLockWait;
        for (int attempt = 0; attempt < 1000 && !m_fd.valid(); ++attempt) {
            vb::OwnFileResult lock = vb::openOwnFile(m_path, O_RDWR | O_CREAT, 0600);
            if (!lock.ok()) {
                m_state = lock.failure.refusal == vb::OwnFileRefusal::NotOwn ? State::Refused
                                                                           : State::Unavailable;
                return;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (!vb::lockOwnFile(lock.fd.get(), std::max(left, std::chrono::milliseconds{0}))) {
                // Held beyond the wait fails the write; a file system without locks does not.
                m_state = errno == EWOULDBLOCK ? State::Refused : State::Unavailable;
                return;
            }
            struct stat named {};
            if (::lstat(m_path.c_str(), &named) == 0 && lock.info.st_dev == named.st_dev &&
                lock.info.st_ino == named.st_ino)
                m_fd = std::move(lock.fd);
            // else its holder removed it meanwhile, and the next try makes a new one
        }
        m_state = m_fd.valid() ? State::Held : State::Refused;
    }
    State state() const { return m_state; }

    ~ProcessWriteLock()
    {
        // The last one out removes the file; one that others wait on is handed over as it is.
        if (m_fd.valid() && !vb::othersWaitFor(m_fd.get()))
            ::unlink(m_path.c_str());
    }
    ProcessWriteLock(const ProcessWriteLock&) = delete;
    ProcessWriteLock& operator=(const ProcessWriteLock&) = delete;

private:
    std::string m_path;
    vb::OwnFd m_fd;
    State m_state = State::Unavailable;
};

// A write older than this is no write in progress any more, whatever became of its process.
constexpr time_t kStaleTemporarySeconds = 10 * 60;

// The temporary files of writes of this file that were killed before their rename: those of
// a process that is gone, or too old to belong to a write in progress. Only the user's own files
// of the exact name pattern go; called with the write lock held.
void removeStaleTemporaries(const std::string& target)
{
    size_t slash = target.rfind('/');
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string start = "." + base.substr(0, 200) + ".tmp-";
    DIR* folder = ::opendir(folderOf(target).c_str());
    if (!folder)
        return;
    const time_t now = ::time(nullptr);
    while (dirent* entry = ::readdir(folder)) {
        std::string_view name = entry->d_name;
        if (name.size() <= start.size() || name.substr(0, start.size()) != start)
            continue;
        // The rest is "<pid>-<counter>", both decimal.
        std::string_view rest = name.substr(start.size());
        size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == rest.size() ||
            rest.find_first_not_of("0123456789-") != std::string_view::npos ||
            rest.find('-', dash + 1) != std::string_view::npos)
            continue;
        pid_t pid = 0;
        for (char c : rest.substr(0, dash))
            pid = pid * 10 + (c - '0');
        struct stat info {};
        if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        const bool gone = pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
        const bool old = now - info.st_mtime > kStaleTemporarySeconds;
        if (gone || old)
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
    ::closedir(folder);
}

// The mode a new file gets: 0666 less the process's umask, read without changing it (setting
// it to learn it would race with other threads creating files).
mode_t newFileMode()
{
    mode_t mask = 077;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

// Writes content beside the file under a temporary name, flushes it to the disk and renames it
// over the file, so that the file is at every moment either the old one or the new one.
bool replaceFile(const std::string& target, std::string_view content, const struct stat* old,
                 ProfileFileCalls& calls)
{
    size_t slash = target.rfind('/');
    std::string prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = prefix + "." + base.substr(0, 200) + ".tmp-" + std::to_string(::getpid()) + "-" +
               std::to_string(counter++);
        // Private from the start: the content may be meant for the user alone, and a reader
        // who opened the file while it was wider would keep reading it.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    auto giveUp = [&](bool open) {
        if (open)
            ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };

    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = calls.write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return giveUp(true);
        done += static_cast<size_t>(n);
    }
    // Only the whole content gets the final owner and permissions: the old file's (as far as we
    // may set them), or those of any new file.
    if (old) {
        if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
            // Another user's file becomes ours; that is what any editor saving it does.
        }
        if (::fchmod(fd, old->st_mode & 07777) != 0) {
            // Permissions we may not set stay private.
        }
    } else if (::fchmod(fd, newFileMode()) != 0) {
        // A new file we may not widen stays private.
    }
    if (calls.fsync(fd) != 0)
        return giveUp(true);
    if (::close(fd) != 0)
        return giveUp(false);
    if (calls.rename(temp.c_str(), target.c_str()) != 0)
        return giveUp(false);

    // The rename itself reaches the disk with the folder.
    int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        if (::fsync(folder) != 0) {
            // The new file is in place already; only its survival of a power cut is in doubt.
        }
        ::close(folder);
    }
    return true;
}

// The path itself when something has that name; else the one entry of its folder whose name
// matches without regard to case (the first in byte order, should there be several).
std::string withMatchingCase(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0)
        return path;
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return path;
    std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    DIR* folder = ::opendir(folderOf(path).c_str());
    if (!folder)
        return path;
    std::string found;
    while (dirent* entry = ::readdir(folder)) {
        std::string_view candidate = entry->d_name;
        if (sameName(candidate, name) && (found.empty() || candidate < found))
            found = candidate;
    }
    ::closedir(folder);
    return found.empty() ? path : prefix + found;
}

}  // namespace

// ---- Profile text in memory ----

std::optional<std::string> findProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key)
{
    section = trim(section);
    key = trim(key);
    std::optional<std::string> value;
    bool inside = false;
    forEachLine(text, [&](const Line& line) {
        if (line.kind == LineKind::Header)
            inside = sameName(line.name, section);
        else if (inside && line.kind == LineKind::Entry && sameName(line.name, key))
            value = valueAsRead(line.value);
        return !value;
    });
    return value;
}

std::vector<std::string> profileSectionNames(std::string_view text)
{
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    forEachLine(text, [&](const Line& line) {
        if (line.kind == LineKind::Header && seen.insert(lowered(line.name)).second)
            names.emplace_back(line.name);
        return true;
    });
    return names;
}

std::vector<std::string> profileKeyNames(std::string_view text, std::string_view section)
{
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    section = trim(section);
    bool inside = false;
    forEachLine(text, [&](const Line& line) {
        if (line.kind == LineKind::Header)
            inside = sameName(line.name, section);
        else if (inside && line.kind == LineKind::Entry && seen.insert(lowered(line.name)).second)
            names.emplace_back(line.name);
        return true;
    });
    return names;
}

ProfileString readProfileString(std::optional<std::string_view> text,
                                std::optional<std::string_view> section,
                                std::optional<std::string_view> key, std::string_view defaultText,
                                uint32_t bufferSize)
{
    if (bufferSize == 0)
        return {};
    std::string result;
    if (!section || !key) {
        std::vector<std::string> names;
        if (text)
            names = section ? profileKeyNames(*text, *section) : profileSectionNames(*text);
        result = asList(names, bufferSize);
    } else {
        std::optional<std::string> value = text ? findProfileValue(*text, *section, *key)
                                                : std::nullopt;
        // The original drops the default's trailing blanks.
        result = cutToBuffer(value ? std::string_view(*value) : trimRight(defaultText),
                             bufferSize);
    }
    uint32_t count = static_cast<uint32_t>(result.size());
    return {std::move(result), count};
}

ProfileEdit editProfileText(std::string_view text, std::string_view section,
                            std::optional<std::string_view> key,
                            std::optional<std::string_view> value)
{
    section = trim(section);
    if (key)
        key = trim(*key);
    if (!writableSection(section) || (key && !writableKey(*key)) ||
        (value && containsAny(*value, kLineBreaking)))
        return {ProfileEditStatus::Refused, {}};

    std::vector<Line> lines = splitLines(text);
    if (!key)
        return deleteSection(text, lines, section);
    if (!value)
        return deleteKey(text, lines, section, *key);
    return setValue(text, lines, section, *key, *value);
}

// ---- Profile files ----

std::string profileFilePath(std::string_view file)
{
    if (file.empty())
        return {};
    std::string path;
    if (file.find('/') == std::string_view::npos) {
        path = GetWindowsDirectory();
        if (path.empty() || path.back() != '/')
            path.push_back('/');
    }
    path.append(file);
    return withMatchingCase(path);
}

ProfileString GetPrivateProfileString(std::optional<std::string_view> section,
                                      std::optional<std::string_view> key,
                                      std::string_view defaultText, uint32_t bufferSize,
                                      std::string_view file)
{
    FileContents contents = readWholeFile(profileFilePath(file));
    std::optional<std::string_view> text;
    if (contents.state == FileState::Read)
        text = contents.data;
    return readProfileString(text, section, key, defaultText, bufferSize);
}

namespace {

// The value Windows keeps under [intl] for one of the regional settings the suite reads.
std::optional<std::string> regionalSetting(std::string_view key)
{
    const vb::LocaleSettings& locale = vb::currentLocale();
    if (sameName(key, "sDecimal")) return locale.decimalSeparator;
    if (sameName(key, "sThousand")) return locale.thousandsSeparator;
    if (sameName(key, "sShortDate")) return locale.shortDate;
    if (sameName(key, "sTimeFormat")) return locale.longTime;
    if (sameName(key, "s1159")) return locale.amDesignator;
    if (sameName(key, "s2359")) return locale.pmDesignator;
    return std::nullopt;
}

}  // namespace

ProfileString GetProfileString(std::optional<std::string_view> section,
                               std::optional<std::string_view> key,
                               std::string_view defaultText, uint32_t bufferSize)
{
    // Windows always answers the regional settings of [intl], whatever win.ini holds; here
    // the user's locale stands in for a key that the stand-in win.ini doesn't set.
    std::string regional;
    if (section && key && sameName(trim(*section), "intl")) {
        if (std::optional<std::string> value = regionalSetting(trim(*key))) {
            regional = std::move(*value);
            defaultText = regional;
        }
    }
    return GetPrivateProfileString(section, key, defaultText, bufferSize, "win.ini");
}

uint32_t GetPrivateProfileInt(std::string_view section, std::string_view key,
                              int32_t defaultValue, std::string_view file)
{
    FileContents contents = readWholeFile(profileFilePath(file));
    std::optional<std::string> value;
    if (contents.state == FileState::Read)
        value = findProfileValue(contents.data, section, key);
    if (!value)
        return static_cast<uint32_t>(defaultValue);
    std::string_view digits = trim(*value);
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        if (digits.front() == '-' && digits.size() > 1 && digits[1] >= '0' && digits[1] <= '9')
            return 0;
        digits.remove_prefix(1);
    }
    uint64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            break;
        number = number * 10 + static_cast<uint64_t>(c - '0');
        if (number > UINT32_MAX)
            return UINT32_MAX;
    }
    return static_cast<uint32_t>(number);
}

bool WritePrivateProfileString(std::optional<std::string_view> section,
                               std::optional<std::string_view> key,
                               std::optional<std::string_view> value, std::string_view file)
{
    // All three absent is the original's "flush the cache": every write here is on disk already.
    if (!section)
        return !key && !value;
    std::string path = profileFilePath(file);
    if (path.empty())
        return false;

    std::lock_guard lock{writeMutex()};
    // The name the new file is renamed onto: through the user's own links in private folders,
    // never through a link or onto another user's file where others can write.
    const vb::OwnName name = vb::resolveOwnName(path);
    if (!name.ok())
        return false;
    const std::string& target = name.path;
    ProcessWriteLock otherProcesses{target};
    switch (otherProcesses.state()) {
    case ProcessWriteLock::State::Refused:
        return false;
    case ProcessWriteLock::State::Held:
        // Holding the lock, no write of this file is under way but ours: leftovers go now.
        removeStaleTemporaries(target);
        break;
    case ProcessWriteLock::State::Unavailable:
        break;
    }
    FileContents contents;
    if (vb::OwnFileResult old = vb::openOwnFile(target, O_RDONLY); old.ok())
        contents = readOpenFile(old.fd.get());
    else if (old.failure.error != ENOENT)
        return false;
    if (contents.state == FileState::Unreadable)
        return false;
    ProfileEdit edit = editProfileText(contents.data, *section, key, value);
    switch (edit.status) {
    case ProfileEditStatus::Refused:
        return false;
    case ProfileEditStatus::Unchanged:
        return true;
    case ProfileEditStatus::Changed:
        break;
    }
    const struct stat* old = contents.state == FileState::Read ? &contents.info : nullptr;
    return replaceFile(target, edit.text, old, *fileCalls());
}

// ---- The system calls of a write ----

ssize_t ProfileFileCalls::write(int fd, const void* data, size_t size)
{
    return ::write(fd, data, size);
}

int ProfileFileCalls::fsync(int fd)
{
    return ::fsync(fd);
}

int ProfileFileCalls::rename(const char* from, const char* to)
{
    return ::rename(from, to);
}

std::unique_ptr<ProfileFileCalls> setProfileFileCalls(std::unique_ptr<ProfileFileCalls> calls)
{
    if (!calls)
        calls = std::make_unique<ProfileFileCalls>();
    std::lock_guard lock{writeMutex()};
    fileCalls().swap(calls);
    return calls;
}

}  // namespace win
