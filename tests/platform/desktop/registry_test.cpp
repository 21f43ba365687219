// The window registry: where it lives, who may use it, and what walking it and reading its
// titles give.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>

#include "platform/desktop/desktop.h"
#include "platform/desktop/registered_window.h"
#include "platform/desktop/registry.h"
#include "tests/platform/desktop/helpers.h"
#include "tests/support/runtime_dir.h"

namespace {

using desktoptest::walkHandles;
using desktoptest::walkTitles;
using testsupport::ScopedRuntimeDir;
namespace fs = std::filesystem;

// Builds a registered window with the given title whose handler answers 1 to every message. The
// returned pointer owns the registration: resetting it closes the window, and
// ClosedWindowLeavesNoEntries shows that this removes its files from the folder.
std::unique_ptr<win::RegisteredWindow> window(const std::string& title)
{
    return std::make_unique<win::RegisteredWindow>(title, [](const win::Message&) { return 1; });
}

// Masks with 07777 to keep only the permission bits and drop the file-type bits. lstat reports a
// symbolic link as itself, not as its target. A failed lstat records a test failure and returns 0
// from the zeroed struct.
mode_t modeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Asking for the registry folder creates both the app folder and its windows folder under the
// runtime folder, and gives each mode 0700.
TEST(Registry, FolderIsCreatedPrivateUnderTheRuntimeFolder)
{
    ScopedRuntimeDir runtime;
    std::string folder = win::registryFolder();
    EXPECT_EQ(folder, runtime.path() + "/tarnwick-bulwark/windows");
    EXPECT_EQ(modeOf(runtime.path() + "/tarnwick-bulwark"), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
}

// A runtime folder that can't be used: each case spoils it in one way.
struct UnusableCase {
    // Becomes the test's name suffix through the lambda given to INSTANTIATE_TEST_SUITE_P, so it
    // must be a valid test-name fragment.
    const char* name;
    // Receives the path ScopedRuntimeDir made, then changes that folder or the environment before
    // registryFolder is called.
    std::function<void(const std::string& runtime)> spoil;
    const char* says;  // part of the error's message
    // Cases that give a folder to another user can only run as root; they are skipped otherwise.
    bool needsRoot = false;
};

// Names the case in test listings.
void PrintTo(const UnusableCase& c, std::ostream* out)
{
    *out << c.name;
}


// Creates the app folder with the private mode, so a case can spoil exactly one thing below it
// while everything above stays valid.
void makeApp(const std::string& runtime)
{
    fs::create_directory(runtime + "/tarnwick-bulwark");
    chmod((runtime + "/tarnwick-bulwark").c_str(), 0700);
}

// The "unset" and "empty" cases expect the same message, so an empty XDG_RUNTIME_DIR is treated
// like an unset one. Each message part is matched as a substring of what(), not as the whole text.
const UnusableCase kUnusable[] = {
    {"unset", [](const std::string&) { unsetenv("XDG_RUNTIME_DIR"); },
     "XDG_RUNTIME_DIR is not set"},
    {"empty", [](const std::string&) { setenv("XDG_RUNTIME_DIR", "", 1); },
     "XDG_RUNTIME_DIR is not set"},
    {"relative", [](const std::string&) { setenv("XDG_RUNTIME_DIR", "run/user/1000", 1); },
     "not an absolute path"},
    {"missing",
     [](const std::string& runtime) {
         // Points XDG_RUNTIME_DIR at a path under the runtime folder that is never created.
         setenv("XDG_RUNTIME_DIR", (runtime + "/missing").c_str(), 1);
     },
     "cannot be used"},
    {"runtimeOpenToOthers", [](const std::string& runtime) { chmod(runtime.c_str(), 0755); },
     "is not private to this user"},
    {"appFolderOpenToGroup",
     [](const std::string& runtime) {
         makeApp(runtime);
         chmod((runtime + "/tarnwick-bulwark").c_str(), 0770);
     },
     "is not private to this user"},
    {"windowsFolderWorldWritable",
     [](const std::string& runtime) {
         makeApp(runtime);
         fs::create_directory(runtime + "/tarnwick-bulwark/windows");
         chmod((runtime + "/tarnwick-bulwark/windows").c_str(), 0777);
     },
     "is not private to this user"},
    {"windowsFolderIsALink",
     [](const std::string& runtime) {
         makeApp(runtime);
         fs::create_directory(runtime + "/elsewhere");
         chmod((runtime + "/elsewhere").c_str(), 0700);
         // The link points to a folder that is itself private, so the link alone is what must be
         // rejected, not any mode.
         fs::create_directory_symlink(runtime + "/elsewhere", runtime + "/tarnwick-bulwark/windows");
     },
     "is a symbolic link"},
    {"windowsFolderIsAFile",
     [](const std::string& runtime) {
         makeApp(runtime);
         std::FILE* f = std::fopen((runtime + "/tarnwick-bulwark/windows").c_str(), "w");
         std::fclose(f);
     },
     "is not a folder"},
    {"appFolderOfAnotherUser",
     [](const std::string& runtime) {
         makeApp(runtime);
         // geteuid() + 1 is just some other user id. chown to it succeeds only as root, which is
         // why this case sets needsRoot.
         EXPECT_EQ(chown((runtime + "/tarnwick-bulwark").c_str(), geteuid() + 1, getegid()), 0);
     },
     "is not private to this user", true},
};

class UnusableRegistry : public testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableRegistry, GivesAClearErrorAndAnEmptyDesktop)
{
    const UnusableCase& c = GetParam();
    // The check comes before ScopedRuntimeDir and spoil, so a skipped case changes nothing.
    if (c.needsRoot && geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    ScopedRuntimeDir runtime;
    c.spoil(runtime.path());

    // Success is reaching the catch. If registryFolder returns normally, ADD_FAILURE fires. An
    // exception of another type escapes and fails the test.
    try {
        win::registryFolder();
        ADD_FAILURE() << "no error";
    } catch (const win::DesktopError& error) {
        EXPECT_NE(std::string{error.what()}.find(c.says), std::string::npos) << error.what();
    }
    // Registering a window runs the same check and throws, so no viewer can appear in a registry
    // that can't be used.
    EXPECT_THROW(window("Tarnwick Bulwark"), win::DesktopError);
    // A traced program just finds no viewer.
    EXPECT_EQ(win::GetWindow(win::GetDesktopWindow(), win::GW_CHILD), 0);
    // Sending returns 0 rather than throwing when the registry can't be used.
    EXPECT_EQ(win::SendMessage(0x00200000, win::WM_SETTEXT, 2, "\r\n"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableRegistry, testing::ValuesIn(kUnusable),
                         [](const auto& info) { return std::string{info.param.name}; });

// The walk runs from the last registered window to the first. GW_HWNDNEXT steps toward older
// windows and GW_HWNDPREV toward newer ones, and the oldest window's next is 0. From any window,
// GW_HWNDFIRST gives the newest and GW_HWNDLAST the oldest. Registered windows have no children,
// and the desktop has no siblings.
TEST(Registry, WalkGoesNewestFirstAndEndsWithZero)
{
    ScopedRuntimeDir runtime;
    auto first = window("first");
    auto second = window("second");
    auto third = window("third");

    EXPECT_EQ(walkTitles(), (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_EQ(walkHandles(),
              (std::vector<win::Hwnd>{third->handle(), second->handle(), first->handle()}));
    EXPECT_EQ(win::GetWindow(first->handle(), win::GW_HWNDNEXT), 0);
    EXPECT_EQ(win::GetWindow(first->handle(), win::GW_HWNDPREV), second->handle());
    EXPECT_EQ(win::GetWindow(first->handle(), win::GW_HWNDFIRST), third->handle());
    EXPECT_EQ(win::GetWindow(third->handle(), win::GW_HWNDLAST), first->handle());
    EXPECT_EQ(win::GetWindow(second->handle(), win::GW_CHILD), 0);
    EXPECT_EQ(win::GetWindow(win::GetDesktopWindow(), win::GW_HWNDNEXT), 0);
}

// Across twenty registrations in one registry, every handle must be above zero, must differ from
// the desktop window's handle, and must differ from every other handle.
TEST(Registry, HandlesArePositiveDistinctAndNotTheDesktop)
{
    ScopedRuntimeDir runtime;
    std::vector<std::unique_ptr<win::RegisteredWindow>> windows;
    for (int i = 0; i < 20; ++i)
        windows.push_back(window(std::to_string(i)));
    std::set<win::Hwnd> seen;
    for (const auto& w : windows) {
        EXPECT_GT(w->handle(), 0);
        EXPECT_NE(w->handle(), win::GetDesktopWindow());
        EXPECT_TRUE(seen.insert(w->handle()).second) << w->handle();
    }
}

TEST(Registry, StepFromAWindowThatWentOnTheWayFindsTheOlderOnes)
{
    ScopedRuntimeDir runtime;
    auto oldest = window("oldest");
    auto middle = window("middle");
    auto newest = window("newest");

    win::Hwnd h = win::GetWindow(win::GetDesktopWindow(), win::GW_CHILD);
    ASSERT_EQ(h, newest->handle());
    h = win::GetWindow(h, win::GW_HWNDNEXT);
    ASSERT_EQ(h, middle->handle());
    // Closes the middle window after its handle h was reached, so the next step starts from a
    // handle that no longer has entries.
    middle.reset();
    EXPECT_EQ(win::GetWindow(h, win::GW_HWNDNEXT), oldest->handle());
    EXPECT_EQ(walkTitles(), (std::vector<std::string>{"newest", "oldest"}));
}

// A window owns two entries in the folder, a socket file and a title file, both named from its
// handle. After the owner is destroyed both must be gone. The stale handle then reads as an empty
// title and answers 0 to sends.
TEST(Registry, ClosedWindowLeavesNoEntries)
{
    ScopedRuntimeDir runtime;
    auto w = window("Tarnwick Bulwark");
    win::Hwnd handle = w->handle();
    std::string folder = win::registryFolder();
    ASSERT_TRUE(fs::exists(folder + "/" + win::socketName(handle)));
    ASSERT_TRUE(fs::exists(folder + "/" + win::titleName(handle)));
    w.reset();
    EXPECT_FALSE(fs::exists(folder + "/" + win::socketName(handle)));
    EXPECT_FALSE(fs::exists(folder + "/" + win::titleName(handle)));
    EXPECT_EQ(win::GetWindowText(handle, 255), "");
    EXPECT_EQ(win::SendMessage(handle, win::WM_SETTEXT, 2, "\r\n"), 0);
}

struct CutCase {
    // Counts room for a terminating nul, so a size n yields at most n - 1 bytes; for example, 17
    // gives the 16 bytes of the first two words.
    int32_t bufferSize;
    std::string expected;
};

TEST(Registry, WindowTextIsCutToTheBuffer)
{
    ScopedRuntimeDir runtime;
    // "ë" is two bytes in UTF-8, the 22nd and 23rd.
    auto w = window("Tarnwick Bulwark - Zo\xC3\xAB!");
    // Sizes -1, 0 and 1 leave no room for a title byte. The text before "ë" is 21 bytes. Size 23
    // allows 22 bytes, but the 22nd is only the first byte of "ë", so the cut drops it and gives
    // the same 21 bytes as size 22. Size 24 allows 23 bytes, enough for the whole character.
    const CutCase cases[] = {
        {-1, ""},
        {0, ""},
        {1, ""},
        {2, "T"},
        {17, "Tarnwick Bulwark"},
        {22, "Tarnwick Bulwark - Zo"},
        {23, "Tarnwick Bulwark - Zo"},  // room for half of "ë": it is left out whole
        {24, "Tarnwick Bulwark - Zo\xC3\xAB"},
        {255, "Tarnwick Bulwark - Zo\xC3\xAB!"},
    };
    for (const CutCase& c : cases)
        EXPECT_EQ(win::GetWindowText(w->handle(), c.bufferSize), c.expected)
            << "buffer size " << c.bufferSize;
    // The desktop window has no title, and a handle with no registered window here reads as empty.
    EXPECT_EQ(win::GetWindowText(win::GetDesktopWindow(), 255), "");
    EXPECT_EQ(win::GetWindowText(0x7FFFFFF0, 255), "");
}

// After setTitle, readers see the new title through GetWindowText and the owner sees it through
// title().
TEST(Registry, NewTitleIsWhatOthersReadNext)
{
    ScopedRuntimeDir runtime;
    auto w = window("Tarnwick Bulwark");
    w->setTitle("Tarnwick Bulwark - renamed");
    EXPECT_EQ(win::GetWindowText(w->handle(), 255), "Tarnwick Bulwark - renamed");
    EXPECT_EQ(w->title(), "Tarnwick Bulwark - renamed");
    // The order among windows stays the registration order.
    auto later = window("later");
    w->setTitle("again");
    EXPECT_EQ(walkTitles(), (std::vector<std::string>{"later", "again"}));
}

// Files in the folder that are not proper window entries are skipped by the walk. One has a
// handle-like name but content without the header. One has a name that is not a handle. One names
// handle zero, which the handle test above shows no window gets.
TEST(Registry, ForeignFilesInTheFolderAreNotWindows)
{
    ScopedRuntimeDir runtime;
    auto w = window("real");
    std::string folder = win::registryFolder();
    auto put = [&](const std::string& name, const std::string& content) {
        std::FILE* f = std::fopen((folder + "/" + name).c_str(), "w");
        std::fputs(content.c_str(), f);
        std::fclose(f);
    };
    put("0badbeef.title", "garbage without a header");
    put("notahandle.title", "TBW1 5 1\nfake");
    put("00000000.title", "TBW1 5 1\nzero");
    EXPECT_EQ(walkTitles(), (std::vector<std::string>{"real"}));
}

}  // namespace
