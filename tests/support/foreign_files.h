#pragma once
// Files, links, pipes and locks of another user, for tests of the files the suite writes on its
// own account. Giving a file away needs root: tests that plant another user's things skip when
// they run as anyone else. The other user is a user id no account has.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_folder.h"

namespace testsupport {

inline constexpr uid_t kOtherUser = 4242;
inline constexpr gid_t kOtherGroup = 4242;

// Whether this process may give files to another user.
bool canPlantForeignFiles();

// The folders a file the suite writes may lie in: shared with a sticky bit, shared with its
// group, or the user's alone.
struct FolderKind {
    const char* name;
    mode_t mode;
    bool shared;
};
inline constexpr FolderKind kStickyFolder{"Sticky1777", 01777, true};
inline constexpr FolderKind kGroupFolder{"Group2775", 02775, true};
inline constexpr FolderKind kPrivateFolder{"Private0700", 0700, false};

// Makes a folder with exactly this mode, whatever the umask.
void makeFolder(const std::filesystem::path& path, mode_t mode);

// Creates (or replaces) a file with exactly these bytes and this mode.
void writeFileBytes(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);

// The bytes of a file; empty when it cannot be read.
std::string readFileBytes(const std::filesystem::path& path);

// A symbolic link at path to target, owned by the other user.
void plantForeignLink(const std::filesystem::path& path, const std::filesystem::path& target);

// A regular file of the other user with these bytes and this mode.
void plantForeignFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// An exclusive flock on a file, held by a child process until the object goes or at most for
// `longest`. The file is created when missing, and given to the other user when asked.
class LockHolder {
public:
    explicit LockHolder(const std::filesystem::path& file, bool asOtherUser = false,
                        std::chrono::seconds longest = std::chrono::seconds{5});
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // False when the child could not take the lock.
    bool holding() const { return m_holding; }

private:
    pid_t m_child = -1;
    int m_release = -1;
    bool m_holding = false;
};

// Runs call on this thread and tells whether it returned within `limit`. A call stuck opening a
// pipe for writing is freed meanwhile by opening the pipe for reading until it returns, so that
// a failing test still ends.
bool returnsWithin(std::chrono::milliseconds limit, const std::filesystem::path& fifo,
                   const std::function<void()>& call);

// What another user (or the user) put under a file's name before the suite writes it.
enum class Planted {
    ForeignLinkToVictim,  // the other user's link to the user's own private file
    ForeignFile,          // the other user's file, writable by all
    OwnLinkToVictim,      // the user's own link to the user's own private file
};

// One row of the tables the writers share: where, what was planted, and whether the write
// may reach the file (through the link, or into the file).
struct PlantCase {
    const char* name;
    FolderKind folder;
    Planted planted;
    bool reaches;
    bool needsRoot;
};

// The rows every writer of the suite's own files must pass.
std::vector<PlantCase> plantCases();

// The world of one row: a private temp folder holding the victim's file and the folder of the
// row's kind, with the row's thing planted under `name` in it.
class PlantedScene {
public:
    PlantedScene(const PlantCase& row, std::string_view name);

    // The path the suite is told to write.
    const std::filesystem::path& target() const { return m_target; }
    const std::filesystem::path& folder() const { return m_folder; }
    // Whether the victim's file, or the other user's file, still holds what it held.
    bool victimUntouched() const;
    bool foreignFileUntouched() const;
    // Whether what was planted still stands as it was (a link still a link to the victim).
    bool plantedUntouched() const;
    std::string victimBytes() const;

    static constexpr std::string_view kVictimBytes = "[Mine]\r\nsecret=kept\r\n";
    static constexpr std::string_view kForeignBytes = "the other user's own text\n";

private:
    TempFolder m_root{"bulwark-planted"};
    Planted m_planted;
    std::filesystem::path m_folder;
    std::filesystem::path m_victim;
    std::filesystem::path m_target;
};

// Writes the row's or the folder's name into a failing test's message.
void PrintTo(const PlantCase& row, std::ostream* out);
void PrintTo(const FolderKind& folder, std::ostream* out);

}  // namespace testsupport
