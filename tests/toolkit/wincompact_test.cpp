// The helper module's version tests, directories, application paths and path texts.

#include "toolkit/wincompact.h"

#include "platform/kernel/sysinfo.h"
#include "platform/runtime/app.h"
#include "platform/runtime/files.h"
#include "tests/support/fake_system.h"
#include "tests/support/temp_folder.h"
#include "tests/support/windows_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using testsupport::CurrentFolder;
using testsupport::TempFolder;
using testsupport::WindowsDirectoryGuard;

// Keeps the application facts a test changes and puts them back.
class AppFactsGuard {
public:
    // Copies every application fact when the guard is made and assigns the copy back when it goes,
    // so a test that changes Path or HelpFile leaves the next test the facts it found; copying is
    // deleted so the restore happens once.
    AppFactsGuard() : m_saved(vb::App()) {}
    ~AppFactsGuard() { vb::App() = m_saved; }
    AppFactsGuard(const AppFactsGuard&) = delete;
    AppFactsGuard& operator=(const AppFactsGuard&) = delete;

private:
    vb::AppFacts m_saved;
};

// ---- version tests ----

struct VersionRow {
    const char* system;
    uint32_t word;
    bool win95, nt4, nt3, nt, old;
    double version;
    const char* name;
};

TEST(WinVersion, EachTestAndNameFollowTheVersionWord)
{
    // Each row pairs a version word with what every test should answer for it; the Windows 98 row
    // expects the same answers as Windows 95, and the Windows 2000 and Win32s rows expect the NT 3
    // answers.
    const VersionRow rows[] = {
        {"NT 4.0", 0x05650004, true, true, false, true, false, 4, "Windows NT 4"},
        {"Windows 95", 0x83B60004, true, false, false, false, false, 3.95, "Windows 95"},
        {"Windows 98 (4.10)", 0xC0000A04, true, false, false, false, false, 3.95, "Windows 95"},
        {"NT 3.51", 0x04213303, false, false, true, true, false, 3.51, "Windows NT 3"},
        {"Windows 2000", 0x08930005, false, false, true, true, false, 3.51, "Windows NT 3"},
        {"Win32s on 3.1", 0x80000A03, false, false, true, true, false, 3.51, "Windows NT 3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.system);
        EXPECT_EQ(IsWin95(row.word), row.win95);
        EXPECT_EQ(IsWinNT4(row.word), row.nt4);
        EXPECT_EQ(IsWinNT3(row.word), row.nt3);
        EXPECT_EQ(IsWinNT(row.word), row.nt);
        EXPECT_EQ(IsOldWindows(row.word), row.old);
        EXPECT_DOUBLE_EQ(WinVersion(row.word), row.version);
        EXPECT_EQ(WinName(row.word), row.name);
    }
    // These three take no word, and the expected answers here do not depend on any row.
    EXPECT_FALSE(IsWin31());
    EXPECT_FALSE(IsWFW());
    EXPECT_EQ(WinType(), "32-bit Windows");
}

TEST(WinVersion, RunningSystemIsWindowsNt4WhateverTheKernel)
{
    // The fake system stands in for the running machine; only its kernel release changes between
    // rounds, and every answer stays NT 4.
    win::fakes::FakeSystem system;
    for (const char* release : {"6.1.0-18-amd64", "3.2.0", "5.0.0"}) {
        SCOPED_TRACE(release);
        system.kernelRelease = release;
        EXPECT_TRUE(IsWinNT4());
        // IsWin95 is also true here, so a caller cannot tell the two families apart by that test
        // alone.
        EXPECT_TRUE(IsWin95()) << "major version 4 on either family";
        EXPECT_FALSE(IsWinNT3());
        EXPECT_TRUE(IsWinNT());
        EXPECT_FALSE(IsOldWindows());
        EXPECT_DOUBLE_EQ(WinVersion(), 4);
        EXPECT_EQ(WinName(), "Windows NT 4");
    }
}

// ---- directories ----

TEST(WinDirectories, EndInSlashAndAreSlashAloneWhenNoneFits)
{
    // The third row makes a 256-character Windows folder, which comes back as "/", and a
    // 255-character system folder, which comes back with its slash added, so the limit lies
    // between those two lengths.
    struct Row {
        std::string windows, system;
        std::string expectedWindows, expectedSystem;
    } rows[] = {
        {"/srv/win", "/srv/win/system32", "/srv/win/", "/srv/win/system32/"},
        {"/", "/", "/", "/"},
        // 256 characters with the terminator do not fit the buffer: the system reports none.
        {"/" + std::string(255, 'w'), "/" + std::string(254, 's'), "/",
         "/" + std::string(254, 's') + "/"},
    };
    for (const auto& row : rows) {
        // The guard sets both folders for one round only and restores them when the round's scope
        // ends.
        WindowsDirectoryGuard guard(row.windows, row.system);
        EXPECT_EQ(GetWindowsDir(), row.expectedWindows) << row.windows.size() << " characters";
        EXPECT_EQ(GetSystemDir(), row.expectedSystem) << row.system.size() << " characters";
    }
}

// A trailing slash is dropped, so "/opt/tools/" gives "/opt/tools" and the root "/" gives the
// empty string.
TEST(WinAppPaths, AppPathDropsTheRootsSlash)
{
    AppFactsGuard saved;
    struct Row {
        const char* path;
        const char* expected;
    } rows[] = {{"/opt/tarnwick/bin", "/opt/tarnwick/bin"}, {"/", ""}, {"/opt/tools/", "/opt/tools"}};
    for (const auto& row : rows) {
        vb::App().Path = row.path;
        EXPECT_EQ(appPath(), row.expected) << row.path;
    }
}

// Only the help file's name after its last slash is kept and placed after the executable's folder;
// with the root folder this gives "/X.HLP" rather than "//X.HLP", and an empty help file leaves
// just the folder and a slash.
TEST(WinAppPaths, FixHelpFileMovesTheHelpFileBesideTheExecutable)
{
    AppFactsGuard saved;
    struct Row {
        const char* exeFolder;
        const char* helpFile;
        const char* expected;
    } rows[] = {
        {"/opt/tools", "/build/help/X.HLP", "/opt/tools/X.HLP"},
        {"/", "/build/help/X.HLP", "/X.HLP"},
        {"/opt/tools", "X.HLP", "/opt/tools/X.HLP"},
        {"/opt/tools", "", "/opt/tools/"},
    };
    for (const auto& row : rows) {
        vb::App().Path = row.exeFolder;
        vb::App().HelpFile = row.helpFile;
        FixHelpFile();
        EXPECT_EQ(vb::App().HelpFile, row.expected) << row.exeFolder << " + " << row.helpFile;
    }
}

TEST(WinAppPaths, ProductTextsComeFromTheApplication)
{
    AppFactsGuard saved;
    vb::App().FileDescription = "Process tracer for 32-bit programs";
    EXPECT_EQ(ProductDescription(), "Process tracer for 32-bit programs");
    EXPECT_EQ(ProductSuffix(), "");
}

// ---- path texts ----

TEST(WinPathText, FileNameAndFolderSplitAtTheLastSlash)
{
    // The name is what follows the last slash and the folder what precedes it, except that a slash
    // at the very start is kept, so "/b.txt" gives folder "/"; a trailing slash gives an empty
    // name.
    struct Row {
        const char* path;
        const char* fileName;
        const char* dir;
    } rows[] = {
        {"/home/ann/b.txt", "b.txt", "/home/ann"},
        {"b.txt", "b.txt", ""},
        {"", "", ""},
        {"/", "", "/"},
        {"/b.txt", "b.txt", "/"},
        {"/home/ann/", "", "/home/ann"},
        {"sub/b.txt", "b.txt", "sub"},
        {"./b.txt", "b.txt", "."},
        {"a\\b.txt", "a\\b.txt", ""},  // a backslash is part of a Linux name
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ExtractFileName(row.path), row.fileName) << "'" << row.path << "'";
        EXPECT_EQ(ExtractDir(row.path), row.dir) << "'" << row.path << "'";
    }
}

