/*
 * Starts a quiet viewer process in a private temporary folder and gives benchmarks its window
 * handle and a Unix-socket echo floor. ViewerFloor's constructor makes the folder, points
 * XDG_RUNTIME_DIR at it so the viewer's registry lives there, and spawns the viewer. Its
 * destructor stops the viewer and removes the folder. viewerWindow and measureFloor both read the
 * shared g_viewer, so they mean something only while a ready ViewerFloor is alive.
 */
#include "bench/viewer_floor.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace benchsupport {

namespace {

struct Viewer {
    pid_t pid = -1;
    win::Hwnd handle = 0;
    std::string echoPath;
};
// Written by startViewer and stopViewer and read by viewerWindow and measureFloor, so it holds one
// viewer at a time.
Viewer g_viewer;

// Starts the viewer, quiet, with an echo socket in folder beside its window, and waits until
// it has registered. The registry is the one XDG_RUNTIME_DIR names.
bool startViewer(const std::string& folder, const std::string& suffix)
{
    g_viewer.echoPath = folder + "/echo.sock";
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The viewer's standard error goes into the pipe so the parent can read its ready line; dup2
    // drops the close-on-exec flag for descriptor 2 in the child.
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    std::string program = BULWARK_VIEWER_PATH;
    const char* argv[] = {program.c_str(), "--quiet", "--suffix", suffix.c_str(), "--echo-socket",
                          g_viewer.echoPath.c_str(), nullptr};
    int spawned = posix_spawn(&g_viewer.pid, program.c_str(), &actions, nullptr,
                              const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's write end lets read return 0 if the viewer exits without a line, so the
    // loop below ends instead of blocking.
    close(errors[1]);
    if (spawned != 0) {
        close(errors[0]);
        return false;
    }
    // The viewer says "ready <handle>" on its standard error once its window is registered.
    std::string said;
    char chunk[256];
    ssize_t n;
    // Reads only up to the first newline or end of file; for example, "ready 42\n" gives handle 42
    // from offset 6.
    while (said.find('\n') == std::string::npos &&
           (n = read(errors[0], chunk, sizeof chunk)) > 0)
        said.append(chunk, static_cast<size_t>(n));
    close(errors[0]);
    if (said.rfind("ready ", 0) != 0) {
        std::fprintf(stderr, "the viewer did not get ready: %s\n", said.c_str());
        return false;
    }
    // atoi yields 0 for text that is not a number, and 0 counts as failure.
    g_viewer.handle = std::atoi(said.c_str() + 6);
    return g_viewer.handle != 0;
}

void stopViewer()
{
    if (g_viewer.pid > 0) {
        // waitpid after SIGTERM reaps the child before the destructor removes its folder.
        kill(g_viewer.pid, SIGTERM);
        waitpid(g_viewer.pid, nullptr, 0);
        g_viewer.pid = -1;
    }
    g_viewer.handle = 0;
}

}  // namespace

ViewerFloor::ViewerFloor(const std::string& folderPrefix, const std::string& suffix)
{
    std::string pattern = "/tmp/" + folderPrefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return;
    }
    m_folder = pattern;
    // Set before the spawn so the viewer inherits it through environ.
    setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
    m_ready = startViewer(m_folder, suffix);
    if (!m_ready)
        std::fprintf(stderr, "cannot start the viewer\n");
}

ViewerFloor::~ViewerFloor()
{
    stopViewer();
    if (m_folder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

win::Hwnd viewerWindow() { return g_viewer.handle; }

void measureFloor(benchmark::State& state, const std::string& line)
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
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE, and
        // MSG_WAITALL waits for all four answer bytes.
        if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(line.size()) ||
            recv(fd, &answer, sizeof answer, MSG_WAITALL) != static_cast<ssize_t>(sizeof answer)) {
            state.SkipWithError("the echo failed");
            break;
        }
        benchmark::DoNotOptimize(answer);
    }
    close(fd);
}

}  // namespace benchsupport
