#pragma once
// What the fuzz targets share: a check that stops the run like a crash, so libFuzzer keeps the
// input, and a scratch folder that lives as long as the run.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace fuzzing {

inline void require(bool condition)
{
    if (!condition) std::abort();
}

// A fresh folder under /tmp, made at the first call and removed when the run ends (libFuzzer
// ends with exit()).
inline const std::string& scratchFolder(const char* name)
{
    static const std::string path = [name] {
        std::string pattern = std::string("/tmp/bulwark-") + name + "-XXXXXX";
        require(::mkdtemp(pattern.data()) != nullptr);
        static std::string made = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        return pattern;
    }();
    return path;
}

}  // namespace fuzzing
