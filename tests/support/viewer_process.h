#pragma once
// The stand-in trace viewer program (bulwark_viewer) running as a child process of a test, found
// by the test through the window registry like any traced program would find it. Waiting is
// on the child's output, each wait bounded by a deadline that only guards against a hang.

#include <QProcess>
#include <QStringList>

#include <chrono>
#include <string>
#include <string_view>

#include "platform/desktop/desktop.h"

namespace testsupport {

// Where the build put the viewer program.
std::string viewerProgramPath();

class ViewerProcess {
public:
    // Starts the viewer with these arguments and waits until its window is registered;
    // ready() tells whether it got there, error() why not.
    explicit ViewerProcess(const QStringList& arguments = {},
                           std::chrono::milliseconds deadline = std::chrono::seconds{20});
    // Asks the viewer to quit (killing it if it doesn't) and waits for it.
    ~ViewerProcess();
    ViewerProcess(const ViewerProcess&) = delete;
    ViewerProcess& operator=(const ViewerProcess&) = delete;

    bool ready() const { return m_handle != 0; }
    const std::string& error() const { return m_error; }
    // The handle the viewer reported for its window.
    win::Hwnd handle() const { return m_handle; }

    // Sends one command line ("hold", "release") to its standard input and waits until the
    // viewer has taken it; false when it hasn't said so by the deadline.
    bool command(std::string_view line,
                 std::chrono::milliseconds deadline = std::chrono::seconds{20});
    // What it has printed so far, after waiting until it is at least `bytes` long or the
    // deadline passes.
    const std::string& output(size_t bytes = 0,
                              std::chrono::milliseconds deadline = std::chrono::seconds{20});
    // Ends it at once (SIGKILL), as a crash would, and waits until it has gone.
    void kill();
    // Stops it (SIGSTOP) as a debugger or job control would: its window stays registered and
    // senders can still connect, but nothing is read or answered until resume().
    void pause();
    void resume();

private:
    QProcess m_process;
    win::Hwnd m_handle = 0;
    std::string m_error;
    std::string m_output;
    QByteArray m_errors;  // what it said on standard error and nobody has read yet
    bool m_paused = false;
};

}  // namespace testsupport
