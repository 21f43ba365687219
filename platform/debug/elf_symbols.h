#pragma once
// Dynamic symbols of an ELF file on disk: how the control finds the dynamic linker's debug hook
// and its r_debug before the linker has run.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace win {

// The values (addresses relative to the load base) of the named symbols in a 64-bit ELF file's
// dynamic symbol table; a name the table lacks is missing from the result, as is everything when
// the file cannot be read or is no 64-bit ELF file of this machine.
std::map<std::string, std::uint64_t> findDynamicSymbols(const std::string& path,
                                                        const std::vector<std::string>& names);

}  // namespace win