// The answer is the 1-based position of the last match, 0 when there is none; a two-character
// search text such as "/b" and an empty one both give 0 although the text contains them, and the
// match is case-sensitive.
TEST(WinPathText, LastInStrFindsTheLastOfOneCharacter)
{
    struct Row {
        const char* text;
        const char* character;
        int16_t expected;
    } rows[] = {
        {"/a/b/c", "/", 5}, {"abc", "/", 0}, {"", "/", 0},    {"/a/b", "/b", 0},
        {"/a/b", "", 0},    {"x", "x", 1},   {"aXbX", "X", 4}, {"aXbX", "x", 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(LastInStr(row.text, row.character), row.expected)
            << "'" << row.text << "', '" << row.character << "'";
}

class WinSplitPath : public ::testing::Test {
protected:
    // Members start in declaration order, so folder exists before here switches into it, and
    // current is read only in the body, after the switch; the fake mounts make "/" and "/home" the
    // two drives.
    WinSplitPath() : here(folder.path())
    {
        system.mounts = {{"/", "ext4", false}, {"/home", "ext4", false}};
        vb::App().Path = "/opt/tarnwick/bin";
        current = std::filesystem::current_path().string();
    }

    AppFactsGuard saved;
    win::fakes::FakeSystem system;
    TempFolder folder{"bulwark-splitpath"};
    CurrentFolder here;
    std::string current;
};

TEST_F(WinSplitPath, GivesDriveFolderAndName)
{
    // The temp folder may lie under /home or elsewhere, so the drive a bare name gets depends on
    // where the current folder sits.
    const std::string currentDrive = current.rfind("/home/", 0) == 0 ? "/home" : "/";
    struct Row {
        std::string path;
        std::string drive, dir, name;
    } rows[] = {
        {"/opt/tools/app", "/", "/opt/tools", "app"},
        {"/home/ann/tools/app", "/home", "/home/ann/tools", "app"},
        {"/opt/tools/", "/", "/opt/tools", ""},
        // A file in the root of its drive starts in the current folder.
        {"/app", "/", current, "app"},
        {"/home/app", "/home", current, "app"},
        // A bare name: the current folder's drive, the executable's folder.
        {"app", currentDrive, "/opt/tarnwick/bin", "app"},
        // A relative path with folders is taken from the current folder.
        {"sub/app", currentDrive, current + "/sub", "app"},
    };
    for (const auto& row : rows) {
        std::string path = row.path;
        // Seeding drive and dir with a marker shows that each row's call writes them; path is in
        // and out, ending as the name alone.
        std::string drive = "unchanged";
        std::string dir = "unchanged";
        SplitPath(path, drive, dir);
        EXPECT_EQ(drive, row.drive) << row.path;
        EXPECT_EQ(dir, row.dir) << row.path;
        EXPECT_EQ(path, row.name) << row.path;
    }
}

TEST_F(WinSplitPath, ErrorEndsItSilentlyLeavingTheArgumentsAsTheyWere)
{
    // A current folder that has gone cannot be read: the relative path cannot be completed.
    std::filesystem::create_directory(folder / "gone");
    // The current folder is entered and then removed, so reading the current path fails when the
    // relative path needs completing.
    CurrentFolder inGone(folder / "gone");
    std::filesystem::remove(folder / "gone");

    // Distinct starting values let the checks below show that the failed call wrote none of the
    // three.
    std::string path = "sub/app";
    std::string drive = "old drive";
    std::string dir = "old dir";
    SplitPath(path, drive, dir);
    EXPECT_EQ(path, "sub/app");
    EXPECT_EQ(drive, "old drive");
    EXPECT_EQ(dir, "old dir");
}

}  // namespace
