/*
 * Exercises win::ProcTap, which starts a program under ptrace and reports it as Qt signals:
 * process starts and ends, module loads and unloads, unhandled exceptions and the end of the run.
 * The fixture connects a recorder that stores each event in seen, together with the path the tap
 * gives for its handle at that moment. It then drives the Qt event loop with spinUntil until
 * RunEnded sets ended. Helper programs with build-time paths are run in modes named by their first
 * argument. After each test the fixture stops the tap, kills what it started and checks through
 * /proc that nothing is still traced or left stopped by this program.
 */
#include "platform/debug/proctap.h"

#include "tests/support/backend_scope.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Build-time paths of the helper programs. The tapee runs in modes such as load, exec, fork,
// crash, sleep, storm, tangle and hostile, chosen by its first argument.
const std::string tapee = TAPEE_PATH;
const std::string staticTapee = STATIC_TAPEE_PATH;

std::string plugin(int i)
{
    // For i = 2 this gives TAP_PLUGIN_DIR followed by /libtap_plugin_2.so.
    return std::string{TAP_PLUGIN_DIR} + "/libtap_plugin_" + std::to_string(i) + ".so";
}

std::string realPath(const std::string& path)
{
    // Events carry resolved paths, so expectations are compared against the canonical form.
    // std::filesystem::canonical throws if the file does not exist.
    return fs::canonical(path).string();
}

QCoreApplication& application()
{
    // QCoreApplication keeps a reference to argc and a pointer to argv, so both are static. The
    // single application object is created once and outlives every fixture; an instance that
    // already exists is reused.
    static int argc = 1;
    static char name[] = "debug_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

// One delivered event, with the path the control gave for its handle at that moment.
struct Seen {
    // Start, End, Load, Unload or Exception, as the fixture's handlers set it.
    std::string kind;
    // The module handle for loads and unloads, the task id for starts and ends, and 0 for
    // exceptions.
    std::uint32_t handle = 0;
    // The exception code; 0 for every other kind.
    std::uint32_t code = 0;
    std::string path;
};

std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    // Handle and code are printed in hex, and the stream is then set back to decimal so later
    // output stays decimal.
    return out << s.kind << " " << std::hex << s.handle << " " << s.code << std::dec << " '"
               << s.path << "'";
}

// Reads one field of /proc/<pid>/status, where each line is the key, a colon, blanks and then the
// value. For the line "State:\tS (sleeping)" and key State it returns "S (sleeping)". It returns
// empty when the file or the key is missing, and callers treat that as the process being gone.
std::string statusField(pid_t pid, const std::string& key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) {
            std::string value = line.substr(key.size() + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    return {};
}

// Every process of the system whose tracer is a thread of this test program, and every child of
// it left stopped.
std::vector<pid_t> tracedOrStoppedByUs()
{
    // This program's own thread ids as strings, because TracerPid names the tracing thread, which
    // need not be the main one.
    std::set<std::string> ours;
    for (const auto& entry : fs::directory_iterator("/proc/self/task"))
        ours.insert(entry.path().filename().string());
    std::string self = std::to_string(getpid());
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        // Only entries made entirely of digits are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        pid_t pid = std::stoi(name);
        std::string state = statusField(pid, "State");
        // A state starting with T or t is a stopped or traced-stop task. Only children of this
        // program count, so unrelated stopped processes elsewhere are ignored.
        bool stoppedChild = statusField(pid, "PPid") == self && !state.empty() &&
                            (state[0] == 'T' || state[0] == 't');
        // A process that vanished between listing and reading gives an empty TracerPid, which
        // matches no thread id.
        if (ours.count(statusField(pid, "TracerPid")) || stoppedChild)
            found.push_back(pid);
    }
    return found;
}

