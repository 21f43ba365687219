// The program the debug-event control's tests trace. The first argument picks what it does:
//   load REPORT LIB...    load each library, write "BASE PATH" lines for them (base in hex)
//                         to REPORT, then unload them in reverse order
//   storm ROUNDS LIB...   load and unload the libraries ROUNDS times, then write "done" to the
//                         file named by TAPEE_DONE, if set
//   tangle MS LIB         fork; in both processes three threads load and unload LIB for MS
//                         milliseconds; the parent waits for the child and writes "done" to
//                         TAPEE_DONE when the child ended well
//   namespace LIB         load LIB into a new linker namespace and unload it
//   hostile SHAPE CALLS   bend the linker's module list into SHAPE, call the linker's debug
//                         hook CALLS times (0: until killed), straighten the list and exit. The
//                         shapes: cycle (the last node leads back to the first), loop (the last
//                         node leads to itself), inner (the last node leads back to the second),
//                         fake (200,000 made-up nodes follow the last). The file named by
//                         TAPEE_BENT, if set, is made once the list is bent
//   fork                  fork a child that exits at once; wait for it
//   forkexec PROG ARGS... fork a child that executes PROG with ARGS; wait for it
//   exec PROG ARGS...     replace this program by PROG with ARGS
//   threadexec PROG ARGS… the same, from a second thread
//   threads N             run N threads that each sleep a little; join them
//   sleep                 sleep until killed
//   crash KIND            die of a fault (see crash())
//   caught                fault with a handler installed: exits 3 from the handler
//   exit N                exit with status N
#include <cerrno>
#include <cfenv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bent_link_map.h"

namespace {

volatile int zero = 0;
volatile double zeroDouble = 0.0;

[[gnu::noinline]] int recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth < 0)
        return 0;  // never: the recursion ends only at the end of the stack
    return recurse(depth + 1) + frame[0];
}

void denyGetppid()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getppid, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
}

int crash(const char* kind)
{
    std::string k = kind;
    if (k == "segv")
        *static_cast<volatile int*>(nullptr) = 1;
    else if (k == "stack")
        return recurse(0);
    else if (k == "intdiv")
        return 7 / zero;
    else if (k == "fltdiv") {
        feenableexcept(FE_DIVBYZERO);
        return static_cast<int>(1.0 / zeroDouble);
    } else if (k == "fltinv") {
        feenableexcept(FE_INVALID);
        return static_cast<int>(zeroDouble / zeroDouble);
    } else if (k == "ill")
        __builtin_trap();
    else if (k == "trap")
        asm volatile("int3");
    else if (k == "step")
        asm volatile("pushf\n orl $0x100, (%%rsp)\n popf\n nop\n nop" ::: "memory", "cc");
    else if (k == "misaligned") {
        alignas(8) static char buffer[16];
        asm volatile("pushf\n orl $0x40000, (%%rsp)\n popf" ::: "memory", "cc");
        return *reinterpret_cast<volatile int*>(buffer + 1);
    } else if (k == "buserror") {
        char name[] = "/tmp/tapee-bus-XXXXXX";
        int fd = mkstemp(name);
        unlink(name);
        auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
        return page[0];
    } else if (k == "abort")
        abort();
    else if (k == "sys") {
        denyGetppid();
        return static_cast<int>(syscall(SYS_getppid));
    }
    return 99;
}

void onFault(int)
{
    _exit(3);
}

int hostile(const std::string& shape, long calls)
{
    bentlinkmap::BentLinkMap list;
    if (const int bent = list.bend(shape); bent != 0)
        return bent;
    if (const char* bent = std::getenv("TAPEE_BENT")) {
        if (FILE* f = std::fopen(bent, "w"))
            std::fclose(f);
    }
    for (long i = 0; calls == 0 || i < calls; ++i)
        bentlinkmap::BentLinkMap::callHook();
    list.straighten();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::string mode = argv[1];
    if (mode == "load") {
        std::vector<void*> handles;
        FILE* report = std::fopen(argv[2], "w");
        if (!report)
            return 1;
        for (int i = 3; i < argc; ++i) {
            void* h = dlopen(argv[i], RTLD_NOW | RTLD_LOCAL);
            if (!h) {
                std::fprintf(stderr, "%s\n", dlerror());
                return 1;
            }
            handles.push_back(h);
            Dl_info info{};
            if (dladdr(dlsym(h, "tapPluginValue"), &info) != 0)
                std::fprintf(report, "%lx %s\n", reinterpret_cast<unsigned long>(info.dli_fbase),
                             argv[i]);
        }
        std::fclose(report);
        for (auto it = handles.rbegin(); it != handles.rend(); ++it)
            dlclose(*it);
        return 0;
    }
    if (mode == "storm") {
        int rounds = std::atoi(argv[2]);
        for (int r = 0; r < rounds; ++r) {
            for (int i = 3; i < argc; ++i) {
                void* h = dlopen(argv[i], RTLD_NOW | RTLD_LOCAL);
                if (!h)
                    return 1;
                dlclose(h);
            }
        }
        if (const char* done = std::getenv("TAPEE_DONE")) {
            FILE* f = std::fopen(done, "w");
            if (f) {
                std::fputs("done", f);
                std::fclose(f);
            }
        }
        return 0;
    }
    if (mode == "tangle") {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[2]));
        const char* library = argv[3];
        pid_t child = fork();
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i)
            threads.emplace_back([&] {
                while (std::chrono::steady_clock::now() < until) {
                    void* h = dlopen(library, RTLD_NOW | RTLD_LOCAL);
                    if (h)
                        dlclose(h);
                }
            });
        for (auto& t : threads)
            t.join();
        if (child == 0)
            _exit(0);
        int status;
        waitpid(child, &status, 0);
        const char* done = std::getenv("TAPEE_DONE");
        if (done && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            FILE* f = std::fopen(done, "w");
            if (f) {
                std::fputs("done", f);
                std::fclose(f);
            }
        }
        return 0;
    }
    if (mode == "namespace") {
        void* h = dlmopen(LM_ID_NEWLM, argv[2], RTLD_NOW);
        if (!h)
            return 1;
        dlclose(h);
        return 0;
    }
    if (mode == "hostile")
        return hostile(argv[2], std::atol(argv[3]));
    if (mode == "fork") {
        pid_t child = fork();
        if (child == 0)
            _exit(0);
        int status;
        waitpid(child, &status, 0);
        return 0;
    }
    if (mode == "forkexec") {
        pid_t child = fork();
        if (child == 0) {
            execv(argv[2], argv + 2);
            _exit(127);
        }
        int status;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    if (mode == "exec") {
        execv(argv[2], argv + 2);
        return 127;
    }
    if (mode == "threadexec") {
        std::thread second([&] { execv(argv[2], argv + 2); });
        second.join();
        return 127;
    }
    if (mode == "threads") {
        std::vector<std::thread> threads;
        for (int i = 0; i < std::atoi(argv[2]); ++i)
            threads.emplace_back([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
        for (auto& t : threads)
            t.join();
        return 0;
    }
    if (mode == "sleep") {
        for (;;)
            pause();
    }
    if (mode == "crash")
        return crash(argv[2]);
    if (mode == "caught") {
        signal(SIGSEGV, onFault);
        return crash("segv");
    }
    if (mode == "exit")
        return std::atoi(argv[2]);
    return 2;
}
