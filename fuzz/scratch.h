#pragma once
// What the fuzz targets share: a check that stops the run like a crash, so libFuzzer keeps the
// input, a scratch folder that lives as long as the run, and a whole-file writer.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace fuzzing {

inline void require(bool condition)
{
    if (!condition) std::abort();
}

// A fresh folder of the run's own, made at the first call and removed when the run ends
// (libFuzzer ends with exit()). It is in memory when the machine has /dev/shm: a writer that
// flushes its file and folder to the disk at every write would make the run a crawl.
inline const std::string& scratchFolder(const char* name)
{
    static const std::string path = [name] {
        const char* parent = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(parent) + "/bulwark-" + name + "-XXXXXX";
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

// Writes bytes as the whole of a file of the user's own, made when it is not there.
inline void writeFile(const std::string& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    require(fd >= 0);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        require(n > 0);
        done += size_t(n);
    }
    ::close(fd);
}

}  // namespace fuzzing