// True when pid has ended (gone, or a zombie nobody has reaped yet) within the time.
bool endsWithin(pid_t pid, std::chrono::milliseconds limit)
{
    // Polls the state every 5 ms. A zombie counts as ended, because its parent may never reap it
    // while the test runs.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::string state = statusField(pid, "State");
        if (state.empty() || state[0] == 'Z' || state[0] == 'X')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Runs the event loop until done() or the time is up; true when done.
bool spinUntil(const std::function<bool()>& done, int milliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    // done is checked before each round, so a condition that is already true returns at once. Each
    // round handles events for at most 10 ms, so the deadline is checked often.
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class ProcTapTest : public ::testing::Test {
protected:
    ProcTapTest()
    {
        // The application must exist before signals are connected and before any event loop runs.
        application();
        QObject::connect(&tap, &win::ProcTap::LoadModule, [this](int, quint32 h, const QString&) {
            // The name is asked for inside the handler, at delivery time. An unload therefore
            // records whatever the tap still gives for that handle, which the tests expect to be
            // the module's path.
            seen.push_back({"Load", h, 0, tap.moduleFileName(h, 4096)});
        });
        QObject::connect(&tap, &win::ProcTap::UnloadModule, [this](int, quint32 h, const QString&) {
            seen.push_back({"Unload", h, 0, tap.moduleFileName(h, 4096)});
        });
        QObject::connect(&tap, &win::ProcTap::StartProcess, [this](quint32 t, const QString&) {
            // Process events carry a task id, stored as the handle and used to ask for the
            // program's path.
            seen.push_back({"Start", t, 0, tap.processFileName(t, 4096)});
        });
        QObject::connect(&tap, &win::ProcTap::EndProcess, [this](quint32 t, const QString&) {
            seen.push_back({"End", t, 0, tap.processFileName(t, 4096)});
        });
        QObject::connect(&tap, &win::ProcTap::UnhandledException,
                         [this](int, quint32 code, const QString& module) {
                             // Exceptions store the code and the module name the signal itself
                             // carries, with no lookup.
                             seen.push_back({"Exception", 0, code, module.toStdString()});
                         });
        // Every wait for the end of a run spins on this flag.
        QObject::connect(&tap, &win::ProcTap::RunEnded, [this] { ended = true; });
    }

    ~ProcTapTest() override
    {
        // Stop comes before the kills. Every program this test started is then sent SIGKILL, even
        // one that already ended, and the test fails if any process is still traced or stopped by
        // this program.
        tap.Stop();
        for (pid_t pid : started)
            ::kill(pid, SIGKILL);
        EXPECT_EQ(tracedOrStoppedByUs(), std::vector<pid_t>{});
    }

    // Runs the program to its end; false when it cannot start or does not end in time.
    ::testing::AssertionResult runToEnd(const std::string& program, std::vector<std::string> args)
    {
        // A start error is returned with its message, and no wait follows.
        if (auto error = start(program, std::move(args)))
            return ::testing::AssertionFailure() << "cannot start: " << error->message();
        // Waits up to the default 20 seconds of event processing.
        if (!spinUntil([this] { return ended; }))
            return ::testing::AssertionFailure() << "the run did not end";
        return ::testing::AssertionSuccess();
    }

    std::optional<win::DebugError> start(const std::string& program, std::vector<std::string> args)
    {
        // Both fields are set before Run, which starts the program from them.
        tap.ProgramPath = program;
        tap.Arguments = std::move(args);
        auto error = tap.Run();
        // Only a successful start is recorded, so the destructor kills only real program ids.
        if (!error)
            started.push_back(tap.programId());
        return error;
    }

    std::vector<Seen> ofKind(const std::string& kind) const
    {
        // Keeps the events in delivery order.
        std::vector<Seen> out;
        std::copy_if(seen.begin(), seen.end(), std::back_inserter(out),
                     [&](const Seen& s) { return s.kind == kind; });
        return out;
    }

    const Seen* loadOf(const std::string& path) const
    {
        // Returns the first load whose path matches exactly, or null.
        for (const Seen& s : seen)
            if (s.kind == "Load" && s.path == path)
                return &s;
        return nullptr;
    }

    win::ProcTap tap;
    // Appended by the handlers while events are processed, in delivery order. Tests that run more
    // than once clear it together with ended.
    std::vector<Seen> seen;
    bool ended = false;
    // Ids of the started programs, killed by the destructor.
    std::vector<pid_t> started;
};

std::string describe(const std::vector<Seen>& events)
{
    std::ostringstream out;
    for (const Seen& s : events)
        out << s << "\n";
    return out.str();
}

TEST_F(ProcTapTest, ReportsTheProgramItsLibrariesAndTheirUnloads)
{
    testsupport::TempFolder folder{"proctap"};
    // The tapee writes one line per plugin into this file: a hex base and then the path it loaded.
    std::string report = (folder / "bases").string();
    ASSERT_TRUE(runToEnd(tapee, {"load", report, plugin(0), plugin(1)}));
    SCOPED_TRACE(describe(seen));

    ASSERT_GE(seen.size(), 2u);
    pid_t pid = tap.programId();
    // The run opens with the program's start, whose handle is its process id.
    EXPECT_EQ(seen.front().kind, "Start");
    EXPECT_EQ(seen.front().handle, static_cast<std::uint32_t>(pid));
    EXPECT_EQ(seen.front().path, realPath(tapee));
    EXPECT_EQ(seen.back().kind, "End");
    EXPECT_EQ(seen.back().path, realPath(tapee));
    EXPECT_EQ(ofKind("Start").size(), 1u);
    EXPECT_EQ(ofKind("End").size(), 1u);

    // Libraries loaded at start arrive as loads, the linker and the C library among them; the
    // program itself is no module.
    EXPECT_FALSE(loadOf(realPath(tapee)));
    bool sawLibc = false;
    for (const Seen& s : ofKind("Load")) {
        // A load path is either empty or an existing absolute file.
        EXPECT_TRUE(s.path.empty() || (s.path[0] == '/' && fs::exists(s.path))) << s.path;
        sawLibc = sawLibc || s.path.find("libc.so") != std::string::npos;
    }
    EXPECT_TRUE(sawLibc);

    // Each plugin's handle is the low 32 bits of the base where the program found it, and its
    // unload names the same handle, the later load first.
    std::ifstream bases(report);
    std::map<std::string, std::uint32_t> handleOf;
    std::string base, path;
    while (bases >> base >> path)
        handleOf[path] = static_cast<std::uint32_t>(std::stoull(base, nullptr, 16));
    // Both plugins must appear; a repeated path would collapse into one map key.
    ASSERT_EQ(handleOf.size(), 2u);
    for (int i : {0, 1}) {
        const Seen* load = loadOf(realPath(plugin(i)));
        ASSERT_TRUE(load) << plugin(i);
        EXPECT_EQ(load->handle, handleOf[plugin(i)]);
    }
    auto unloads = ofKind("Unload");
    ASSERT_EQ(unloads.size(), 2u);
    // Unloads arrive in reverse order of loading, so plugin 1 comes before plugin 0.
    EXPECT_EQ(unloads[0].path, realPath(plugin(1)));
    EXPECT_EQ(unloads[0].handle, handleOf[plugin(1)]);
    EXPECT_EQ(unloads[1].path, realPath(plugin(0)));
    EXPECT_TRUE(ofKind("Exception").empty());
}

TEST_F(ProcTapTest, EventsGoOnInOrderWhileAHandlerHoldsAModalLoop)
{
    // The first load's handler runs a loop of its own, as a message box does, until the run is
    // over: every later event must arrive inside it, in order.
    bool nested = false;
    std::size_t seenBeforeLoop = 0;
    // This handler runs after the fixture's recorder, because Qt calls connected slots in
    // connection order, so seen already holds this load.
    QObject::connect(&tap, &win::ProcTap::LoadModule, [&] {
        if (nested)
            return;
        nested = true;
        seenBeforeLoop = seen.size();
        // Every event delivered while this nested loop spins is recorded in order. When it
        // returns, ended is already true and runToEnd's wait finishes at once.
        spinUntil([this] { return ended; });
    });
    testsupport::TempFolder folder{"proctap"};
    ASSERT_TRUE(runToEnd(tapee, {"load", (folder / "bases").string(), plugin(0)}));
    SCOPED_TRACE(describe(seen));
    EXPECT_TRUE(nested);
    // More than two events arrived inside the loop, so delivery did not wait for the handler to
    // return.
    EXPECT_GT(seen.size(), seenBeforeLoop + 2);
    EXPECT_EQ(seen.front().kind, "Start");
    EXPECT_EQ(seen.back().kind, "End");
    auto load = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.kind == "Load" && s.path.find("tap_plugin_0") != std::string::npos; });
    auto unload = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.kind == "Unload"; });
    // The plugin's load comes before the first unload.
    EXPECT_LT(load, unload);
}

