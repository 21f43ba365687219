// Opening the suite's own files: links, other users' files, pipes and locks, in folders others
// can write and in private ones.

#include "platform/runtime/own_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/foreign_files.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::PlantCase;
using testsupport::PlantedScene;

// Appends through the helper as a log does; true when the bytes went in.
bool appendOwn(const fs::path& path, std::string_view bytes)
{
    // True only when the open is accepted and a single write takes every byte; a partial write
    // counts as failure and is not retried.
    vb::OwnFileResult file = vb::openOwnFile(path.string(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (!file.ok())
        return false;
    return ::write(file.fd.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Parameterised over the planted scenes from testsupport; each row says whether appending is meant
// to reach the target.
class OwnFilePlanted : public testing::TestWithParam<PlantCase> {};

// Each scene plants something at the target name and says whether the append must reach it. When
// it reaches, the file behind the name must have changed; when it does not, that file must keep
// its bytes. Either way the planted thing stays as it was. A refused row is then opened again to
// check that it fails with EACCES and the NotOwn refusal, which tells a refusal apart from a plain
// open error.
TEST_P(OwnFilePlanted, AppendReachesOnlyWhatTheFoldersRulesAllow)
{
    const PlantCase& row = GetParam();
    // Rows that give files to another user are skipped when this process cannot do so, instead of
    // failing.
    if (row.needsRoot && !testsupport::canPlantForeignFiles())
        GTEST_SKIP() << "giving files to another user needs root";
    PlantedScene scene(row, "own.log");
    const bool appended = appendOwn(scene.target(), "record\n");
    EXPECT_EQ(appended, row.reaches);
    EXPECT_EQ(scene.victimUntouched(), !row.reaches) << scene.victimBytes();
    EXPECT_TRUE(scene.plantedUntouched());
    if (!row.reaches) {
        vb::OwnFileResult file = vb::openOwnFile(scene.target().string(), O_WRONLY | O_APPEND | O_CREAT);
        EXPECT_EQ(file.failure.error, EACCES) << file.failure.reason;
        EXPECT_EQ(file.failure.refusal, vb::OwnFileRefusal::NotOwn);
    }
}

INSTANTIATE_TEST_SUITE_P(OwnFile, OwnFilePlanted, testing::ValuesIn(testsupport::plantCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The rows whose file must not be reached.
std::vector<PlantCase> refusedRows()
{
    std::vector<PlantCase> rows;
    // Filters the same table so the truncating test runs only on rows where appending was refused.
    for (const PlantCase& row : testsupport::plantCases())
        if (!row.reaches)
            rows.push_back(row);
    return rows;
}

class OwnFileRefused : public testing::TestWithParam<PlantCase> {};

// O_TRUNC would empty whatever the open reaches, so for each refused row the open must fail before
// anything is cut, and both the file behind the name and the other user's file keep their bytes.
TEST_P(OwnFileRefused, EmptyingNeverTouchesWhatIsRefused)
{
    const PlantCase& row = GetParam();
    if (row.needsRoot && !testsupport::canPlantForeignFiles())
        GTEST_SKIP() << "giving files to another user needs root";
    PlantedScene scene(row, "capture.rtf");
    EXPECT_FALSE(vb::openOwnFile(scene.target().string(), O_WRONLY | O_CREAT | O_TRUNC).ok());
    EXPECT_TRUE(scene.victimUntouched());
    EXPECT_TRUE(scene.foreignFileUntouched());
}

INSTANTIATE_TEST_SUITE_P(OwnFile, OwnFileRefused, testing::ValuesIn(refusedRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs the same checks in a sticky folder, a group folder and a private one; each FolderKind gives
// a name, a mode, and a shared flag saying whether other users may write there.
class OwnFileFolders : public testing::TestWithParam<testsupport::FolderKind> {
protected:
    // Made with the kind's mode on first use under this test's temporary root, then reused by
    // later calls in the same test.
    fs::path folder()
    {
        const fs::path path = m_root.path() / GetParam().name;
        if (!fs::exists(path))
            testsupport::makeFolder(path, GetParam().mode);
        return path;
    }

    // gtest builds a new fixture for each test, so each test gets its own root.
    testsupport::TempFolder m_root{"bulwark-own"};
};

// Both records end up in the file, so in every folder kind the second open accepts the file the
// first one made. Reopening with O_TRUNC reports that nothing was created and leaves the file
// empty.
TEST_P(OwnFileFolders, ANewFileIsMadeWithTheModeAskedAndAnOwnFileIsWrittenAgain)
{
    const fs::path log = folder() / "new.log";
    ASSERT_TRUE(appendOwn(log, "one\n"));
    ASSERT_TRUE(appendOwn(log, "two\n"));
    EXPECT_EQ(testsupport::readFileBytes(log), "one\ntwo\n");
    vb::OwnFileResult again = vb::openOwnFile(log.string(), O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_TRUE(again.ok()) << again.failure.reason;
    EXPECT_FALSE(again.created);
    EXPECT_EQ(fs::file_size(log), 0u);
}

// Opening a FIFO that has no peer can block, so returnsWithin bounds each open by two seconds.
// Every access mode, read-only included, must be refused at once with EACCES and the NotAFile
// refusal.
TEST_P(OwnFileFolders, AFifoWithoutAReaderFailsAtOnceAsAPathThatCannotBeWritten)
{
    const fs::path fifo = folder() / "pipe.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (int flags : {O_WRONLY | O_APPEND | O_CREAT, O_RDWR | O_CREAT, O_RDONLY}) {
        SCOPED_TRACE(flags);
        vb::OwnFileResult file;
        const bool returned = testsupport::returnsWithin(2s, fifo, [&] {
            file = vb::openOwnFile(fifo.string(), flags);
        });
        EXPECT_TRUE(returned);
        EXPECT_FALSE(file.ok());
        EXPECT_EQ(file.failure.error, EACCES);
        EXPECT_EQ(file.failure.refusal, vb::OwnFileRefusal::NotAFile);
    }
}

// The hard link puts an own file under a second name. Where others may write, the helper refuses
// it and original keeps one line; in the private folder the append reaches the same bytes through
// the second name.
TEST_P(OwnFileFolders, AFileWithASecondNameIsWrittenOnlyWhereNoOtherUserWrites)
{
    const fs::path original = m_root.path() / "original.log";
    testsupport::writeFileBytes(original, "mine\n");
    const fs::path second = folder() / "second.log";
    fs::create_hard_link(original, second);
    EXPECT_EQ(appendOwn(second, "more\n"), !GetParam().shared);
    EXPECT_EQ(testsupport::readFileBytes(original), GetParam().shared ? "mine\n" : "mine\nmore\n");
}

INSTANTIATE_TEST_SUITE_P(OwnFile, OwnFileFolders,
                         testing::Values(testsupport::kStickyFolder, testsupport::kGroupFolder,
                                         testsupport::kPrivateFolder),
                         [](const auto& info) { return std::string(info.param.name); });

// With the folder read-only, an existing own file still takes an append, because writing to a file
// needs no write permission on its folder. Making a new file there fails with EACCES. The
// superuser ignores the folder's bits, hence the skip.
TEST(OwnFile, AnOwnFileInAFolderTheUserMayNotWriteIsStillWritten)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "a folder's write bits do not bind the superuser";
    testsupport::TempFolder root("bulwark-own");
    const fs::path closed = root.path() / "closed";
    testsupport::makeFolder(closed, 0700);
    testsupport::writeFileBytes(closed / "kept.log", "one\n");
    ASSERT_EQ(::chmod(closed.c_str(), 0500), 0);
    EXPECT_TRUE(appendOwn(closed / "kept.log", "two\n"));
    vb::OwnFileResult missing = vb::openOwnFile((closed / "new.log").string(), O_WRONLY | O_CREAT);
    EXPECT_EQ(missing.failure.error, EACCES) << missing.failure.reason;
    ::chmod(closed.c_str(), 0700);
    EXPECT_EQ(testsupport::readFileBytes(closed / "kept.log"), "one\ntwo\n");
}

// A folder owned by another user counts as shared even with mode 0755, so a link in it to an own
// file is not followed and the file keeps its bytes.
TEST(OwnFile, AFolderOwnedByAnotherUserCountsAsShared)
{
    if (!testsupport::canPlantForeignFiles())
        GTEST_SKIP() << "giving folders to another user needs root";
    testsupport::TempFolder root("bulwark-own");
    const fs::path theirs = root.path() / "theirs";
    testsupport::makeFolder(theirs, 0755);
    ASSERT_EQ(::chown(theirs.c_str(), testsupport::kOtherUser, testsupport::kOtherGroup), 0);
    const fs::path victim = root.path() / "victim.log";
    testsupport::writeFileBytes(victim, "mine\n");
    fs::create_symlink(victim, theirs / "own.log");
    EXPECT_FALSE(appendOwn(theirs / "own.log", "record\n"));
    EXPECT_EQ(testsupport::readFileBytes(victim), "mine\n");
}

// Links are judged hop by hop. first.log sits in the private root and is followed, but it leads to
// next.log in the sticky shared folder, which is refused, so victim keeps its bytes.
TEST(OwnFile, AChainOfOwnLinksIsJudgedAtEachFolder)
{
    // A private link into a shared folder, where another link waits: the second is not followed.
    testsupport::TempFolder root("bulwark-own");
    const fs::path shared = root.path() / "shared";
    testsupport::makeFolder(shared, 01777);
    const fs::path victim = root.path() / "victim.log";
    testsupport::writeFileBytes(victim, "mine\n");
    fs::create_symlink(victim, shared / "next.log");
    fs::create_symlink(shared / "next.log", root.path() / "first.log");
    EXPECT_FALSE(appendOwn(root.path() / "first.log", "record\n"));
    EXPECT_EQ(testsupport::readFileBytes(victim), "mine\n");

    // Into a shared folder to a name that is free, the file is made there.
    fs::create_symlink(shared / "free.log", root.path() / "dangling.log");
    EXPECT_TRUE(appendOwn(root.path() / "dangling.log", "record\n"));
    EXPECT_EQ(testsupport::readFileBytes(shared / "free.log"), "record\n");
}

// resolveOwnName follows a link in the private root to its target and says the target exists. A
// link in the setgid group-writable folder is refused as NotOwn. A free name in that folder
// resolves without error, but is flagged as missing and as lying in a shared folder.
TEST(OwnFile, ANameResolvesThroughOwnLinksOnlyInPrivateFolders)
{
    testsupport::TempFolder root("bulwark-own");
    const fs::path shared = root.path() / "shared";
    testsupport::makeFolder(shared, 02775);
    const fs::path real = root.path() / "real.ini";
    testsupport::writeFileBytes(real, "[s]\n");
    fs::create_symlink(real, root.path() / "link.ini");
    fs::create_symlink(real, shared / "link.ini");

    const vb::OwnName privateName = vb::resolveOwnName((root.path() / "link.ini").string());
    ASSERT_TRUE(privateName.ok()) << privateName.failure.reason;
    EXPECT_EQ(privateName.path, real.string());
    EXPECT_TRUE(privateName.exists);

    const vb::OwnName sharedName = vb::resolveOwnName((shared / "link.ini").string());
    EXPECT_FALSE(sharedName.ok());
    EXPECT_EQ(sharedName.failure.refusal, vb::OwnFileRefusal::NotOwn);

    const vb::OwnName missing = vb::resolveOwnName((shared / "new.ini").string());
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing.exists);
    EXPECT_TRUE(missing.sharedFolder);
}

// ---- Locks ----

TEST(OwnFile, ALockHeldByAnotherProcessIsWaitedOnForAboutASecond)
{
    // LockHolder holds the lock from outside this open, so the open succeeds, but lockOwnFile with
    // its default wait must give up after between 0.9 and 2 seconds.
    testsupport::TempFolder root("bulwark-own");
    const fs::path file = root.path() / "held.lock";
    testsupport::LockHolder holder(file);
    ASSERT_TRUE(holder.holding());
    vb::OwnFileResult lock = vb::openOwnFile(file.string(), O_RDWR | O_CREAT);
    ASSERT_TRUE(lock.ok()) << lock.failure.reason;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(vb::lockOwnFile(lock.fd.get()));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 900ms);
    EXPECT_LT(waited, 2s);
}

// A name that turns into a link between the exclusive try and the open of what is there.
class OwnSwappingCalls : public vb::OwnFileCalls {
public:
    explicit OwnSwappingCalls(fs::path victim) : m_victim(std::move(victim)) {}
    // Only the first creating open is intercepted. It plants a link to victim under that very name
    // and fails as though the name had just been taken, so the helper's next step, opening what is
    // now there, meets the link.
    int openat(int folder, const char* name, int flags, mode_t mode) override
    {
        if ((flags & O_CREAT) != 0 && !m_swapped) {
            m_swapped = true;
            ::symlinkat(m_victim.c_str(), folder, name);
            // EEXIST is what an exclusive create reports when the name already exists, which sends
            // the helper on to open the existing entry.
            errno = EEXIST;
            return -1;
        }
        // All other calls go to the base class's real system call.
        return vb::OwnFileCalls::openat(folder, name, flags, mode);
    }

private:
    fs::path m_victim;
    bool m_swapped = false;
};

// Installs a replacement set of system calls for one scope and installs the previous set again on
// destruction, so a test's overrides do not reach later tests. Copying is deleted because two
// copies would each put back the saved set.
class OwnCallsScope {
public:
    explicit OwnCallsScope(std::unique_ptr<vb::OwnFileCalls> calls)
        : m_saved(vb::setOwnFileCalls(std::move(calls)))
    {
    }
    ~OwnCallsScope() { vb::setOwnFileCalls(std::move(m_saved)); }
    OwnCallsScope(const OwnCallsScope&) = delete;
    OwnCallsScope& operator=(const OwnCallsScope&) = delete;

private:
    std::unique_ptr<vb::OwnFileCalls> m_saved;
};

// In the sticky shared folder, a link slipped in between the exclusive create and the open of the
// existing name must still be refused, so victim keeps its bytes.
TEST(OwnFile, ALinkSlippedInDuringTheOpenIsNotFollowedWhereOthersWrite)
{
    testsupport::TempFolder root("bulwark-own");
    const fs::path shared = root.path() / "shared";
    testsupport::makeFolder(shared, 01777);
    const fs::path victim = root.path() / "victim.log";
    testsupport::writeFileBytes(victim, "mine\n");
    OwnCallsScope calls(std::make_unique<OwnSwappingCalls>(victim));
    EXPECT_FALSE(appendOwn(shared / "race.log", "record\n"));
    EXPECT_EQ(testsupport::readFileBytes(victim), "mine\n");
}

// A lock nobody ever grants: the wait ends by the clock, and it asked more than once.
class OwnNeverLockCalls : public vb::OwnFileCalls {
public:
    // Fails as busy every time, as a non-blocking flock does while another holds the lock, and
    // counts each attempt.
    int flock(int, int) override
    {
        ++tries;
        errno = EWOULDBLOCK;
        return -1;
    }
    // Static so the test can read the count after the object has been handed to the installed
    // calls; the test resets it before use.
    static inline int tries = 0;
};

// With a 300 ms limit and a lock that is never granted, lockOwnFile returns false after at least
// 300 ms and well within a second. Having tried more than twice shows that it polls rather than
// blocking in one call.
TEST(OwnFile, TheLockWaitEndsByTheClockWhateverTheHolderDoes)
{
    testsupport::TempFolder root("bulwark-own");
    vb::OwnFileResult lock = vb::openOwnFile((root.path() / "x.lock").string(), O_RDWR | O_CREAT);
    ASSERT_TRUE(lock.ok());
    OwnNeverLockCalls::tries = 0;
    OwnCallsScope calls(std::make_unique<OwnNeverLockCalls>());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(vb::lockOwnFile(lock.fd.get(), 300ms));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 1s);
    EXPECT_GT(OwnNeverLockCalls::tries, 2);
}

}  // namespace
