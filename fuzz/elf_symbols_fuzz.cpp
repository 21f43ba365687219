// Feeds arbitrary bytes to the ELF dynamic-symbol reader as the content of a file (an anonymous
// memory file, named through /proc/self/fd), looking for the names the debug-event control asks
// the dynamic linker for and one of the input's own choosing.
// - only names asked for come back;
// - a name and value found are bytes of the file: the name ends at a NUL or the file's end, the
//   value is eight bytes of it (the reader copies a symbol entry, it makes nothing up).
// Any crash, over-read or hang is a fault; AddressSanitizer watches the reader's buffers.

#include <fuzzer/FuzzedDataProvider.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch.h"
#include "platform/debug/elf_symbols.h"

namespace {

using fuzzing::require;

// One memory file for the whole run, rewritten for each input.
int elfFile()
{
    static const int fd = [] {
        const int made = ::memfd_create("elf-symbols-fuzz", MFD_CLOEXEC);
        require(made >= 0);
        return made;
    }();
    return fd;
}

void fill(int fd, std::string_view bytes)
{
    require(::ftruncate(fd, 0) == 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(done));
        require(n > 0);
        done += static_cast<std::size_t>(n);
    }
}

bool holdsName(std::string_view file, const std::string& name)
{
    for (std::size_t at = file.find(name); at != std::string_view::npos;
         at = file.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        if (end == file.size() || file[end] == '\0')
            return true;
    }
    return false;
}

bool holdsValue(std::string_view file, std::uint64_t value)
{
    const std::string_view bytes(reinterpret_cast<const char*>(&value), sizeof value);
    return file.find(bytes) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    FuzzedDataProvider input(data, size);
    // A name from the input's tail; it is also part of the file, so it may be there to find.
    std::vector<std::string> names = {"_dl_debug_state", "_r_debug",
                                      input.ConsumeRandomLengthString(16)};

    const int fd = elfFile();
    fill(fd, file);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const auto found = win::findDynamicSymbols(path, names);
    for (const auto& [name, value] : found) {
        require(std::find(names.begin(), names.end(), name) != names.end());
        require(holdsName(file, name));
        require(holdsValue(file, value));
    }
    return 0;
}