TEST_F(ProcTapTest, ResolvesALinkToTheRealFileEvenWithANewlineInItsName)
{
    testsupport::TempFolder folder{"proctap"};
    // The real name contains a newline, which the memory map text shows escaped.
    fs::path real = folder / "odd\nname.so";
    fs::copy_file(plugin(2), real);
    fs::path link = folder / "link.so";
    fs::create_symlink(real, link);
    ASSERT_TRUE(runToEnd(tapee, {"load", (folder / "bases").string(), link.string()}));
    SCOPED_TRACE(describe(seen));
    // The load names the file the link points to, never the link itself.
    EXPECT_TRUE(loadOf(real.string()));
    EXPECT_FALSE(loadOf(link.string()));
}

TEST_F(ProcTapTest, AnExecStartsANewImageAndTheEndNamesTheLastOne)
{
    // From the first thread, and from another, which takes over the process id.
    for (const char* mode : {"exec", "threadexec"}) {
        // Events and the end flag are reset for each mode, so each run is judged alone.
        seen.clear();
        ended = false;
        ASSERT_TRUE(runToEnd(tapee, {mode, staticTapee}));
        SCOPED_TRACE(std::string{mode} + "\n" + describe(seen));
        auto starts = ofKind("Start");
        auto ends = ofKind("End");
        ASSERT_EQ(starts.size(), 2u);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(starts[0].path, realPath(tapee));
        EXPECT_EQ(starts[1].path, realPath(staticTapee));
        // An exec keeps the process id, so both starts and the end share one handle, even when a
        // thread other than the first execs.
        EXPECT_EQ(starts[1].handle, starts[0].handle);
        EXPECT_EQ(ends[0].path, realPath(staticTapee));
        EXPECT_EQ(ends[0].handle, starts[0].handle);
        // The static image loads nothing: no module event follows its start.
        auto second = std::find_if(seen.begin(), seen.end(), [](const Seen& s) {
            return s.kind == "Start" && s.path.find("static") != std::string::npos;
        });
        EXPECT_TRUE(std::none_of(second, seen.end(), [](const Seen& s) { return s.kind == "Load"; }));
    }
}

