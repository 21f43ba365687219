#pragma once
// The stand-in trace viewer in another process, for benchmarks that measure lines sent to it,
// and the floor they are held against: a bare Unix-socket ping-pong of one line between the
// same two processes, on the viewer's same event loop.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/desktop/desktop.h"

namespace benchsupport {

// Starts the viewer, quiet, with an echo socket in folder beside its window, and waits until
// it has registered. The registry is the one XDG_RUNTIME_DIR names.
bool startViewer(const std::string& folder, const std::string& suffix);
void stopViewer();
// The viewer's window, once started.
win::Hwnd viewerWindow();

// The floor: one round trip of line over the viewer's echo socket per iteration.
void measureFloor(benchmark::State& state, const std::string& line);

}  // namespace benchsupport
