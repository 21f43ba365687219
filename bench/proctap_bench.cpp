// How much the debug-event control slows a traced program, side by side in one run: each
// workload runs untraced, under the control, and (the load storm) under strace with no system
// call traced, in turns, several times; the medians are compared.
//
// Targets: no module activity (CPU loop, system-call loop) at most 1.05x untraced; mmap churn at
// most 1.1x; the load storm's extra time at most half of strace's; a Python start that imports C
// extensions at most 1.1x. Many distinct libraries (100 to 3,000) loaded and kept: 3,000 at most
// 3x untraced, and the extra time of one module event at 3,000 at most twice that at 100. A
// program that bends the linker's module list into a circle, or hangs 200,000 made-up nodes on
// it, and calls the linker's hook: no call held longer than the second a stop may take, and a
// stop honoured within that second. The program prints every figure and exits 1 when one misses
// its target.
//
// Arguments (all optional) pick sections: workloads, storm (the load storm alone), libraries,
// hostile; "hostile N" calls the hook N times per timed run (4 unless given).
#include "platform/debug/proctap.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

double runTraced(const Args& command, std::size_t* moduleEvents = nullptr)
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
    if (moduleEvents)
        *moduleEvents = events;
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

namespace fs = std::filesystem;

// Distinct libraries made at run time from one built library: each copy has an inode of its own,
// so the linker loads every one as a library of its own (a hard or symbolic link would be the
// same library to it). Nothing of the sort is built, so the build takes no longer.
class LibraryFolder {
public:
    LibraryFolder(const std::string& source, int count)
    {
        char pattern[] = "/tmp/proctap-bench-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        m_path = pattern;
        for (int i = 0; i < count; ++i)
            fs::copy_file(source, m_path / ("lib" + std::to_string(i) + ".so"));
    }
    ~LibraryFolder()
    {
        if (!m_path.empty())
            fs::remove_all(m_path);
    }
    std::string path() const { return m_path.string(); }

private:
    fs::path m_path;
};

std::vector<double> readSeconds(const std::string& path)
{
    std::vector<double> values;
    std::ifstream in(path);
    for (double v; in >> v;)
        values.push_back(v);
    return values;
}

std::string tracerOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("TracerPid:", 0) == 0)
            return std::to_string(std::atoi(line.c_str() + 10));
    return "";
}

void spinFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool runWorkloads(const std::string& benchee, const std::string& libs, bool stormOnly)
{
    Args storm{benchee, "storm", "200"};
    for (int i = 0; i < 40; ++i)
        storm.push_back(libs + "/libbench_lib_" + std::to_string(i) + ".so");
    bool allMet = true;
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
    for (const Workload& w : workloads) {
        if (stormOnly && !w.withStrace)
            continue;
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
    return allMet;
}

// Many distinct libraries loaded and kept, traced against untraced; the extra time of one module
// event is the traced run's extra time beyond that of a run loading none, per library.
bool runLibraries(const std::string& benchee, const std::string& libs)
{
    const int most = 3000;
    LibraryFolder folder{libs + "/libbench_lib_0.so", most};
    if (folder.path().empty()) {
        std::printf("libraries: no folder for the copies\n");
        return false;
    }
    struct Size {
        int count;
        int rounds;
    };
    const Size sizes[] = {{0, 15}, {100, 15}, {750, 7}, {1500, 5}, {3000, 5}};
    double baseExtra = 0;
    double perEventAt100 = 0;
    bool allMet = true;
    for (const Size& size : sizes) {
        Args command{benchee, "many", folder.path(), std::to_string(size.count)};
        std::vector<double> plain, traced;
        std::size_t events = 0;
        for (int i = 0; i < size.rounds; ++i) {
            plain.push_back(runUntraced(command));
            traced.push_back(runTraced(command, &events));
        }
        if (std::min(*std::min_element(plain.begin(), plain.end()),
                     *std::min_element(traced.begin(), traced.end())) < 0) {
            std::printf("%5d libraries: a run failed\n", size.count);
            allMet = false;
            continue;
        }
        double p = median(plain), t = median(traced);
        double extra = t - p;
        if (size.count == 0) {
            baseExtra = extra;
            std::printf("%5d libraries: untraced %.3fs  control %.3fs  (the extra time of a start)\n",
                        size.count, p, t);
            continue;
        }
        double perEvent = (extra - baseExtra) / size.count;
        if (size.count == 100)
            perEventAt100 = perEvent;
        std::printf("%5d libraries: untraced %.3fs  control %.3fs  ratio %.2fx  %zu module events  "
                    "%.1f us extra per event",
                    size.count, p, t, t / p, events, perEvent * 1e6);
        if (size.count == most) {
            bool ratioMet = t / p <= 3.0;
            bool flat = perEvent <= 2 * std::max(perEventAt100, 1e-6);
            allMet = allMet && ratioMet && flat;
            std::printf("  (limits 3.00x, %.1f us per event) %s", 2 * perEventAt100 * 1e6,
                        ratioMet && flat ? "ok" : "MISSED");
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    return allMet;
}

// A program that bends the linker's module list and calls the linker's hook over it: how long
// each call is held, and how soon a stop lets it go.
bool runHostile(const std::string& benchee, int calls)
{
    bool allMet = true;
    char pattern[] = "/tmp/proctap-hostile-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    const std::string folder = pattern;
    for (const char* shape : {"cycle", "fake"}) {
        const std::string report = folder + "/" + shape;
        // Every call timed by the program itself, traced.
        double whole = runTraced({benchee, "hostile", shape, std::to_string(calls), report});
        std::vector<double> seconds = readSeconds(report);
        if (whole < 0 || seconds.empty()) {
            std::printf("hostile %-5s: the run failed\n", shape);
            allMet = false;
            continue;
        }
        double longest = *std::max_element(seconds.begin(), seconds.end());
        double sum = 0;
        for (double v : seconds)
            sum += v;
        bool callsMet = longest <= 1.0;
        std::printf("hostile %-5s: %zu hook calls, %.4fs each on average, longest %.4fs (limit "
                    "1s), run %.3fs %s\n",
                    shape, seconds.size(), sum / seconds.size(), longest, whole,
                    callsMet ? "ok" : "MISSED");

        // A stop while the program calls the hook without end.
        std::remove(report.c_str());
        win::ProcTap tap;
        tap.ProgramPath = benchee;
        tap.Arguments = {"hostile", shape, "0", report};
        if (tap.Run()) {
            allMet = false;
            continue;
        }
        pid_t pid = tap.programId();
        QElapsedTimer waited;
        waited.start();
        while (!fs::exists(report) && waited.elapsed() < 20000)
            spinFor(5);
        spinFor(1000);  // well into the calls
        QElapsedTimer timer;
        timer.start();
        tap.Stop();
        double stopSeconds = timer.nsecsElapsed() / 1e9;
        while (tracerOf(pid) != "0" && timer.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        double freeSeconds = timer.nsecsElapsed() / 1e9;
        bool stopMet = stopSeconds <= 1.0 && freeSeconds <= 1.0;
        allMet = allMet && callsMet && stopMet;
        std::printf("hostile %-5s: Stop returned after %.3fs, program untraced after %.3fs "
                    "(limit 1s) %s\n",
                    shape, stopSeconds, freeSeconds, stopMet ? "ok" : "MISSED");
        std::fflush(stdout);
        ::kill(pid, SIGKILL);
    }
    fs::remove_all(folder);
    return allMet;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string benchee = BENCHEE_PATH;
    const std::string libs = BENCH_LIB_DIR;
    std::set<std::string> sections;
    int calls = 4;
    for (int i = 1; i < argc; ++i) {
        sections.insert(argv[i]);
        if (std::string{argv[i]} == "hostile" && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            calls = std::atoi(argv[++i]);
    }
    auto wanted = [&](const char* name) { return sections.empty() || sections.count(name) > 0; };
    bool allMet = true;
    if (wanted("workloads") || sections.count("storm"))
        allMet = runWorkloads(benchee, libs, !wanted("workloads")) && allMet;
    if (wanted("libraries"))
        allMet = runLibraries(benchee, libs) && allMet;
    if (wanted("hostile"))
        allMet = runHostile(benchee, calls) && allMet;
    return allMet ? 0 : 1;
}