TEST_F(ProcTapTest, AStaticProgramGivesProcessEventsOnly)
{
    ASSERT_TRUE(runToEnd(staticTapee, {}));
    // A static program has no dynamic linker, so only its start and end arrive.
    ASSERT_EQ(seen.size(), 2u) << describe(seen);
    EXPECT_EQ(seen[0].kind, "Start");
    EXPECT_EQ(seen[1].kind, "End");
    EXPECT_EQ(seen[1].path, realPath(staticTapee));
}

TEST_F(ProcTapTest, AForkedChildThatExecsIsFollowedWhileForksAndThreadsGiveNoProcessEvents)
{
    struct Row {
        std::vector<std::string> args;
        std::vector<std::string> processEvents;
    };
    // With fork or threads, the child or the threads add no process events. With forkexec, the
    // child's exec adds a start, and the child ends before the parent.
    const Row rows[] = {
        {{"fork"}, {"Start", "End"}},
        {{"threads", "8"}, {"Start", "End"}},
        {{"forkexec", staticTapee}, {"Start", "Start", "End", "End"}},
    };
    for (const Row& row : rows) {
        seen.clear();
        ended = false;
        ASSERT_TRUE(runToEnd(tapee, row.args));
        SCOPED_TRACE(row.args.front() + "\n" + describe(seen));
        std::vector<std::string> kinds;
        for (const Seen& s : seen)
            if (s.kind == "Start" || s.kind == "End")
                kinds.push_back(s.kind);
        // Only Start and End are compared, in order; module events are ignored.
        EXPECT_EQ(kinds, row.processEvents);
        EXPECT_TRUE(ofKind("Exception").empty());
    }
    // The exec'd child is its own process: its start and end name it and its own id.
    auto starts = ofKind("Start");
    auto ends = ofKind("End");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NE(starts[1].handle, starts[0].handle);
    // The first end belongs to the child, whose id differs from the parent's, and its path is the
    // image it exec'd.
    EXPECT_EQ(ends[0].handle, starts[1].handle);
    EXPECT_EQ(ends[0].path, realPath(staticTapee));
    EXPECT_EQ(ends[1].handle, starts[0].handle);
}

