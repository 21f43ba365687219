// How much the debug-event control slows a traced program, side by side in one run: each
// workload runs untraced, under the control, and (the load storm) under strace with no system
// call traced, in turns, several times; the medians are compared.
//
// Targets: no module activity (CPU loop, system-call loop) at most 1.05x untraced; mmap churn at
// most 1.1x; the load storm's extra time at most half of strace's; a Python start that imports C
// extensions at most 1.1x. The program prints every ratio and exits 1 when one misses its target.
#include "platform/debug/proctap.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Args = std::vector<std::string>;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double runUntraced(const Args& command)
{
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto start = Clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status;
    waitpid(pid, &status, 0);
    double seconds = secondsSince(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double runTraced(const Args& command)
{
    win::ProcTap tap;
    std::size_t events = 0;
    QObject::connect(&tap, &win::ProcTap::LoadModule, [&] { ++events; });
    QObject::connect(&tap, &win::ProcTap::UnloadModule, [&] { ++events; });
    tap.ProgramPath = command.front();
    tap.Arguments.assign(command.begin() + 1, command.end());
    // The window's thread waits in its event loop and takes each event as it comes, as the
    // tool's would.
    QEventLoop loop;
    QObject::connect(&tap, &win::ProcTap::RunEnded, &loop, &QEventLoop::quit);
    auto start = Clock::now();
    if (tap.Run())
        return -1;
    loop.exec();
    return secondsSince(start);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Workload {
    const char* name;
    Args command;
    int rounds;
    bool withStrace;
    double limit;  // the highest ratio allowed (for the storm: of the extra times)
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string benchee = BENCHEE_PATH;
    const std::string libs = BENCH_LIB_DIR;
    Args storm{benchee, "storm", "200"};
    for (int i = 0; i < 40; ++i)
        storm.push_back(libs + "/libbench_lib_" + std::to_string(i) + ".so");
    const std::vector<Workload> workloads = {
        {"cpu loop", {benchee, "cpu", "100000000"}, 7, false, 1.05},
        {"syscall loop (200k)", {benchee, "syscalls", "200000"}, 9, false, 1.05},
        {"mmap/munmap churn", {benchee, "mmap", "10000"}, 7, false, 1.10},
        {"dlopen storm 40x200", storm, 7, true, 0.5},
        {"python3 C-extension start",
         {"/usr/bin/python3", "-c",
          "import _json, _decimal, _sqlite3, _ssl, _ctypes, _hashlib, _bz2, _lzma, _asyncio, "
          "_uuid, mmap, _queue, _zoneinfo, _multibytecodec, readline, resource"},
         21, false, 1.10},
    };
    bool allMet = true;
    for (const Workload& w : workloads) {
        std::vector<double> plain, traced, straced;
        Args strace{"/usr/bin/strace", "-f", "-qq", "-e", "trace=none", "-o", "/dev/null"};
        strace.insert(strace.end(), w.command.begin(), w.command.end());
        for (int i = 0; i < w.rounds; ++i) {
            plain.push_back(runUntraced(w.command));
            traced.push_back(runTraced(w.command));
            if (w.withStrace)
                straced.push_back(runUntraced(strace));
        }
        if (std::min(*std::min_element(plain.begin(), plain.end()),
                     *std::min_element(traced.begin(), traced.end())) < 0) {
            std::printf("%-28s a run failed\n", w.name);
            allMet = false;
            continue;
        }
        double p = median(plain), t = median(traced);
        if (w.withStrace) {
            double s = median(straced);
            double ratio = (t - p) / (s - p);
            bool met = ratio <= w.limit;
            allMet = allMet && met;
            std::printf("%-28s untraced %.3fs  control %.3fs  strace %.3fs  extra time %.2f of "
                        "strace's (limit %.2f) %s\n",
                        w.name, p, t, s, ratio, w.limit, met ? "ok" : "MISSED");
        } else {
            double ratio = t / p;
            bool met = ratio <= w.limit;
            allMet = allMet && met;
            std::printf("%-28s untraced %.3fs  control %.3fs  ratio %.3fx (limit %.2fx) %s\n",
                        w.name, p, t, ratio, w.limit, met ? "ok" : "MISSED");
        }
        std::fflush(stdout);
    }
    return allMet ? 0 : 1;
}
