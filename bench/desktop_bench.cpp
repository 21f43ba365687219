// What one trace line to the viewer window costs: a synchronous WM_SETTEXT round trip to the
// stand-in viewer in another process, beside the floor, a bare Unix-socket ping-pong of the same
// line between the same two processes on the viewer's same event loop. A line should cost at
// most twice the floor.
//
//   desktop_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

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

    benchsupport::ViewerFloor floor{"bulwark-bench", "bench"};
    if (floor.ready())
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return floor.ready() ? 0 : 1;
}
