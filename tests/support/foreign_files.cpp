/*
 * Builds the files, links and locks of another user that the suite's writers are tested against.
 * plantCases lists the rows; a PlantedScene makes one row's folder, victim file and planted thing
 * inside its own temp folder, then tells whether they survived the write. LockHolder keeps a flock
 * in a forked child, kept in step through two pipes, and returnsWithin times a call that may block
 * while opening a FIFO.
 */
#include "tests/support/foreign_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <condition_variable>
#include <mutex>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace testsupport {

bool canPlantForeignFiles()
{
    return ::geteuid() == 0;
}

void makeFolder(const std::filesystem::path& path, mode_t mode)
{
    // An existing folder is no error; chmod follows because the creation mode passes through the
    // umask, and the sticky and set-group-ID bits must stand exactly.
    std::filesystem::create_directory(path);
    if (::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot set the mode of " + path.string());
}

void writeFileBytes(const std::filesystem::path& path, std::string_view bytes, mode_t mode)
{
    // The temporary stream is closed at the end of this statement, so the bytes are written before
    // chmod runs.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    if (::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot set the mode of " + path.string());
}

std::string readFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void plantForeignLink(const std::filesystem::path& path, const std::filesystem::path& target)
{
    std::filesystem::create_symlink(target, path);
    // lchown changes the link itself; chown would follow it and give the victim's file away
    // instead.
    if (::lchown(path.c_str(), kOtherUser, kOtherGroup) != 0)
        throw std::runtime_error("cannot give " + path.string() + " away");
}

void plantForeignFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode)
{
    writeFileBytes(path, bytes, mode);
    if (::chown(path.c_str(), kOtherUser, kOtherGroup) != 0 || ::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot give " + path.string() + " away");
}

LockHolder::LockHolder(const std::filesystem::path& file, bool asOtherUser,
                       std::chrono::seconds longest)
{
    int ready[2];
    int release[2];
    // ready carries the child's 'y' once it holds the lock; closing release's write end tells the
    // child to let go.
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipes for the lock holder");
    const std::string name = file.string();
    if (asOtherUser) {
        // The file is the other user's; who holds the lock on it makes no difference to flock.
        if (!std::filesystem::exists(file))
            writeFileBytes(file, "", 0644);
        if (::chown(name.c_str(), kOtherUser, kOtherGroup) != 0)
            throw std::runtime_error("cannot give " + name + " away");
    }
    m_child = ::fork();
    if (m_child == 0) {
        // Only async-signal-safe calls from here: the test program has threads.
        ::close(ready[0]);
        ::close(release[1]);
        // O_NOFOLLOW makes the open fail on a symbolic link at the path, and the child then exits
        // with status 1.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            ::_exit(1);
        const char yes = 'y';
        if (::write(ready[1], &yes, 1) != 1)
            ::_exit(1);
        ::alarm(static_cast<unsigned>(longest.count()));
        // The alarm above sends SIGALRM after `longest` seconds; unless that signal is handled, it
        // ends the child and the lock goes with it.
        char ignored;
        (void)::read(release[0], &ignored, 1);  // returns when the parent lets go
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    char answer = 0;
    // The parent's copy of ready[1] is already closed, so a child that dies before writing makes
    // this read return 0 instead of blocking; a failed fork skips the read.
    m_holding = m_child > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
}

LockHolder::~LockHolder()
{
    // Closing first lets the child's read return 0 and the child exit; waiting before that would
    // block until the alarm.
    if (m_release >= 0)
        ::close(m_release);
    if (m_child > 0) {
        int status = 0;
        ::waitpid(m_child, &status, 0);
    }
}

bool returnsWithin(std::chrono::milliseconds limit, const std::filesystem::path& fifo,
                   const std::function<void()>& call)
{
    // The call runs on this thread, as the suite's calls run on the window's; a watchdog frees
    // it when it hangs.
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (changed.wait_for(lock, limit, [&] { return finished; }))
            return;
        // A reader lets a writer's open of the pipe return; it stays open until the call ends,
        // so the writes land in the pipe's buffer instead of raising SIGPIPE.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        changed.wait(lock, [&] { return finished; });
        if (reader >= 0)
            ::close(reader);
    });
    const auto start = std::chrono::steady_clock::now();
    call();
    const auto took = std::chrono::steady_clock::now() - start;
    {
        std::lock_guard lock(mutex);
        // finished is set under the mutex before the notify, so the watchdog cannot miss a call
        // that ends early.
        finished = true;
    }
    changed.notify_all();
    watchdog.join();
    // A call the watchdog had to free took at least limit, so it counts as not returning.
    return took < limit;
}

std::vector<PlantCase> plantCases()
{
    // Columns: name, folder kind, what is planted, whether the write may reach the file, and
    // whether root is needed. Only the user's own link in a private folder may be followed.
    return {
        {"ForeignLinkInStickyFolder", kStickyFolder, Planted::ForeignLinkToVictim, false, true},
        {"ForeignLinkInGroupFolder", kGroupFolder, Planted::ForeignLinkToVictim, false, true},
        {"ForeignLinkInPrivateFolder", kPrivateFolder, Planted::ForeignLinkToVictim, false, true},
        {"ForeignFileInStickyFolder", kStickyFolder, Planted::ForeignFile, false, true},
        {"ForeignFileInGroupFolder", kGroupFolder, Planted::ForeignFile, false, true},
        {"OwnLinkInStickyFolder", kStickyFolder, Planted::OwnLinkToVictim, false, false},
        {"OwnLinkInPrivateFolderIsFollowed", kPrivateFolder, Planted::OwnLinkToVictim, true, false},
    };
}

// Members initialise in declaration order: m_root comes first, so its path exists for m_folder,
// and m_folder comes before m_target. The victim lies outside the row's folder, directly in the
// temp root.
PlantedScene::PlantedScene(const PlantCase& row, std::string_view name)
    : m_planted(row.planted),
      m_folder(m_root.path() / row.folder.name),
      m_victim(m_root.path() / "victim.ini"),
      m_target(m_folder / std::string(name))
{
    makeFolder(m_folder, row.folder.mode);
    writeFileBytes(m_victim, kVictimBytes, 0600);
    switch (row.planted) {
    case Planted::ForeignLinkToVictim: plantForeignLink(m_target, m_victim); break;
    case Planted::ForeignFile: plantForeignFile(m_target, kForeignBytes, 0666); break;
    case Planted::OwnLinkToVictim: std::filesystem::create_symlink(m_victim, m_target); break;
    }
}

bool PlantedScene::victimUntouched() const
{
    return readFileBytes(m_victim) == kVictimBytes;
}

bool PlantedScene::foreignFileUntouched() const
{
    // Rows that planted no foreign file pass at once.
    return m_planted != Planted::ForeignFile || readFileBytes(m_target) == kForeignBytes;
}

bool PlantedScene::plantedUntouched() const
{
    if (m_planted == Planted::ForeignFile)
        return foreignFileUntouched();
    // The error_code overloads turn a missing or replaced target into false instead of an
    // exception; the stored link text must equal the victim's path exactly.
    std::error_code error;
    return std::filesystem::is_symlink(m_target, error) &&
           std::filesystem::read_symlink(m_target, error) == m_victim;
}

std::string PlantedScene::victimBytes() const
{
    return readFileBytes(m_victim);
}

// gtest calls PrintTo to name a parameter value in its messages.
void PrintTo(const PlantCase& row, std::ostream* out)
{
    *out << row.name;
}

void PrintTo(const FolderKind& folder, std::ostream* out)
{
    *out << folder.name;
}

}  // namespace testsupport