TEST_F(ProcTapTest, ALibraryInANewNamespaceIsReported)
{
    ASSERT_TRUE(runToEnd(tapee, {"namespace", plugin(3)}));
    SCOPED_TRACE(describe(seen));
    const Seen* load = loadOf(realPath(plugin(3)));
    ASSERT_TRUE(load);
    // The unload must name the same path and handle as the load.
    bool unloaded = false;
    for (const Seen& s : ofKind("Unload"))
        unloaded = unloaded || (s.path == load->path && s.handle == load->handle);
    EXPECT_TRUE(unloaded);
    // The new namespace has a C library of its own, loaded with the plugin's maths library.
    int libcLoads = 0;
    for (const Seen& s : ofKind("Load"))
        libcLoads += s.path.find("libc.so") != std::string::npos;
    // One C library comes from the default namespace and one from the new namespace.
    EXPECT_EQ(libcLoads, 2);
}

struct CrashRow {
    const char* kind;
    // The code the exception event is expected to carry for this kind.
    std::uint32_t code;
    bool inProgram;  // the faulting instruction lies in the program, else in the C library
};

// Crash tests reuse the fixture and its recorder, with one parameter row per fault kind.
class ProcTapCrash : public ProcTapTest, public ::testing::WithParamInterface<CrashRow> {};

TEST_P(ProcTapCrash, ReportsTheExceptionCodeAndTheFaultingModule)
{
    const CrashRow& row = GetParam();
    ASSERT_TRUE(runToEnd(tapee, {"crash", row.kind}));
    SCOPED_TRACE(describe(seen));
    auto exceptions = ofKind("Exception");
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0].code, row.code);
    // Faults of rows marked in the program are attributed to the tapee's own path. The abort and
    // sys rows fault in the C library.
    if (row.inProgram)
        EXPECT_EQ(exceptions[0].path, realPath(tapee));
    else
        EXPECT_NE(exceptions[0].path.find("libc.so"), std::string::npos);
    ASSERT_FALSE(seen.empty());
    // The program still ends after the exception is reported.
    EXPECT_EQ(seen.back().kind, "End");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ProcTapCrash,
    ::testing::Values(CrashRow{"segv", 0xC0000005, true}, CrashRow{"stack", 0xC00000FD, true},
                      CrashRow{"intdiv", 0xC0000094, true}, CrashRow{"fltdiv", 0xC000008E, true},
                      CrashRow{"fltinv", 0xC0000090, true}, CrashRow{"ill", 0xC000001D, true},
                      CrashRow{"trap", 0x80000003, true}, CrashRow{"step", 0x80000004, true},
                      CrashRow{"misaligned", 0x80000002, true},
                      CrashRow{"buserror", 0xC0000006, true},
                      CrashRow{"abort", 0x40000015, false}, CrashRow{"sys", 0xC000001C, false}),
    [](const auto& info) { return std::string{info.param.kind}; });

TEST_F(ProcTapTest, AHandledFaultAndASignalFromOutsideAreNoExceptions)
{
    // A fault the program handles itself gives no exception event.
    ASSERT_TRUE(runToEnd(tapee, {"caught"}));
    EXPECT_TRUE(ofKind("Exception").empty()) << describe(seen);

    for (int signal : {SIGABRT, SIGTERM, SIGSEGV}) {
        seen.clear();
        ended = false;
        // start returns no error when the run has begun.
        ASSERT_FALSE(start(tapee, {"sleep"}));
        // The first event shows the program is running under the tap before the signal is sent.
        ASSERT_TRUE(spinUntil([this] { return !seen.empty(); }));
        ::kill(tap.programId(), signal);
        ASSERT_TRUE(spinUntil([this] { return ended; }));
        // A signal sent from outside, even SIGSEGV, is not reported as an exception.
        EXPECT_TRUE(ofKind("Exception").empty()) << signal << "\n" << describe(seen);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().kind, "End");
    }
}

TEST_F(ProcTapTest, AKilledProgramEndsAndLeavesNothingTraced)
{
    ASSERT_FALSE(start(tapee, {"sleep"}));
    pid_t pid = tap.programId();
    ASSERT_TRUE(spinUntil([this] { return !seen.empty(); }));
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(spinUntil([this] { return ended; }));
    EXPECT_EQ(seen.back().kind, "End");
    // Besides the tap's End, the process itself must be gone or a zombie within 5 seconds.
    EXPECT_TRUE(endsWithin(pid, std::chrono::seconds(5)));
}

