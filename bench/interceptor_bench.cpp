// What one traced procedure call costs an instrumented program: a bwPUSH + bwPOP pair with every
// output off, with the log file on (opened, appended and closed per line), with the circular log
// on, and with the stand-in trace viewer in another process; the instrumented-procedure helper
// around a one-statement body. Beside them the floors: a bare Unix-socket ping-pong of a trace
// line between the same two processes on the viewer's same event loop, a bare open + append +
// write + close of a trace line, a logging library's call with its level off, and the bare copy
// and comparison of the texts a pair keeps.
// Targets, each against its floor in the same run: the pair with every output off, its texts
// written as literals (as a host writes them) and as std::string objects, and the helper with
// every output off, each at or below the logging library's two calls with its level off and the
// same texts, with no allocation; a log-file line within 1.3 times the bare append; a viewer line
// at most 2.5 times the ping-pong. Two floors bound what the library's level test can be held
// against: texts in std::string objects must be copied for a later report (the bare copy and
// comparison), and the helper runs its body under a trap (the trap runner alone), so neither
// the pair with strings nor the helper can cost less than those.
//
//   interceptor_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QApplication>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#ifdef BULWARK_BENCH_SPDLOG
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>
#endif

#include "bench/viewer_floor.h"
#include "interceptor/bulwark_state.h"
#include "interceptor/instrumented.h"
#include "platform/runtime/app.h"


// Every allocation of the program is counted, so the benchmarks can say how many a pair makes.
#include "tests/support/allocation_counter.h"

