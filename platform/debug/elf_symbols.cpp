/*
 * Reads a 64-bit x86-64 ELF file's section headers, finds its first dynamic symbol table and the
 * string table it links to, and returns the values of the requested names that the file defines.
 * Every offset and size taken from the file is checked against the file's size before anything is
 * read. Each early failure returns an empty map.
 */
#include "platform/debug/elf_symbols.h"

#include "platform/debug/scoped_fd.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

bool readAt(int fd, std::uint64_t offset, void* buffer, std::size_t size)
{
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        // pread can return fewer bytes than asked, so the loop continues from where it stopped. A
        // return of 0 (end of file) or -1 ends the loop with false.
        ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (n <= 0)
            return false;
        out += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A section read whole, refusing sizes no dynamic linker comes near and sections that do not lie
// within the file (a corrupt header), before any memory is taken for them.
std::optional<std::vector<char>> readSection(int fd, std::uint64_t fileSize,
                                             const Elf64_Shdr& section)
{
    constexpr std::uint64_t limit = 64u << 20;
    // sh_offset is compared with the file size first, so fileSize - sh_offset cannot wrap. With a
    // 1000-byte file, offset 900 and size 200 are refused, because 200 exceeds the 100 bytes left.
    if (section.sh_size > limit || section.sh_offset > fileSize ||
        section.sh_size > fileSize - section.sh_offset)
        return std::nullopt;
    std::vector<char> data(section.sh_size);
    if (!readAt(fd, section.sh_offset, data.data(), data.size()))
        return std::nullopt;
    return data;
}

}  // namespace

std::map<std::string, std::uint64_t> findDynamicSymbols(const std::string& path,
                                                        const std::vector<std::string>& names)
{
    std::map<std::string, std::uint64_t> found;
    ScopedFd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    Elf64_Ehdr header{};
    struct stat file {};
    if (!fd.valid() || ::fstat(fd.get(), &file) != 0 || !readAt(fd.get(), 0, &header, sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_machine != EM_X86_64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shnum == 0)
        return found;
    const auto fileSize = static_cast<std::uint64_t>(file.st_size);
    // e_shnum is 16 bits and is widened before multiplying, so the product cannot overflow. The
    // same ordered check keeps the header table inside the file.
    const std::uint64_t tableSize = std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr);
    if (header.e_shoff > fileSize || tableSize > fileSize - header.e_shoff)
        return found;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!readAt(fd.get(), header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr)))
        return found;
    // A file has one dynamic symbol table. Only the first is read: a forged header repeating
    // one table's entry thousands of times would otherwise have the table read for each.
    auto table = std::find_if(sections.begin(), sections.end(),
                              [](const Elf64_Shdr& s) { return s.sh_type == SHT_DYNSYM; });
    // sh_link must index a section header that was read before sections[sh_link] is used.
    if (table != sections.end() && table->sh_link < sections.size()) {
        const Elf64_Shdr& section = *table;
        auto symbols = readSection(fd.get(), fileSize, section);
        auto strings = readSection(fd.get(), fileSize, sections[section.sh_link]);
        if (!symbols || !strings)
            return found;
        std::size_t count = symbols->size() / sizeof(Elf64_Sym);
        for (std::size_t i = 0; i < count; ++i) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, symbols->data() + i * sizeof(Elf64_Sym), sizeof symbol);
            // A name offset past the string table is skipped. SHN_UNDEF entries are imports, whose
            // value is no address in this file.
            if (symbol.st_name >= strings->size() || symbol.st_shndx == SHN_UNDEF)
                continue;
            const char* name = strings->data() + symbol.st_name;
            // strnlen stops at the table's end, so a name without its terminating zero is cut
            // there rather than read past the buffer.
            std::size_t length = strnlen(name, strings->size() - symbol.st_name);
            std::string symbolName{name, length};
            // emplace keeps the first value when a name appears twice.
            if (std::find(names.begin(), names.end(), symbolName) != names.end())
                found.emplace(symbolName, symbol.st_value);
        }
    }
    return found;
}

}  // namespace win
