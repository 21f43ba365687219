// What one trace line to the viewer window costs: a synchronous WM_SETTEXT round trip to the
// stand-in viewer in another process, beside the floor, a bare Unix-socket ping-pong of the same
// line between the same two processes on the viewer's same event loop. A line should cost at
// most twice the floor.
//
//   desktop_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/desktop/desktop.h"

extern char** environ;

namespace {

const std::string kLine =
    "[bulwshow32] [00042] [00012.345] ->\t\tbulwshow : Command5_Click : ()\r\n";

struct Viewer {
    pid_t pid = -1;
    win::Hwnd handle = 0;
    std::string echoPath;
};
Viewer g_viewer;

// Starts the viewer, quiet, with an echo socket beside its window, and waits for its "ready".
bool startViewer(const std::string& runtime)
{
    g_viewer.echoPath = runtime + "/echo.sock";
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    std::string program = BULWARK_VIEWER_PATH;
    const char* argv[] = {program.c_str(), "--quiet", "--suffix", "bench", "--echo-socket",
                          g_viewer.echoPath.c_str(), nullptr};
    int spawned = posix_spawn(&g_viewer.pid, program.c_str(), &actions, nullptr,
                              const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(errors[1]);
    if (spawned != 0) {
        close(errors[0]);
        return false;
    }
    std::string said;
    char chunk[256];
    ssize_t n;
    while (said.find('\n') == std::string::npos &&
           (n = read(errors[0], chunk, sizeof chunk)) > 0)
        said.append(chunk, static_cast<size_t>(n));
    close(errors[0]);
    if (said.rfind("ready ", 0) != 0) {
        std::fprintf(stderr, "the viewer did not get ready: %s\n", said.c_str());
        return false;
    }
    g_viewer.handle = std::atoi(said.c_str() + 6);
    return g_viewer.handle != 0;
}

void stopViewer()
{
    if (g_viewer.pid > 0) {
        kill(g_viewer.pid, SIGTERM);
        waitpid(g_viewer.pid, nullptr, 0);
    }
}

void BM_BareSocketPingPong(benchmark::State& state)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, g_viewer.echoPath.c_str(), g_viewer.echoPath.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("cannot reach the echo socket");
        close(fd);
        return;
    }
    for (auto _ : state) {
        int32_t answer = 0;
        if (send(fd, kLine.data(), kLine.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(kLine.size()) ||
            recv(fd, &answer, sizeof answer, MSG_WAITALL) != static_cast<ssize_t>(sizeof answer)) {
            state.SkipWithError("the echo failed");
            break;
        }
        benchmark::DoNotOptimize(answer);
    }
    close(fd);
}
BENCHMARK(BM_BareSocketPingPong)->UseRealTime();

void BM_WindowMessageLine(benchmark::State& state)
{
    const auto length = static_cast<int32_t>(kLine.size());
    for (auto _ : state) {
        if (win::SendMessage(g_viewer.handle, win::WM_SETTEXT, length, kLine) != 1) {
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
    if (startViewer(pattern)) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        std::fprintf(stderr, "cannot start the viewer %s\n", BULWARK_VIEWER_PATH);
        code = 1;
    }
    stopViewer();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return code;
}