TEST_F(ProcTapTest, StopDuringAStormOfLoadsLetsTheProgramFinishUntraced)
{
    testsupport::TempFolder folder{"proctap"};
    fs::path done = folder / "done";
    ::setenv("TAPEE_DONE", done.c_str(), 1);
    auto error = start(tapee, {"storm", "3000", plugin(0), plugin(1), plugin(2), plugin(3)});
    ::unsetenv("TAPEE_DONE");
    ASSERT_FALSE(error);
    pid_t pid = tap.programId();
    // Stops mid-run, after at least 20 unloads.
    ASSERT_TRUE(spinUntil([this] { return ofKind("Unload").size() >= 20; }));
    tap.Stop();
    EXPECT_FALSE(tap.isRunning());
    // A TracerPid of 0 means the process is no longer traced, straight after Stop returns.
    EXPECT_EQ(statusField(pid, "TracerPid"), "0");
    std::size_t count = seen.size();
    // The program goes on loading without the int3 and ends well; no event of it follows.
    ASSERT_TRUE(endsWithin(pid, std::chrono::seconds(60)));
    EXPECT_TRUE(fs::exists(done));
    // Processes events for 100 ms so that any late event would arrive.
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(seen.size(), count);
    // A stopped run never signals RunEnded.
    EXPECT_FALSE(ended);
}

TEST_F(ProcTapTest, StopFreesEveryThreadOfEveryProcessWithItsBreakpointRemoved)
{
    // Two processes of three threads each, all loading: each must be let go without the int3,
    // or the forked child dies of it and the parent writes no "done".
    testsupport::TempFolder folder{"proctap"};
    fs::path done = folder / "done";
    ::setenv("TAPEE_DONE", done.c_str(), 1);
    // Stop is called after 30 unloads, while threads of both processes are loading.
    auto error = start(tapee, {"tangle", "1500", plugin(1)});
    ::unsetenv("TAPEE_DONE");
    ASSERT_FALSE(error);
    pid_t pid = tap.programId();
    ASSERT_TRUE(spinUntil([this] { return ofKind("Unload").size() >= 30; }));
    tap.Stop();
    // Straight after Stop, no process or thread may be traced by this program or left stopped as
    // its child.
    EXPECT_EQ(tracedOrStoppedByUs(), std::vector<pid_t>{});
    ASSERT_TRUE(endsWithin(pid, std::chrono::seconds(30)));
    EXPECT_TRUE(fs::exists(done));
}

// The paths of the loads, each as often as it was loaded, in order.
std::multiset<std::string> loadedPaths(const std::vector<Seen>& loads)
{
    // A multiset, so a module reported twice counts twice.
    std::multiset<std::string> paths;
    for (const Seen& s : loads)
        paths.insert(s.path);
    return paths;
}

TEST_F(ProcTapTest, ALinkMapBentOutOfShapeNeitherHoldsTheTracerNorRepeatsAModule)
{
    // What a straight list gives: every module of the program once.
    ASSERT_TRUE(runToEnd(tapee, {"exit", "0"}));
    // The baseline run with the list intact.
    const auto straight = loadedPaths(ofKind("Load"));
    ASSERT_FALSE(straight.empty());

    for (const char* shape : {"cycle", "loop", "inner", "fake"}) {
        seen.clear();
        ended = false;
        ASSERT_FALSE(start(tapee, {"hostile", shape, "4"}));
        // Four hook calls over a bent list are over at once when the list is read as it should be.
        bool over = spinUntil([this] { return ended; }, 10000);
        SCOPED_TRACE(std::string{shape} + ", " + std::to_string(seen.size()) + " events");
        ASSERT_TRUE(over);
        EXPECT_TRUE(ofKind("Unload").empty());
        auto loads = ofKind("Load");
        std::multiset<std::string> real;
        // For fake, the made-up nodes have empty names, so loads with empty paths are dropped
        // before comparing. For the other shapes every path is kept.
        for (const Seen& s : loads)
            if (!s.path.empty() || std::string{shape} != "fake")
                real.insert(s.path);
        std::multiset<std::string> expected = straight;
        if (std::string{shape} == "fake")
            expected.erase("");
        // Each real module is reported exactly as often as in the straight run: neither missed nor
        // repeated by the bent list.
        EXPECT_EQ(real, expected);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front().kind, "Start");
        EXPECT_EQ(seen.back().kind, "End");
    }
}

