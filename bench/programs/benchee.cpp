// The work the debug-event control's speed benchmark runs, traced and untraced:
//   cpu N             N rounds of arithmetic, no system call
//   syscalls N        N getppid system calls
//   mmap N            N mmap/munmap pairs of 64 KB, each page touched
//   storm ROUNDS LIB… load and unload every library ROUNDS times
//   many DIR N        load DIR/lib0.so … DIR/lib(N-1).so, distinct libraries, and keep them
//   hostile SHAPE N REPORT
//                     bend the linker's module list (cycle: the last node leads back to the
//                     first; fake: 200,000 made-up nodes follow the last), create REPORT, call
//                     the linker's debug hook N times (0: until killed), write the seconds of
//                     each call to REPORT, straighten the list and exit
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "tests/platform/debug/programs/bent_link_map.h"

namespace {

int bendAndCall(const char* shape, long calls, const char* report)
{
    bentlinkmap::BentLinkMap list;
    if (const int bent = list.bend(shape); bent != 0)
        return bent;
    FILE* out = std::fopen(report, "w");
    if (!out) {
        list.straighten();
        return 1;
    }
    std::fflush(out);
    std::vector<double> seconds;
    for (long i = 0; calls == 0 || i < calls; ++i) {
        auto start = std::chrono::steady_clock::now();
        bentlinkmap::BentLinkMap::callHook();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    list.straighten();
    for (double s : seconds)
        std::fprintf(out, "%.9f\n", s);
    std::fclose(out);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    long n = std::atol(argv[2]);
    if (std::strcmp(argv[1], "cpu") == 0) {
        volatile std::uint64_t x = 1;
        for (long i = 0; i < n; ++i)
            x = x * 6364136223846793005u + 1442695040888963407u;
        return static_cast<int>(x & 1) * 0;
    }
    if (std::strcmp(argv[1], "syscalls") == 0) {
        for (long i = 0; i < n; ++i)
            syscall(SYS_getppid);
        return 0;
    }
    if (std::strcmp(argv[1], "mmap") == 0) {
        const std::size_t size = 64 * 1024;
        for (long i = 0; i < n; ++i) {
            void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                return 1;
            for (std::size_t at = 0; at < size; at += 4096)
                static_cast<volatile char*>(p)[at] = 1;
            munmap(p, size);
        }
        return 0;
    }
    if (std::strcmp(argv[1], "storm") == 0) {
        for (long r = 0; r < n; ++r)
            for (int i = 3; i < argc; ++i) {
                void* h = dlopen(argv[i], RTLD_NOW | RTLD_LOCAL);
                if (!h)
                    return 1;
                dlclose(h);
            }
        return 0;
    }
    if (std::strcmp(argv[1], "many") == 0 && argc > 3) {
        long count = std::atol(argv[3]);
        for (long i = 0; i < count; ++i) {
            std::string path = std::string(argv[2]) + "/lib" + std::to_string(i) + ".so";
            if (!dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
                return 1;
        }
        return 0;
    }
    if (std::strcmp(argv[1], "hostile") == 0 && argc > 4)
        return bendAndCall(argv[2], std::atol(argv[3]), argv[4]);
    return 2;
}
