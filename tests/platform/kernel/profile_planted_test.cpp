// Settings writes where others can write the folder: planted links, other users' files and
// lock files held by other processes.

#include "platform/kernel/profile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/foreign_files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::PlantCase;
using testsupport::PlantedScene;

// Names of the entries directly in folder, without recursing, used to check that a write left no
// lock or temporary file beside the settings file.
std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Runs once per case from plantCases(); each case says whether the write should reach the planted
// file and whether setting it up needs root.
class ProfilePlanted : public testing::TestWithParam<PlantCase> {};

TEST_P(ProfilePlanted, AWriteReachesOnlyWhatTheFoldersRulesAllow)
{
    const PlantCase& row = GetParam();
    // Cases that must give files to another user are skipped, not failed, when that cannot be
    // done.
    if (row.needsRoot && !testsupport::canPlantForeignFiles())
        GTEST_SKIP() << "giving files to another user needs root";
    PlantedScene scene(row, "tool.ini");
    const bool written = win::WritePrivateProfileString("Recent Files", "1", "/planted/path",
                                                        scene.target().string());
    // The write must succeed exactly when the case says it reaches, and only then may the victim
    // file change; its bytes are streamed for the failure message.
    EXPECT_EQ(written, row.reaches);
    EXPECT_EQ(scene.victimUntouched(), !row.reaches) << scene.victimBytes();
    if (row.reaches) {
        // A write that reaches appends the new section after the victim's bytes, in CR LF lines.
        EXPECT_EQ(scene.victimBytes(), std::string(PlantedScene::kVictimBytes) +
                                           "\r\n[Recent Files]\r\n1=/planted/path\r\n");
        EXPECT_TRUE(fs::is_symlink(scene.target())) << "the user's own link stays a link";
    } else {
        EXPECT_TRUE(scene.plantedUntouched());
    }
    // Nothing of the write is left beside the file, whichever way it went.
    EXPECT_EQ(namesIn(scene.folder()), std::set<std::string>{"tool.ini"});
}

// The case's name becomes the test's name, so each planted scene shows on its own in the results.
INSTANTIATE_TEST_SUITE_P(Profile, ProfilePlanted, testing::ValuesIn(testsupport::plantCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class ProfileFolders : public testing::TestWithParam<testsupport::FolderKind> {
protected:
    ProfileFolders()
    {
        testsupport::makeFolder(m_folder, GetParam().mode);
    }
    std::string file(std::string_view name) const { return (m_folder / std::string(name)).string(); }

    testsupport::TempFolder m_root{"bulwark-profile"};
    // m_root is declared first and so built first, because m_folder needs its path; the
    // constructor body then creates the folder with the case's mode.
    fs::path m_folder = m_root.path() / GetParam().name;
};

TEST_P(ProfileFolders, AWriteLeavesOnlyTheFileBehind)
{
    ASSERT_TRUE(win::WritePrivateProfileString("s", "k", "1", file("tool.ini")));
    ASSERT_TRUE(win::WritePrivateProfileString("s", "k", "2", file("tool.ini")));
    EXPECT_EQ(testsupport::readFileBytes(file("tool.ini")), "[s]\r\nk=2\r\n");
    EXPECT_EQ(namesIn(m_folder), std::set<std::string>{"tool.ini"});
}

TEST_P(ProfileFolders, ALockHeldByAnotherProcessFailsTheWriteWithinTwoSeconds)
{
    testsupport::writeFileBytes(file("tool.ini"), "[s]\r\nk=1\r\n", 0600);
    // Another process holds the lock of the lock file, so the write must report failure rather
    // than wait for it.
    testsupport::LockHolder holder(file(".tool.ini.lock"));
    ASSERT_TRUE(holder.holding());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(win::WritePrivateProfileString("s", "k", "2", file("tool.ini")));
    // Two seconds bound how long the failed write may wait, and the file keeps its old value.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(testsupport::readFileBytes(file("tool.ini")), "[s]\r\nk=1\r\n");
}

TEST_P(ProfileFolders, ALockFileOfAnotherUserFailsTheWriteAtOnceWhereOthersWrite)
{
    if (!testsupport::canPlantForeignFiles())
        GTEST_SKIP() << "a lock of another user needs root";
    testsupport::writeFileBytes(file("tool.ini"), "[s]\r\nk=1\r\n", 0600);
    // Here the lock file belongs to another user, which needs root to set up; in each folder kind
    // the write fails within two seconds and the old value stays.
    testsupport::LockHolder holder(file(".tool.ini.lock"), true);
    ASSERT_TRUE(holder.holding());
    const auto start = std::chrono::steady_clock::now();
    const bool written = win::WritePrivateProfileString("s", "k", "2", file("tool.ini"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(written);
    EXPECT_EQ(testsupport::readFileBytes(file("tool.ini")), "[s]\r\nk=1\r\n");
}

// Each folder test runs once for each of the three kinds kStickyFolder, kGroupFolder and
// kPrivateFolder.
INSTANTIATE_TEST_SUITE_P(Profile, ProfileFolders,
                         testing::Values(testsupport::kStickyFolder, testsupport::kGroupFolder,
                                         testsupport::kPrivateFolder),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
