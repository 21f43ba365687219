#include "platform/debug/elf_symbols.h"
#include "platform/debug/memory_map.h"

#include "tests/support/allocation_counter.h"
#include "tests/support/temp_folder.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/auxv.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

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

// A 64-bit ELF file of this machine with one small dynamic symbol table, defining "_r_debug",
// whose header is repeated sectionCount times.
std::string repeatedSymbolTableFile(std::uint16_t sectionCount)
{
    Elf64_Sym symbols[2]{};
    symbols[1].st_name = 1;
    symbols[1].st_shndx = 1;
    symbols[1].st_value = 0x4000;

    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof header;
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = sectionCount;
    const std::uint64_t symbolsAt = sizeof header;
    header.e_shoff = symbolsAt + sizeof symbols;

    Elf64_Shdr table{};
    table.sh_type = SHT_DYNSYM;
    table.sh_offset = symbolsAt;
    table.sh_size = sizeof symbols;
    table.sh_entsize = sizeof(Elf64_Sym);
    // Its string table is the first section, itself: so every header can be the same.
    table.sh_link = 0;

    std::string file(reinterpret_cast<const char*>(&header), sizeof header);
    file.append(reinterpret_cast<const char*>(symbols), sizeof symbols);
    for (std::uint16_t i = 0; i < sectionCount; ++i)
        file.append(reinterpret_cast<const char*>(&table), sizeof table);
    // The name inside the empty first symbol, where the string offset 1 points; that symbol's
    // own name offset becomes too large for the table and it is passed over.
    std::memcpy(file.data() + symbolsAt + 1, "_r_debug", 9);
    return file;
}

TEST(ElfSymbols, AForgedFileOfManySymbolTablesIsReadOnce)
{
    // Work must follow the file's real content, not a count its header can make up: one table
    // whose header is given 60000 times is still one table to read.
    testsupport::TempFolder folder;
    const std::string path = (folder / "forged.so").string();
    std::ofstream(path, std::ios::binary) << repeatedSymbolTableFile(60000);

    const std::uint64_t before = allocationcounter::made();
    const auto symbols = win::findDynamicSymbols(path, {"_r_debug"});
    const std::uint64_t made = allocationcounter::made() - before;
    EXPECT_LT(made, 100u);
    ASSERT_EQ(symbols.count("_r_debug"), 1u);
}

struct Forgery {
    std::size_t offset;  // where in the file the forged number goes
    std::uint64_t value;
    std::size_t width;
};

struct ForgedSizes {
    const char* name;
    std::vector<Forgery> forgeries;
};

class ElfSizesTest : public ::testing::TestWithParam<ForgedSizes> {};

TEST_P(ElfSizesTest, NoMemoryIsTakenForWhatTheFileDoesNotHold)
{
    // A header may claim tables far larger than the file; the reader must find that out before
    // it takes memory for them, not after.
    std::string file = repeatedSymbolTableFile(1);
    for (const Forgery& forged : GetParam().forgeries)
        std::memcpy(file.data() + forged.offset, &forged.value, forged.width);
    testsupport::TempFolder folder;
    const std::string path = (folder / "forged.so").string();
    std::ofstream(path, std::ios::binary) << file;

    const std::uint64_t before = allocationcounter::bytesTaken();
    EXPECT_TRUE(win::findDynamicSymbols(path, {"_r_debug"}).empty());
    EXPECT_LT(allocationcounter::bytesTaken() - before, 64u * 1024);
}

constexpr std::size_t kTableHeaderAt = sizeof(Elf64_Ehdr) + 2 * sizeof(Elf64_Sym);
constexpr std::size_t kTableSizeAt = kTableHeaderAt + offsetof(Elf64_Shdr, sh_size);
constexpr std::size_t kTableOffsetAt = kTableHeaderAt + offsetof(Elf64_Shdr, sh_offset);

INSTANTIATE_TEST_SUITE_P(
    Headers, ElfSizesTest,
    ::testing::Values(
        ForgedSizes{"SectionCountBeyondTheFile", {{offsetof(Elf64_Ehdr, e_shnum), 65535, 2}}},
        ForgedSizes{"SymbolTableBeyondTheFile", {{kTableSizeAt, 48u << 20, 8}}},
        // An offset near the top of the range, where offset plus size wraps round to a small
        // number.
        ForgedSizes{"SymbolTableWrappingRoundTheEnd",
                    {{kTableOffsetAt, ~std::uint64_t{0} - 100, 8}, {kTableSizeAt, 48u << 20, 8}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
