// The private folder of a short job: only this user's, fresh every time, gone with what is in it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/runtime/private_folder.h"

namespace {

// Two folders with the same prefix get different paths, each a directory with mode 0700. file()
// joins a name under the folder with a slash. Leaving the scope removes the folder together with
// the file left inside.
TEST(PrivateFolder, IsFreshPrivateAndGoesWithItsFiles)
{
    std::filesystem::path kept;
    {
        const vb::PrivateFolder folder("bulwark-test");
        const vb::PrivateFolder other("bulwark-test");
        ASSERT_FALSE(folder.empty());
        EXPECT_NE(folder.path(), other.path());
        struct stat entry {};
        ASSERT_EQ(::stat(folder.path().c_str(), &entry), 0);
        EXPECT_TRUE(S_ISDIR(entry.st_mode));
        EXPECT_EQ(entry.st_mode & 0777, 0700u);
        EXPECT_EQ(folder.file("!error!.log"), folder.path() + "/!error!.log");
        std::ofstream(folder.file("left.log")) << "left behind";
        kept = folder.path();
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

// A TMPDIR that does not exist makes creation fail. The folder then reports empty, and file()
// returns the bare name. TMPDIR is put back right after construction, before any check runs.
TEST(PrivateFolder, WithoutATemporaryFolderItIsEmptyAndNamesTheBareFile)
{
    const char* saved = ::getenv("TMPDIR");
    const std::string savedValue = saved ? saved : "";
    ::setenv("TMPDIR", "/nonexistent/bulwark", 1);
    const vb::PrivateFolder folder;
    if (saved)
        ::setenv("TMPDIR", savedValue.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_TRUE(folder.empty());
    EXPECT_EQ(folder.file("!error!.log"), "!error!.log");
}

}  // namespace
