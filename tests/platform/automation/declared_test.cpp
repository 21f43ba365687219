/*
 * Tests DeclaredRoutine, which binds a named export of a library when it is called, not when it is
 * constructed, and retries the binding on each call until it succeeds. libraryFileNames turns a
 * DLL name into the candidate file names to search. The fixture swaps in a directory backend whose
 * system directory is a temp folder, then restores the previous backend in TearDown. Failures
 * raise 53 for a missing file, 453 for a missing entry point and 48 for a file that is not a
 * library.
 */
#include "platform/automation/declared.h"

#include "platform/kernel/directories.h"
#include "platform/runtime/err.h"

#include <gtest/gtest.h>

#include "tests/support/runtime_error_of.h"
#include "tests/support/temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using testsupport::errorOf;

// The system directory pointed at a folder of the test's own.
class FolderDirectories : public win::DirectoryBackend {
public:
    // Answers both the Windows and the system directory with the same test folder.
    explicit FolderDirectories(std::string folder) : m_folder(std::move(folder)) {}
    std::string windowsDirectory() const override { return m_folder; }
    std::string systemDirectory() const override { return m_folder; }

private:
    std::string m_folder;
};

class DeclaredRoutineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setDirectoryBackend returns the backend it replaces; keeping it in m_old lets TearDown
        // put it back for later tests.
        m_old = win::setDirectoryBackend(std::make_unique<FolderDirectories>(m_folder.string()));
    }
    void TearDown() override
    {
        win::setDirectoryBackend(std::move(m_old));
    }
    // m_temp must stay declared before m_folder, because m_folder's initializer calls
    // m_temp.path() and members are built in declaration order.
    testsupport::TempFolder m_temp{"bw-declared"};
    fs::path m_folder = m_temp.path();
    std::unique_ptr<win::DirectoryBackend> m_old;
};

// Each name gives itself plus a "lib" + stem + ".so" form; a name with capitals also gets both
// forms in lowercase. So "STKIT432.DLL" gives four names, "remote.dll" gives two, and "plain",
// which has no extension, still gets "libplain.so".
TEST(LibraryFileNames, DllNameStandsForItselfAndASharedObject)
{
    EXPECT_EQ(vb::libraryFileNames("remote.dll"),
              (std::vector<std::string>{"remote.dll", "libremote.so"}));
    EXPECT_EQ(vb::libraryFileNames("STKIT432.DLL"),
              (std::vector<std::string>{"STKIT432.DLL", "libSTKIT432.so", "stkit432.dll", "libstkit432.so"}));
    EXPECT_EQ(vb::libraryFileNames("plain"), (std::vector<std::string>{"plain", "libplain.so"}));
}

TEST_F(DeclaredRoutineTest, MissingLibraryRaises53AtEveryCallNotAtDeclaration)
{
    // Constructing the routine searches nothing; the error appears only on the call.
    vb::DeclaredRoutine<int16_t()> IsRemote("remote.dll", "IsRemote");
    EXPECT_EQ(errorOf([&] { IsRemote(); }), 53);
    EXPECT_EQ(vb::Err().Description, "File not found");
    // The second call raises again, and the routine stays unbound: a failed lookup is retried on
    // each call, not remembered.
    EXPECT_EQ(errorOf([&] { IsRemote(); }), 53);
    EXPECT_FALSE(IsRemote.isBound());
}

TEST_F(DeclaredRoutineTest, LibraryBesideTheProgramIsFoundAndCalled)
{
    // The test library is built beside the test program, as a program's own libraries are.
    vb::DeclaredRoutine<int16_t()> IsRemote("bwdeclaretest.dll", "IsRemote");
    EXPECT_EQ(IsRemote(), -2);
    EXPECT_TRUE(IsRemote.isBound());
    // The uppercase name still finds the test library, and 40000 is outside the int16_t range, so
    // 32-bit arguments and results pass through unchanged.
    vb::DeclaredRoutine<int32_t(int32_t, int32_t)> AddLongs("BWDECLARETEST.DLL", "AddLongs");
    EXPECT_EQ(AddLongs(40000, 2), 40002);
}

TEST_F(DeclaredRoutineTest, LibraryInTheSystemDirectoryIsFound)
{
    // The copy is named with the lowercase "lib" form, so "SYSONLY.DLL" is found only through its
    // lowercased candidate in the folder standing for the system directory.
    fs::copy_file(BW_DECLARE_TEST_LIBRARY, m_folder / "libsysonly.so");
    vb::DeclaredRoutine<int16_t()> IsRemote("SYSONLY.DLL", "IsRemote");
    EXPECT_EQ(IsRemote(), -2);
}

TEST_F(DeclaredRoutineTest, LibraryAppearingLaterIsBoundAtTheNextCall)
{
    vb::DeclaredRoutine<int16_t()> IsRemote("later.dll", "IsRemote");
    EXPECT_EQ(errorOf([&] { IsRemote(); }), 53);
    // The library appears only after a failed call, and the next call finds it, because each
    // unbound call searches again.
    fs::copy_file(BW_DECLARE_TEST_LIBRARY, m_folder / "liblater.so");
    EXPECT_EQ(IsRemote(), -2);
}

TEST_F(DeclaredRoutineTest, MissingEntryPointRaises453)
{
    vb::DeclaredRoutine<int16_t()> missing("bwdeclaretest.dll", "NoSuchRoutine");
    EXPECT_EQ(errorOf([&] { missing(); }), 453);
    EXPECT_EQ(errorOf([&] { missing(); }), 453);
}

TEST_F(DeclaredRoutineTest, FileThatIsNotALibraryRaises48)
{
    // A file sits exactly where the search looks but is not a shared object, which must raise 48
    // rather than 53.
    std::ofstream(m_folder / "libbroken.so") << "not a library";
    vb::DeclaredRoutine<int16_t()> broken("broken.dll", "IsRemote");
    EXPECT_EQ(errorOf([&] { broken(); }), 48);
}

}  // namespace