namespace {

const std::string kModule = "bulwshow";
const std::string kProcedure = "Sub Command5_Click";
const std::string kArguments = "(Index=3, Caption=\"File not found\")";
// A line of the size the pair sends, for the floor.
const std::string kLine =
    "[interceptor_bench] [00042] [00012.345] ->bulwshow : Sub Command5_Click\r\n";
// The same line as the log file takes it, with the blank line after it.
const std::string kLogLine = kLine + "\r\n";

std::string g_folder;

// Every output off, then the ones a benchmark asks for.
void outputs(bool log, bool ring, bool viewer)
{
    bulwark::ClientState& c = bulwark::client();
    c.captureToDisk = log ? bulwark::True : bulwark::False;
    c.writeToDisk = log ? bulwark::True : bulwark::False;
    c.logFile = g_folder + "/trace.log";
    c.ringPath = g_folder + "/circ0001.log";
    c.ringOn = ring ? bulwark::True : bulwark::False;
    c.viewerOn = viewer ? bulwark::True : bulwark::False;
    c.rtfCapture = 0;
}

void runPairs(benchmark::State& state)
{
    const uint64_t before = allocationcounter::made();
    for (auto _ : state) {
        bwPUSH(kModule, kProcedure, kArguments);
        bwPOP(kModule, kProcedure, kArguments);
    }
    const uint64_t allocations = allocationcounter::made() - before;
    state.counters["allocs/pair"] = benchmark::Counter(
        static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    if (bulwark::client().level != 0) state.SkipWithError("the pairs did not balance");
}

void BM_PairEveryOutputOff(benchmark::State& state)
{
    outputs(false, false, false);
    runPairs(state);
}
BENCHMARK(BM_PairEveryOutputOff);

// The pair as a host writes it, with the texts of kModule, kProcedure and kArguments as literals.
void BM_PairLiteralsEveryOutputOff(benchmark::State& state)
{
    outputs(false, false, false);
    const uint64_t before = allocationcounter::made();
    for (auto _ : state) {
        bwPUSH("bulwshow", "Sub Command5_Click", "(Index=3, Caption=\"File not found\")");
        bwPOP("bulwshow", "Sub Command5_Click", "(Index=3, Caption=\"File not found\")");
    }
    const uint64_t allocations = allocationcounter::made() - before;
    state.counters["allocs/pair"] = benchmark::Counter(
        static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    if (bulwark::client().level != 0) state.SkipWithError("the pairs did not balance");
}
BENCHMARK(BM_PairLiteralsEveryOutputOff);

// The helper as a host writes it: the argument text a callable, the body under the trap.
void runHelpers(benchmark::State& state)
{
    int index = 3;
    const uint64_t before = allocationcounter::made();
    for (auto _ : state) {
        bulwark::Instrumented proc{"bulwshow", "Sub Command5_Click", [&] {
            return "(Index=" + std::to_string(index) + ", Caption=\"File not found\")";
        }};
        proc.run({{10, [&] { benchmark::DoNotOptimize(index); }}});
    }
    const uint64_t allocations = allocationcounter::made() - before;
    state.counters["allocs/call"] = benchmark::Counter(
        static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    if (bulwark::client().level != 0) state.SkipWithError("the calls did not balance");
}

void BM_HelperEveryOutputOff(benchmark::State& state)
{
    outputs(false, false, false);
    runHelpers(state);
}
BENCHMARK(BM_HelperEveryOutputOff);

// With tracing switched off (option 22) a pair only tests its flags; the helper still arms its
// trap, which is what it costs then.
void BM_PairTracingOff(benchmark::State& state)
{
    outputs(false, false, false);
    bwOPTION(22, 0);
    runPairs(state);
    bwOPTION(22, 1);
}
BENCHMARK(BM_PairTracingOff);

void BM_HelperTracingOff(benchmark::State& state)
{
    outputs(false, false, false);
    bwOPTION(22, 0);
    runHelpers(state);
    bwOPTION(22, 1);
}
BENCHMARK(BM_HelperTracingOff);

// The trap runner alone, armed as the helper arms it, around the same body, with no client call:
// the least the helper can cost.
void BM_TrapRunnerAlone(benchmark::State& state)
{
    int index = 3;
    const auto handler = [] { return vb::Resume::ExitPart; };
    const uint64_t before = allocationcounter::made();
    for (auto _ : state) {
        vb::TrapRunner trap;
        trap.onErrorGoToKept(handler);
        trap.run({{10, [&] { benchmark::DoNotOptimize(index); }}});
    }
    const uint64_t allocations = allocationcounter::made() - before;
    state.counters["allocs/call"] = benchmark::Counter(
        static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TrapRunnerAlone);

// The least a pair must do that keeps texts in std::string objects for a later report: the
// three texts copied into a buffer that is already large enough, with the pair's own in-place
// moves, and the two names compared back.
void BM_BareEntryCopyAndCompare(benchmark::State& state)
{
    namespace bytes = bulwark::traceentry::bytes;
    char buffer[256];
    for (auto _ : state) {
        const std::string& module = kModule;
        const std::string& procedure = kProcedure;
        const std::string& arguments = kArguments;
        benchmark::DoNotOptimize(&module);
        benchmark::DoNotOptimize(&procedure);
        benchmark::DoNotOptimize(&arguments);
        bytes::copy(buffer, module.data(), module.size());
        bytes::copy(buffer + module.size(), procedure.data(), procedure.size());
        bytes::copy(buffer + module.size() + procedure.size(), arguments.data(), arguments.size());
        benchmark::ClobberMemory();
        const bool same = bytes::same(buffer, module.data(), module.size()) &&
                          bytes::same(buffer + module.size(), procedure.data(), procedure.size());
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(BM_BareEntryCopyAndCompare);

#ifdef BULWARK_BENCH_SPDLOG
// An entry and an exit line through a logging library whose level is off: the price of a trace
// call that writes nothing, as a common library sets it.
void BM_SpdlogPairLevelOff(benchmark::State& state)
{
    auto logger = std::make_shared<spdlog::logger>("bench", std::make_shared<spdlog::sinks::null_sink_st>());
    logger->set_level(spdlog::level::off);
    const uint64_t before = allocationcounter::made();
    for (auto _ : state) {
        logger->trace("-> {} : {} : {}", kModule, kProcedure, kArguments);
        logger->trace("<- {} : {} : {}", kModule, kProcedure, kArguments);
    }
    const uint64_t allocations = allocationcounter::made() - before;
    state.counters["allocs/pair"] = benchmark::Counter(
        static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SpdlogPairLevelOff);

// The same with the texts as literals, as the literal pair has them.
void BM_SpdlogPairLiteralsLevelOff(benchmark::State& state)
{
    auto logger = std::make_shared<spdlog::logger>("bench", std::make_shared<spdlog::sinks::null_sink_st>());
    logger->set_level(spdlog::level::off);
    const uint64_t before = allocationcounter::made();
    for (auto _ : state) {
        logger->trace("-> {} : {} : {}", "bulwshow", "Sub Command5_Click",
                      "(Index=3, Caption=\"File not found\")");
        logger->trace("<- {} : {} : {}", "bulwshow", "Sub Command5_Click",
                      "(Index=3, Caption=\"File not found\")");
    }
    const uint64_t allocations = allocationcounter::made() - before;
    state.counters["allocs/pair"] = benchmark::Counter(
        static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SpdlogPairLiteralsLevelOff);
#endif

void BM_PairLogFile(benchmark::State& state)
{
    outputs(true, false, false);
    runPairs(state);
    std::filesystem::remove(g_folder + "/trace.log");
    // Two lines per pair: the time per line, to hold against the bare append.
    state.counters["per line"] = benchmark::Counter(
        2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PairLogFile)->UseRealTime();

// The floor of a log-file line: the file opened for appending, the line written, the file closed,
// nothing else.
void BM_BareAppendLine(benchmark::State& state)
{
    const std::string path = g_folder + "/bare.log";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd < 0 ||
            ::write(fd, kLogLine.data(), kLogLine.size()) != static_cast<ssize_t>(kLogLine.size())) {
            state.SkipWithError("the bare append failed");
            if (fd >= 0) ::close(fd);
            break;
        }
        ::close(fd);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_BareAppendLine)->UseRealTime();

void BM_PairCircularLog(benchmark::State& state)
{
    outputs(false, true, false);
    runPairs(state);
}
BENCHMARK(BM_PairCircularLog)->UseRealTime();

void BM_PairViewerInAnotherProcess(benchmark::State& state)
{
    outputs(false, false, true);
    if (bulwark::client().viewer == 0) {
        state.SkipWithError("no viewer was found at the start");
        return;
    }
    runPairs(state);
    // Two lines per pair: the time per line, to hold against the floor.
    state.counters["per line"] = benchmark::Counter(
        2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PairViewerInAnotherProcess)->UseRealTime();

void BM_BareSocketPingPong(benchmark::State& state)
{
    benchsupport::measureFloor(state, kLine);
}
BENCHMARK(BM_BareSocketPingPong)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // A registry, Windows directory and executable folder of its own, so that no other window
    // or settings file on the machine takes part.
    benchsupport::ViewerFloor floor{"bulwark-ibench", "ibench"};
    if (!floor.ready()) return 1;
    g_folder = floor.folder();
    setenv("BULWARK_WINDIR", g_folder.c_str(), 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    char qtName[] = "interceptor_bench";
    char* qtArgv[] = {qtName, nullptr};
    QApplication app(qtArgc, qtArgv);  // the host of a client is a widget program
    vb::App().Path = g_folder;
    vb::App().EXEName = "interceptor_bench";

    bwSTART();
    benchmark::RunSpecifiedBenchmarks();
    bulwark::resetClient();
    benchmark::Shutdown();
    return 0;
}
