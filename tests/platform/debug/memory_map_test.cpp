/*
 * Checks that text in the format of the Linux per-process memory map is parsed into regions sorted
 * by start address, and that the lookups find the file and its load base for any address. The
 * first three tests parse one sample. Its lines are out of address order, and it holds an
 * anonymous region, bracketed pseudo-names, an escaped newline in a path and one line that is no
 * region. The last test reads this process's own map.
 */
#include "platform/debug/memory_map.h"

#include <gtest/gtest.h>

namespace {

using win::parseMemoryMap;

// The second line starts below the first, so sorting by start is tested. The backslash-012 in the
// fifth path is the escaped form that the parser is expected to turn back into a newline.
constexpr const char* sampleMap =
    "7f0000002000-7f0000003000 r-xp 00001000 08:01 1234                       /usr/lib/libdemo.so\n"
    "7f0000000000-7f0000002000 r--p 00000000 08:01 1234                       /usr/lib/libdemo.so\n"
    "7f0000003000-7f0000004000 rw-p 00002000 08:01 1234                       /usr/lib/libdemo.so\n"
    "7f0000004000-7f0000005000 rw-p 00000000 00:00 0 \n"
    "7f0000010000-7f0000011000 r-xp 00000000 08:01 99                         /tmp/two words\\012line.so\n"
    "7ffc00000000-7ffc00021000 rw-p 00000000 00:00 0                          [stack]\n"
    "7ffc00100000-7ffc00102000 r-xp 00000000 00:00 0                          [vdso]\n"
    "garbage line\n";

TEST(MemoryMap, ParsesRegionsInAddressOrderAndSkipsJunk)
{
    auto map = parseMemoryMap(sampleMap);
    // Seven region lines give seven regions; the garbage line gives none.
    ASSERT_EQ(map.size(), 7u);
    EXPECT_EQ(map[0].start, 0x7f0000000000u);
    EXPECT_EQ(map[1].start, 0x7f0000002000u);
    EXPECT_TRUE(map[1].executable);
    EXPECT_FALSE(map[1].writable);
    // The anonymous region ends with a blank after its inode, and its name still comes out empty.
    EXPECT_EQ(map[3].name, "");
    EXPECT_FALSE(map[3].isFile());
    EXPECT_FALSE(map[5].isFile());  // [stack]
}

TEST(MemoryMap, KeepsBlanksAndRestoresNewlinesInPaths)
{
    auto map = parseMemoryMap(sampleMap);
    // 0x7f0000010800 falls inside 7f0000010000-7f0000011000, so the blank and the restored newline
    // both appear in the result.
    EXPECT_EQ(win::filePathAt(map, 0x7f0000010800), "/tmp/two words\nline.so");
}

TEST(MemoryMap, FindsTheFileAndItsLoadBaseFromAnyAddressInside)
{
    auto map = parseMemoryMap(sampleMap);
    struct Row {
        std::uint64_t address;
        const char* path;
        std::uint64_t base;  // 0: no file
    };
    // 0x7f0000003fff is the last byte of the third libdemo region, yet its base is 0x7f0000000000,
    // the start of the file's lowest mapping rather than of the region holding the address.
    const Row rows[] = {
        {0x7f0000000000, "/usr/lib/libdemo.so", 0x7f0000000000},
        {0x7f0000002abc, "/usr/lib/libdemo.so", 0x7f0000000000},
        {0x7f0000003fff, "/usr/lib/libdemo.so", 0x7f0000000000},
        {0x7f0000004000, "", 0},        // anonymous memory after the library
        {0x7f0000005000, "", 0},        // a hole
        {0x7ffc00100010, "", 0},        // the vDSO has no file
        {0x1000, "", 0},                // below everything
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.address));
        EXPECT_EQ(win::filePathAt(map, row.address), row.path);
        auto base = win::fileBaseAt(map, row.address);
        EXPECT_EQ(base.value_or(0), row.base);
    }
}

TEST(MemoryMap, ReadsThisProcessesOwnMap)
{
    auto map = win::readMemoryMap(getpid());
    ASSERT_FALSE(map.empty());
    // This function's code lies in the test program's file.
    auto here = reinterpret_cast<std::uint64_t>(&win::parseMemoryMap);
    EXPECT_FALSE(win::filePathAt(map, here).empty());
}

}  // namespace
