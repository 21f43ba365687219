#pragma once
// Reading a small file whole, as the system facts read /proc: to its end, whatever size the file
// claims (files under /proc say 0). Internal to the kernel library.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace win {

// The file's bytes; empty when it can't be read.
inline std::string readWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace win
