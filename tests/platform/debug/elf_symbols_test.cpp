#include "platform/debug/elf_symbols.h"
#include "platform/debug/memory_map.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/auxv.h>

namespace {

TEST(ElfSymbols, FindsTheLinkerHookWhereTheLinkerPutIt)
{
    // This process's own linker: its load base plus the symbol's value must be the address the
    // linker itself gives for the symbol.
    std::uint64_t base = getauxval(AT_BASE);
    ASSERT_NE(base, 0u);
    std::string linker = win::filePathAt(win::readMemoryMap(getpid()), base);
    ASSERT_FALSE(linker.empty());
    auto symbols = win::findDynamicSymbols(linker, {"_dl_debug_state", "_r_debug", "no_such"});
    ASSERT_EQ(symbols.count("_dl_debug_state"), 1u);
    ASSERT_EQ(symbols.count("_r_debug"), 1u);
    EXPECT_EQ(symbols.count("no_such"), 0u);
    EXPECT_EQ(base + symbols["_r_debug"], reinterpret_cast<std::uint64_t>(dlsym(RTLD_DEFAULT, "_r_debug")));
    EXPECT_EQ(base + symbols["_dl_debug_state"],
              reinterpret_cast<std::uint64_t>(dlsym(RTLD_DEFAULT, "_dl_debug_state")));
}

TEST(ElfSymbols, FindsNothingInWhatIsNoElfFile)
{
    EXPECT_TRUE(win::findDynamicSymbols("/proc/self/status", {"_r_debug"}).empty());
    EXPECT_TRUE(win::findDynamicSymbols("/no/such/file", {"_r_debug"}).empty());
}

}  // namespace
