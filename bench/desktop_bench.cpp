// What one trace line to the viewer window costs: a synchronous WM_SETTEXT round trip to the
// stand-in viewer in another process, beside the floor, a bare Unix-socket ping-pong of the same
// line between the same two processes on the viewer's same event loop. A line should cost at
// most twice the floor.
//
//   desktop_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/viewer_floor.h"
#include "platform/desktop/desktop.h"

namespace {

const std::string kLine =
    "[bulwshow32] [00042] [00012.345] ->\t\tbulwshow : Command5_Click : ()\r\n";

void BM_BareSocketPingPong(benchmark::State& state)
{
    benchsupport::measureFloor(state, kLine);
}
BENCHMARK(BM_BareSocketPingPong)->UseRealTime();

void BM_WindowMessageLine(benchmark::State& state)
{
    const auto length = static_cast<int32_t>(kLine.size());
    for (auto _ : state) {
        if (win::SendMessage(benchsupport::viewerWindow(), win::WM_SETTEXT, length, kLine) != 1) {
            state.SkipWithError("the viewer did not take the line");
            break;
        }
    }
}
BENCHMARK(BM_WindowMessageLine)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // A registry of its own, so that no other window on the machine takes part.
    char pattern[] = "/tmp/bulwark-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("XDG_RUNTIME_DIR", pattern, 1);
    int code = 0;
    if (benchsupport::startViewer(pattern, "bench")) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        std::fprintf(stderr, "cannot start the viewer\n");
        code = 1;
    }
    benchsupport::stopViewer();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return code;
}