TEST_F(ProcTapTest, StopIsHonouredWithinASecondWhateverTheLinkMapHolds)
{
    // Only the cycle and fake shapes are timed.
    for (const char* shape : {"cycle", "fake"}) {
        SCOPED_TRACE(shape);
        testsupport::TempFolder folder{"proctap"};
        fs::path bent = folder / "bent";
        ::setenv("TAPEE_BENT", bent.c_str(), 1);
        auto error = start(tapee, {"hostile", shape, "0"});
        ::unsetenv("TAPEE_BENT");
        ASSERT_FALSE(error);
        pid_t pid = tap.programId();
        ASSERT_TRUE(spinUntil([&] { return fs::exists(bent); }));
        // The program is calling the hook over its bent list by now, again and again.
        spinUntil([] { return false; }, 1000);

        QElapsedTimer timer;
        timer.start();
        tap.Stop();
        // Stop itself must return within a second.
        EXPECT_LT(timer.elapsed(), 1000);
        EXPECT_FALSE(tap.isRunning());
        // Let go, and not left stopped, within the second.
        bool free = false;
        // Polls, within that same second, until the process has no tracer and is not stopped.
        while (!free && timer.elapsed() < 1000) {
            std::string state = statusField(pid, "State");
            free = statusField(pid, "TracerPid") == "0" && !state.empty() && state[0] != 't' &&
                   state[0] != 'T';
            if (!free)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(free);
        ::kill(pid, SIGKILL);

        // The next run starts and ends as usual.
        seen.clear();
        ended = false;
        // A new run after such a stop must start and end as usual.
        ASSERT_TRUE(runToEnd(staticTapee, {}));
        EXPECT_EQ(ofKind("Start").size(), 1u);
    }
}

TEST_F(ProcTapTest, StopWithNothingRunningIsHarmlessAndRunCanFollow)
{
    // Stop with nothing running, called twice and again after a finished run, must leave the next
    // run and its single start intact.
    tap.Stop();
    tap.Stop();
    ASSERT_TRUE(runToEnd(staticTapee, {}));
    tap.Stop();
    EXPECT_EQ(ofKind("Start").size(), 1u);
}

TEST_F(ProcTapTest, AProgramThatCannotStartGivesAReasonAndNoEvents)
{
    auto error = start("/no/such/program", {});
    ASSERT_TRUE(error);
    // The error carries ENOENT for a program path that does not exist.
    EXPECT_EQ(error->error, ENOENT);
    EXPECT_FALSE(tap.isRunning());
    // Even after events are processed, no event follows a failed start.
    spinUntil([] { return false; }, 100);
    EXPECT_TRUE(seen.empty());
}

TEST_F(ProcTapTest, ADisabledControlDeliversNothing)
{
    // With Enabled false, even a crashing program gives no signal. The test waits on isRunning,
    // because RunEnded does not arrive either.
    tap.Enabled = false;
    ASSERT_FALSE(start(tapee, {"crash", "intdiv"}));
    spinUntil([this] { return !tap.isRunning(); });
    spinUntil([] { return false; }, 100);
    EXPECT_TRUE(seen.empty()) << describe(seen);
}

TEST_F(ProcTapTest, APathIsCutToTheBuffer)
{
    ASSERT_TRUE(runToEnd(staticTapee, {}));
    std::uint32_t task = seen.front().handle;
    std::string full = tap.processFileName(task, 4096);
    ASSERT_GT(full.size(), 10u);
    // A buffer of 11 gives the first 10 characters, leaving one place as for a terminator.
    EXPECT_EQ(tap.processFileName(task, 11), full.substr(0, 10));
    // An unknown task or module handle gives an empty string.
    EXPECT_EQ(tap.processFileName(task + 1), "");
    EXPECT_EQ(tap.moduleFileName(12345), "");
}

// System calls that fail on demand, the rest real.
class FailingCalls : public win::DebugCalls {
public:
    bool failFork = false;
    // -1 matches no ptrace request, so by default every call is real.
    int failRequest = -1;
    // Each override fails the way the real call does: it sets errno and returns -1.
    pid_t fork() override
    {
        if (failFork) {
            errno = EAGAIN;
            return -1;
        }
        // Otherwise the real call runs.
        return win::DebugCalls::fork();
    }
    long ptrace(int request, pid_t pid, void* addr, void* data) override
    {
        if (request == failRequest) {
            errno = EIO;
            return -1;
        }
        return win::DebugCalls::ptrace(request, pid, addr, data);
    }
};

using FailingCallsScope = testsupport::BackendScope<FailingCalls, win::DebugCalls, &win::setDebugCalls>;

TEST_F(ProcTapTest, AFailedForkOrTraceSetupIsAReasonAndLeavesNoProgram)
{
    {
        // Each block installs its own FailingCalls through win::setDebugCalls for the duration of
        // that block.
        FailingCallsScope calls;
        calls->failFork = true;
        auto error = start(tapee, {"exit", "0"});
        ASSERT_TRUE(error);
        EXPECT_EQ(error->error, EAGAIN);
        // The message names the step that failed.
        EXPECT_NE(error->message().find("fork"), std::string::npos);
    }
    {
        FailingCallsScope calls;
        // Failing the options request after a successful fork must still give an error. The
        // destructor's check then finds nothing traced or stopped.
        calls->failRequest = PTRACE_SETOPTIONS;
        auto error = start(tapee, {"sleep"});
        ASSERT_TRUE(error);
        EXPECT_EQ(error->error, EIO);
    }
    spinUntil([] { return false; }, 100);
    EXPECT_TRUE(seen.empty()) << describe(seen);
}

TEST_F(ProcTapTest, WithoutItsBreakpointTheRunStillReportsProcessesAndFaults)
{
    FailingCallsScope calls;
    // Failing every data write means no breakpoint can be placed. No load is seen, yet process
    // events and the fault still arrive.
    calls->failRequest = PTRACE_POKEDATA;
    ASSERT_TRUE(runToEnd(tapee, {"crash", "intdiv"}));
    SCOPED_TRACE(describe(seen));
    EXPECT_TRUE(ofKind("Load").empty());
    EXPECT_EQ(ofKind("Start").size(), 1u);
    EXPECT_EQ(ofKind("End").size(), 1u);
    ASSERT_EQ(ofKind("Exception").size(), 1u);
    // The same code as the intdiv row of the crash table.
    EXPECT_EQ(ofKind("Exception")[0].code, 0xC0000094u);
}

TEST_F(ProcTapTest, AFaultWhoseDetailsCannotBeReadIsPassedOverAndTheProgramEnds)
{
    FailingCallsScope calls;
    // Failing the request that reads a fault's details drops the exception event, but the run must
    // still end.
    calls->failRequest = PTRACE_GETSIGINFO;
    ASSERT_TRUE(runToEnd(tapee, {"crash", "ill"}));
    EXPECT_TRUE(ofKind("Exception").empty()) << describe(seen);
    EXPECT_EQ(seen.back().kind, "End");
}

TEST(ProcTapExitKill, AProgramDoesNotOutliveACrashedTool)
{
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    // The tool runs as a separate host process so it can be killed outright. Its standard output
    // goes into the pipe.
    pid_t host = fork();
    if (host == 0) {
        dup2(out[1], 1);
        execl(TAP_HOST_PATH, TAP_HOST_PATH, TAPEE_PATH, "sleep", static_cast<char*>(nullptr));
        // 127 is the exit status if exec fails.
        _exit(127);
    }
    // The write end is closed here, so a read sees end of file if the host dies without writing.
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    int program = 0;
    // The host prints the id of the program it traces.
    ASSERT_EQ(fscanf(lines, "%d", &program), 1);
    fclose(lines);
    // While the host lives, the program is traced.
    EXPECT_EQ(statusField(program, "TracerPid") != "0", true);
    ::kill(host, SIGKILL);
    int status;
    waitpid(host, &status, 0);
    // Once its tracer is killed, the program must end within 5 seconds.
    EXPECT_TRUE(endsWithin(program, std::chrono::seconds(5)));
    // A survivor is killed so it does not outlive the test.
    if (!endsWithin(program, std::chrono::milliseconds(1)))
        ::kill(program, SIGKILL);
}

}  // namespace
