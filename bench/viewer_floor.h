#pragma once
// The stand-in trace viewer in another process, for benchmarks that measure lines sent to it,
// and the floor they are held against: a bare Unix-socket ping-pong of one line between the
// same two processes, on the viewer's same event loop.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/desktop/desktop.h"

namespace benchsupport {

// A world of the benchmark's own while it lives: a new folder under /tmp, named by XDG_RUNTIME_DIR
// so that no other window on the machine takes part, and the viewer, quiet, registered in it
// with an echo socket beside its window. On the way out the viewer is stopped and the folder
// removed. One at a time.
class ViewerFloor {
public:
    // Says on standard error what failed, if anything; see ready().
    ViewerFloor(const std::string& folderPrefix, const std::string& suffix);
    ~ViewerFloor();
    ViewerFloor(const ViewerFloor&) = delete;
    ViewerFloor& operator=(const ViewerFloor&) = delete;

    // The folder was made and the viewer is running.
    bool ready() const { return m_ready; }
    // The folder; empty when it could not be made.
    const std::string& folder() const { return m_folder; }

private:
    std::string m_folder;
    bool m_ready = false;
};

// The viewer's window, once started.
win::Hwnd viewerWindow();

// The floor: one round trip of line over the viewer's echo socket per iteration.
void measureFloor(benchmark::State& state, const std::string& line);

}  // namespace benchsupport
