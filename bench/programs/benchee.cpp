// The work the debug-event control's speed benchmark runs, traced and untraced:
//   cpu N             N rounds of arithmetic, no system call
//   syscalls N        N getppid system calls
//   mmap N            N mmap/munmap pairs of 64 KB, each page touched
//   storm ROUNDS LIB… load and unload every library ROUNDS times
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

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
    return 2;
}
