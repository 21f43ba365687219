/*
 * Calls the backend's pure rules directly, with inputs built in the test and no X server. The
 * rules cover choosing and cutting a window's text, taking the class from WM_CLASS, deciding which
 * window of a pointer chain is shown, and following that chain with loop and depth guards. They
 * also cover finding an executable's lowest mapping and 32-bit handle from a maps listing. The
 * chain walker gets a lambda that answers from a table and records each window it was asked about.
 * processModule reads a temporary folder laid out like /proc, except in the final test, which
 * reads this process.
 */
#include "platform/desktop/screen/window_rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/app.h"
#include "tests/support/temp_folder.h"

namespace {

using win::screen::ShownWindow;

std::string repeat(std::string_view piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

struct TextCase {
    const char* name;
    // nullopt means the property is absent, which differs from an empty one: an empty _NET_WM_NAME
    // still wins over WM_NAME.
    std::optional<std::string> netWmName;
    std::string wmName;
    // When false, WM_NAME bytes are taken as Latin-1 and converted. For example, the 200 bytes of
    // Latin1GrowsThenIsCut become 400, and the 254-byte limit holds exactly 127 two-byte
    // characters.
    bool wmNameIsUtf8;
    std::string expected;
};

class WindowTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(WindowTextTest, ReadsAsTheBufferHoldsIt)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(win::screen::windowText(c.netWmName, c.wmName, c.wmNameIsUtf8), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, WindowTextTest,
    ::testing::Values(
        TextCase{"NetNameBeforeWmName", "Ünïcode ✓", "plain", false, "Ünïcode ✓"},
        TextCase{"EmptyNetNameStillWins", "", "plain", false, ""},
        TextCase{"WmNameIsLatin1", std::nullopt, "Caf\xE9 \xA9", false, "Café ©"},
        TextCase{"WmNameMarkedUtf8", std::nullopt, "Café", true, "Café"},
        TextCase{"NoNameAtAll", std::nullopt, "", false, ""},
        TextCase{"AsciiFillingTheBuffer", repeat("a", 254), "", false, repeat("a", 254)},
        TextCase{"AsciiOneOver", repeat("a", 255), "", false, repeat("a", 254)},
        // 1 + 2 x 126 = 253 bytes fit; the 127th "é" would straddle byte 254.
        TextCase{"Utf8CutBeforeASplitCharacter", "a" + repeat("é", 200), "", false,
                 "a" + repeat("é", 126)},
        TextCase{"Latin1GrowsThenIsCut", std::nullopt, repeat("\xE9", 200), false,
                 repeat("é", 127)},
        // No UTF-8 at the cut: the title is cut where the buffer ends, not emptied.
        TextCase{"ContinuationBytesOnlyAreCutAtTheBuffer", repeat("\x96", 300), "", false,
                 repeat("\x96", 254)},
        TextCase{"LongRunAfterALeadIsCutAtTheBuffer", "a\xF0" + repeat("\x96", 300), "", false,
                 "a\xF0" + repeat("\x96", 252)},
        // A four-byte character straddling the end: the cut backs off three bytes to its start.
        TextCase{"FourByteCharacterAtTheEnd", repeat("a", 252) + "\xF0\x9F\x98\x80", "", false,
                 repeat("a", 252)}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClassCase {
    const char* name;
    std::string wmClass;
    std::string expected;
};

class ClassOfWmClassTest : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ClassOfWmClassTest, TakesTheClassHalf)
{
    EXPECT_EQ(win::screen::classOfWmClass(GetParam().wmClass), GetParam().expected);
}

// WM_CLASS holds the instance then the class, separated by a nul. The class is what follows the
// first nul, with or without a closing nul. With no nul at all there is no class. The class is cut
// to 254 bytes, as LongClassCut shows with 300 "C"s.
INSTANTIATE_TEST_SUITE_P(
    Values, ClassOfWmClassTest,
    ::testing::Values(ClassCase{"Both", std::string("xterm\0XTerm\0", 12), "XTerm"},
                      ClassCase{"NoClosingNul", std::string("xterm\0XTerm", 11), "XTerm"},
                      ClassCase{"EmptyInstance", std::string("\0Dialog\0", 8), "Dialog"},
                      ClassCase{"InstanceOnly", "xterm", ""},
                      ClassCase{"Empty", "", ""},
                      ClassCase{"LongClassCut", "i" + std::string(1, '\0') + repeat("C", 300),
                                repeat("C", 254)}),
    [](const auto& info) { return std::string(info.param.name); });

struct ShownCase {
    const char* name;
    // Windows from the root's child down to the deepest one under the pointer. marked[i] says
    // whether chain[i] carries WM_STATE.
    std::vector<uint32_t> chain;
    std::vector<bool> marked;
    // In the cases that set it, no window of the chain is marked, and this client becomes the
    // shown window. 0 means there is none.
    uint32_t clientBelow;
    ShownWindow expected;
};

class ShownWindowTest : public ::testing::TestWithParam<ShownCase> {};

// Per the cases below: the client is the first marked window; if none is marked, it is clientBelow
// when nonzero, or else the first window of the chain. The shown window is the deepest one, or the
// client when the deepest lies above it. The shown window's parent is the window above it, or 0
// when it is the client. A marked window under the client is still treated as the client's child.
TEST_P(ShownWindowTest, NeverAFrameOrTheRoot)
{
    const ShownCase& c = GetParam();
    const ShownWindow shown = win::screen::shownWindow(c.chain, c.marked, c.clientBelow);
    EXPECT_EQ(shown.window, c.expected.window);
    EXPECT_EQ(shown.parent, c.expected.parent);
    EXPECT_EQ(shown.client, c.expected.client);
}

// 10 a frame, 20 its client, 30 a child of the client, 40 a grandchild.
INSTANTIATE_TEST_SUITE_P(
    Chains, ShownWindowTest,
    ::testing::Values(
        ShownCase{"BareRoot", {}, {}, 0, {0, 0, 0}},
        ShownCase{"UnframedClient", {20}, {true}, 0, {20, 0, 20}},
        ShownCase{"FramedClient", {10, 20}, {false, true}, 0, {20, 0, 20}},
        ShownCase{"ChildOfFramedClient", {10, 20, 30}, {false, true, false}, 0, {30, 20, 20}},
        ShownCase{"GrandchildHasChildAsParent", {10, 20, 30, 40}, {false, true, false, false}, 0,
                  {40, 30, 20}},
        ShownCase{"MarkedChildBelowAClientBelongsToTheClient", {20, 30}, {true, true}, 0,
                  {30, 20, 20}},
        ShownCase{"FrameBorderShowsItsClient", {10}, {false}, 20, {20, 0, 20}},
        ShownCase{"FrameDecorationWindowShowsTheClient", {10, 11}, {false, false}, 20,
                  {20, 0, 20}},
        ShownCase{"NoWindowManagerTopLevel", {20}, {false}, 0, {20, 0, 20}},
        ShownCase{"NoWindowManagerChild", {20, 30}, {false, false}, 0, {30, 20, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ChainCase {
    const char* name;
    uint32_t first;
    // What the server answers for the child under the pointer of each window (0: none), as the
    // tree stands when that window is asked about.
    std::vector<std::pair<uint32_t, uint32_t>> below;
    std::vector<uint32_t> expected;
};

class WindowChainTest : public ::testing::TestWithParam<ChainCase> {};

// The lambda answers from below and records each question. The recorded questions must equal the
// chain, so each chain window is asked about exactly once. A first window of 0 asks nothing. A
// repeated answer ends the walk without adding the window again. At the depth bound, the last
// window is asked about but its answer is not followed.
TEST_P(WindowChainTest, FollowsEachWindowOnceAndBounded)
{
    const ChainCase& c = GetParam();
    std::vector<uint32_t> asked;
    const std::vector<uint32_t> chain =
        win::screen::followWindowChain(c.first, [&](uint32_t window) -> uint32_t {
            asked.push_back(window);
            for (const auto& [parent, child] : c.below)
                if (parent == window) return child;
            return 0;
        });
    EXPECT_EQ(chain, c.expected);
    // Each window of the chain is asked about once, and no other.
    EXPECT_EQ(asked, c.expected);
}

// Builds a straight nesting where window n has child n + 1 under the pointer, for n from 1 to
// count.
std::vector<std::pair<uint32_t, uint32_t>> nestedWindows(uint32_t count)
{
    std::vector<std::pair<uint32_t, uint32_t>> below;
    for (uint32_t window = 1; window <= count; ++window) below.emplace_back(window, window + 1);
    return below;
}

// Returns first, first + 1, up to first + count - 1.
std::vector<uint32_t> windowsFrom(uint32_t first, uint32_t count)
{
    std::vector<uint32_t> windows;
    for (uint32_t i = 0; i < count; ++i) windows.push_back(first + i);
    return windows;
}

// A window seen again means a client moved its windows between two questions (a window the
// server never shows as its own descendant at one moment).
INSTANTIATE_TEST_SUITE_P(
    Walks, WindowChainTest,
    ::testing::Values(
        ChainCase{"NoWindowUnderThePointer", 0, {}, {}},
        ChainCase{"OneLevel", 20, {}, {20}},
        ChainCase{"DownToTheDeepest", 10, {{10, 20}, {20, 30}}, {10, 20, 30}},
        ChainCase{"ReparentedIntoItsChildStopsAtTheRepeat", 10, {{10, 20}, {20, 10}}, {10, 20}},
        ChainCase{"LoopFurtherDownStopsAtTheRepeat", 10, {{10, 20}, {20, 30}, {30, 20}},
                  {10, 20, 30}},
        ChainCase{"DeepNestingIsCutAtTheBound", 1, nestedWindows(100),
                  windowsFrom(1, win::screen::kMaxChainDepth)}),
    [](const auto& info) { return std::string(info.param.name); });

// Each maps line gives start-end, permissions, offset, device, inode and path. The base is the
// lowest start among lines whose path equals the name exactly. /usr/bin/app is listed high mapping
// first, yet 0x55d0c0400000 wins. "/usr/bin/ap" is only a prefix, so it matches nothing and gives
// 0. A bracketed name such as [stack] matches like any other path.
TEST(ImageBaseFromMaps, LowestMappingOfThatFileOnly)
{
    const std::string maps =
        "00400000-00401000 r--p 00000000 08:01 100 /usr/bin/app2\n"
        "7f0000000000-7f0000001000 rw-p 00000000 00:00 0 \n"
        "55d0c0402000-55d0c0410000 r-xp 00002000 08:01 99                         /usr/bin/app\n"
        "55d0c0400000-55d0c0402000 r--p 00000000 08:01 99                         /usr/bin/app\n"
        "7f1000000000-7f1000002000 r--p 00000000 08:01 98 /usr/lib/libc.so.6\n"
        "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0                          [stack]";
    EXPECT_EQ(win::screen::imageBaseFromMaps(maps, "/usr/bin/app"), 0x55d0c0400000u);
    EXPECT_EQ(win::screen::imageBaseFromMaps(maps, "/usr/bin/app2"), 0x400000u);
    EXPECT_EQ(win::screen::imageBaseFromMaps(maps, "/usr/bin/ap"), 0u);
    EXPECT_EQ(win::screen::imageBaseFromMaps(maps, "[stack]"), 0x7ffd00000000u);
}

// Paths may contain blanks, and a trailing " (deleted)" is dropped before comparing, so the probe
// still matches.
TEST(ImageBaseFromMaps, NamesWithBlanksAndReplacedFiles)
{
    const std::string maps =
        "00600000-00601000 r--p 00000000 08:01 7 /opt/my tools/probe (deleted)\n"
        "00500000-00501000 r--p 00000000 08:01 7 /opt/my tools/other\n";
    EXPECT_EQ(win::screen::imageBaseFromMaps(maps, "/opt/my tools/probe"), 0x600000u);
    EXPECT_EQ(win::screen::imageBaseFromMaps(maps, "/opt/my tools/other"), 0x500000u);
}

// A /proc of the test's making: one process entry with its executable link and its maps.
class FakeProc : public ::testing::Test {
protected:
    // The temporary folder that is passed to processModule as its proc root.
    testsupport::TempFolder root{"bulwark-proc"};
    const pid_t pid = 4242;

    std::filesystem::path entry() const { return root / std::to_string(pid); }
    // Lays out root/<pid>/exe as a symlink to exe and root/<pid>/maps holding the given text, the
    // two entries processModule reads.
    void makeEntry(const std::string& exe, const std::string& maps)
    {
        std::filesystem::create_directories(entry());
        std::filesystem::create_symlink(exe, entry() / "exe");
        std::ofstream(entry() / "maps") << maps;
    }
};

TEST_F(FakeProc, HandleIsTheLow32BitsOfTheExecutablesBase)
{
    makeEntry("/opt/tools/target",
              "7f0000000000-7f0000001000 r--p 00000000 08:01 5 /usr/lib/libc.so.6\n"
              "55d0c0400000-55d0c0402000 r--p 00000000 08:01 9 /opt/tools/target\n");
    // The path comes from the exe link, and the handle from that path's lowest start in maps.
    // 0x55d0c0400000 cut to its low 32 bits is 0xC0400000, which is negative as an int32_t.
    const auto module = win::screen::processModule(pid, ::geteuid(), root.path().string());
    EXPECT_EQ(module.path, "/opt/tools/target");
    // 0xC0400000 as a signed 32-bit number, as the original's handles are shown.
    EXPECT_EQ(module.handle, static_cast<int32_t>(0xC0400000u));
}

// The entry was made by this test's user. Naming any other uid gives the empty result, while the
// same entry with the right uid yields 0x400000.
TEST_F(FakeProc, AnotherUsersProcessGivesNothing)
{
    makeEntry("/opt/tools/target", "00400000-00401000 r--p 00000000 08:01 9 /opt/tools/target\n");
    EXPECT_EQ(win::screen::processModule(pid, ::geteuid() + 1, root.path().string()),
              win::screen::ProcessModule{});
    EXPECT_EQ(win::screen::processModule(pid, ::geteuid(), root.path().string()).handle, 0x400000);
}

// A missing entry, pid 0, and maps that never list the exe's path each give a fully empty
// ProcessModule, path included.
TEST_F(FakeProc, UnreadableOrMissingEntriesGiveNothing)
{
    const win::screen::ProcessModule none{};
    EXPECT_EQ(win::screen::processModule(pid, ::geteuid(), root.path().string()), none)
        << "no such process";
    EXPECT_EQ(win::screen::processModule(0, ::geteuid(), root.path().string()), none);
    makeEntry("/opt/tools/target", "7f0000000000-7f0000001000 r--p 00000000 08:01 5 /lib/x.so\n");
    EXPECT_EQ(win::screen::processModule(pid, ::geteuid(), root.path().string()), none)
        << "the executable is not mapped";
}

// 400 library lines push the executable's line tens of kilobytes into the file, and that last line
// lacks a newline; it must still be found. Its start, 0x7f9012340000, keeps 0x12340000 as its low
// 32 bits.
TEST_F(FakeProc, ExecutableFoundPastTheFirstBlockOfTheMaps)
{
    std::string maps;
    for (int i = 0; i < 400; ++i)
        maps += "7f00000" + std::to_string(10000 + i) + "000-7f00000" + std::to_string(10000 + i) +
                "fff r--p 00000000 08:01 5 /usr/lib/x86_64-linux-gnu/libsomething.so\n";
    maps += "7f9012340000-7f9012341000 r--p 00000000 08:01 9 /opt/tools/late";  // no newline
    makeEntry("/opt/tools/late", maps);
    const auto module = win::screen::processModule(pid, ::geteuid(), root.path().string());
    EXPECT_EQ(module.handle, 0x12340000);
    EXPECT_EQ(module.path, "/opt/tools/late");
}

// Without a root argument processModule reads the real /proc. For this process, the handle must be
// nonzero and match the run time's instance handle.
TEST(ProcessModule, ThisProcessMatchesTheRunTimesInstanceHandle)
{
    const auto module = win::screen::processModule(::getpid(), ::geteuid());
    EXPECT_EQ(module.path, std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(module.handle, vb::App().hInstance);
    EXPECT_NE(module.handle, 0);
}

}  // namespace
